// Sound: decoding a 60 s stereo Ogg Vorbis file whole through
// DecodeToChannel, against Debian's oggdec decoding the same file to raw
// samples in the same run (goal: within 1.1 x its time); and mixing 32
// channels (16-bit; half 44100 Hz stereo, half 22050 Hz mono; each with its
// own volume and pan) for 10 s of output (goal: at least 1000 x real time).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

std::string WriteFixture() {
  std::string path = (std::filesystem::temp_directory_path() / "sound_bench_60s.ogg").string();
  std::ofstream(path, std::ios::binary) << SixtySeconds();
  return path;
}

double g_oggdecSeconds = 0;

void BM_OggdecSixtySeconds(benchmark::State& state) {
  const std::string path = WriteFixture();
  const std::string cmd = "oggdec -Q -R -o /dev/null '" + path + "'";
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int st = std::system(cmd.c_str());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
      state.SkipWithError("oggdec failed (is vorbis-tools installed?)");
      break;
    }
  }
  if (state.iterations() > 0) g_oggdecSeconds = seconds / state.iterations();
}
BENCHMARK(BM_OggdecSixtySeconds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DecodeToChannelSixtySeconds(benchmark::State& state) {
  PlatformAudioUseHeadless(true);
  ResetSound();
  DSLcreate(kPrimaryFormat44kStereo16);
  SoundLayerReady = 1;
  const std::string& ogg = SixtySeconds();
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    OggStream stream;
    void* image = ResizeHeapBlock(kHeapZeroMemory, nullptr, 0, ogg.size());
    std::memcpy(image, ogg.data(), ogg.size());
    if (!stream.OpenImage(image, static_cast<uint32_t>(ogg.size())) || !stream.DecodeToChannel(0)) {
      state.SkipWithError("decode failed");
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  if (state.iterations() > 0 && g_oggdecSeconds > 0)
    state.counters["x_oggdec_time"] = (seconds / state.iterations()) / g_oggdecSeconds;
  state.counters["pcm_MB"] = Sound.Channels[0].pcmBytes / 1e6;
  ResetSound();
}
BENCHMARK(BM_DecodeToChannelSixtySeconds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
