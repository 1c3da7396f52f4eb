// Sound: decoding a 60 s stereo Ogg Vorbis file whole through
// DecodeToChannel, against libvorbisfile decoding the same bytes from memory
// into a buffer of the whole sound in this process, as oggdec decodes a
// file (goal: within 1.1 x its time); and mixing 32
// channels (16-bit; half 44100 Hz stereo, half 22050 Hz mono; each with its
// own volume and pan) for 10 s of output (goal: at least 1000 x real time).
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "paired_report.h"
#include "platform/audio.h"
#include "resources/data_file.h"
#include "sound/channels.h"
#include "sound/ogg_stream.h"
#include "sound/sound.h"
#include "sound/stream_sink.h"
#include "vorbis_encode.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> Tone(int seconds, int rate, int channels, double freq) {
  std::vector<int16_t> v(size_t(seconds) * rate * channels);
  for (size_t i = 0; i < v.size() / channels; ++i)
    for (int c = 0; c < channels; ++c)
      v[i * channels + c] = static_cast<int16_t>(12000 * std::sin(2 * kPi * freq * (c + 1) * i / rate) +
                                                 4000 * std::sin(2 * kPi * 3.1 * freq * i / rate));
  return v;
}

void BM_Mix32Channels(benchmark::State& state) {
  PlatformAudioUseHeadless(true);
  PlatformAudioOpen();
  std::vector<int32_t> ids;
  const std::vector<int16_t> stereo = Tone(4, 44100, 2, 330.0);
  const std::vector<int16_t> mono = Tone(4, 22050, 1, 440.0);
  for (int i = 0; i < 32; ++i) {
    bool isStereo = i % 2 == 0;
    AudioBufferFormat f{static_cast<uint16_t>(isStereo ? 2 : 1), 16, isStereo ? 44100u : 22050u,
                        static_cast<uint16_t>(isStereo ? 4 : 2), 0};
    const std::vector<int16_t>& pcm = isStereo ? stereo : mono;
    uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    int32_t id = PlatformAudioCreateBuffer(f, bytes);
    PlatformAudioWrite(id, 0, pcm.data(), bytes);
    PlatformAudioSetVolume(id, -100 * (i % 7));
    PlatformAudioSetPan(id, (i * 613) % 20001 - 10000);
    PlatformAudioPlay(id, true);
    ids.push_back(id);
  }
  const uint32_t frames = 10 * kAudioOutputRate;
  std::vector<int16_t> out(size_t(frames) * 2);
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    PlatformAudioRender(out.data(), frames);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_x"] = 10.0 * state.iterations() / seconds;
  for (int32_t id : ids) PlatformAudioReleaseBuffer(id);
  PlatformAudioClose();
}
BENCHMARK(BM_Mix32Channels)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 60 s file, encoded once.
const std::string& SixtySeconds() {
  static const std::string ogg = [] {
    std::vector<int16_t> pcm = Tone(60, 44100, 2, 220.0);
    // Some noise, so that the coder has real work.
    uint32_t x = 12345;
    for (int16_t& v : pcm) {
      x = x * 1103515245u + 12345u;
      v = static_cast<int16_t>(v + static_cast<int16_t>((x >> 16) % 2001) - 1000);
    }
    return EncodeOggVorbis(pcm, 2, 44100, 0.5f);
  }();
  return ogg;
}

// The engine: the file image handed over (the copy included), then
// decoded whole into channel 0's buffer.
void EngineTurn(paired::Lap& lap) {
  const std::string& ogg = SixtySeconds();
  OggStream stream;
  void* image = ResizeHeapBlock(kHeapZeroMemory, nullptr, 0, ogg.size());
  std::memcpy(image, ogg.data(), ogg.size());
  if (!stream.OpenImage(image, static_cast<uint32_t>(ogg.size())) || !stream.DecodeToChannel(0))
    lap.Fail("DecodeToChannel failed");
}

struct MemoryFile {
  const std::string* bytes;
  size_t position = 0;
};

size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
  MemoryFile* f = static_cast<MemoryFile*>(source);
  const size_t n = std::min(size * count, f->bytes->size() - f->position);
  std::memcpy(out, f->bytes->data() + f->position, n);
  f->position += n;
  return size ? n / size : 0;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  MemoryFile* f = static_cast<MemoryFile*>(source);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(f->position) : int64_t(f->bytes->size());
  if (base + offset < 0 || base + offset > int64_t(f->bytes->size())) return -1;
  f->position = static_cast<size_t>(base + offset);
  return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->position); }

// The peer: the same bytes copied and decoded by libvorbisfile into a
// zeroed buffer of the whole sound, read in the engine's block size.
void VorbisfileTurn(paired::Lap& lap) {
  const std::string& ogg = SixtySeconds();
  std::string copy = ogg;
  MemoryFile file{&copy};
  OggVorbis_File vf;
  const ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
  if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) return lap.Fail("vorbisfile could not open it");
  const size_t bytes = static_cast<size_t>(ov_pcm_total(&vf, -1)) * static_cast<size_t>(ov_info(&vf, -1)->channels) * 2;
  char* pcm = static_cast<char*>(std::calloc(bytes, 1));
  size_t done = 0;
  int link = 0;
  while (done < bytes) {
    const long n = ov_read(&vf, pcm + done, static_cast<int>(std::min<size_t>(kStreamReadBytes, bytes - done)), 0, 2, 1,
                           &link);
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  benchmark::DoNotOptimize(pcm);
  std::free(pcm);
  ov_clear(&vf);
  if (done != bytes) lap.Fail("vorbisfile decoded " + std::to_string(done) + " of " + std::to_string(bytes) + " bytes");
}

void BM_DecodeToChannelAgainstVorbisfile(benchmark::State& state) {
  PlatformAudioUseHeadless(true);
  ResetSound();
  DSLcreate(kPrimaryFormat44kStereo16);
  SoundLayerReady = 1;
  paired::Run(state, {"DecodeToChannel, 60 s / libvorbisfile", "engine", "vorbisfile", 1.1}, EngineTurn,
              VorbisfileTurn);
  state.counters["pcm_MB"] = Sound.Channels[0].pcmBytes / 1e6;
  ResetSound();
}
PAIRED_BENCHMARK(BM_DecodeToChannelAgainstVorbisfile)->Unit(benchmark::kMillisecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
