// Fixtures of the sound tests: a temporary program folder made current, the
// headless device with the channel layer and the stream library up, WAV
// files built as bytes, Ogg Vorbis files encoded in the test, and what the
// device played.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/debug_log.h"
#include "platform/audio.h"
#include "platform/vorbis.h"
#include "sound/channels.h"
#include "sound/ogg_stream.h"
#include "sound/sound.h"
#include "sound/stream_sink.h"
#include "vorbis_encode.h"

namespace sound_test {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;

inline std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
inline std::string U16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string Chunk(const std::string& tag, const std::string& body) { return tag + U32(static_cast<uint32_t>(body.size())) + body; }

// A "fmt " body of 16 bytes (or 18 with cbSize 0 when `withSize`).
inline std::string FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool withSize = false) {
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::string s = U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
  if (withSize) s += U16(0);
  return s;
}
inline std::string Riff(const std::string& chunks) { return "RIFF" + U32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }
inline std::string Samples(const std::vector<int16_t>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 2);
}
// A plain PCM WAV file.
inline std::string Wav(uint16_t channels, uint32_t rate, const std::vector<int16_t>& pcm) {
  return Riff(Chunk("fmt ", FmtBody(1, channels, rate, 16)) + Chunk("data", Samples(pcm)));
}

// A constant level on every sample: the easiest thing to measure.
inline std::vector<int16_t> Dc(size_t frames, int channels, int16_t level) {
  return std::vector<int16_t>(frames * channels, level);
}

inline std::vector<int16_t> Sine(size_t frames, int channels, uint32_t rate, double f, double a) {
  std::vector<int16_t> v(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) v[i * channels + c] = static_cast<int16_t>(std::lround(a * std::sin(2 * kPi * f * double(i) / rate)));
  return v;
}

// 3 s of stereo at 44100 Hz whose tone changes every half second (left
// and right apart), so that any misplaced sample shows.
inline std::vector<int16_t> SteppedTone(int seconds = 3, int channels = 2) {
  const int rate = 44100;
  std::vector<int16_t> v(size_t(seconds) * rate * channels);
  double phase[8] = {};
  for (size_t i = 0; i < v.size() / channels; ++i) {
    int step = static_cast<int>(i / (rate / 2));
    for (int c = 0; c < channels; ++c) {
      double f = 220.0 * (1 + step) * (1 + 0.25 * c);
      phase[c] += 2 * kPi * f / rate;
      v[i * channels + c] = static_cast<int16_t>(9000 * std::sin(phase[c]));
    }
  }
  return v;
}

// Decodes a whole Ogg Vorbis image with the codec alone (no engine code):
// the reference the engine's output is held against.
inline std::vector<int16_t> DecodeReference(const std::string& ogg, int* channels = nullptr) {
  struct Source {
    const std::string* data;
    size_t pos;
  } source{&ogg, 0};
  PlatformVorbisCallbacks cb{
      [](void* dst, size_t size, size_t count, void* s) -> size_t {
        auto* src = static_cast<Source*>(s);
        size_t n = std::min(size * count, src->data->size() - src->pos);
        std::memcpy(dst, src->data->data() + src->pos, n);
        src->pos += n;
        return n;
      },
      [](void* s, int64_t offset, int whence) -> int {
        auto* src = static_cast<Source*>(s);
        int64_t base = whence == kVorbisSeekSet ? 0 : whence == kVorbisSeekCur ? int64_t(src->pos) : int64_t(src->data->size());
        if (base + offset < 0 || base + offset > int64_t(src->data->size())) return -1;
        src->pos = static_cast<size_t>(base + offset);
        return 0;
      },
      [](void*) -> int { return 0; },
      [](void* s) -> long { return static_cast<long>(static_cast<Source*>(s)->pos); },
  };
  int result = 0;
  PlatformVorbisFile* f = PlatformVorbisOpen(&source, cb, &result);
  std::vector<int16_t> out;
  if (!f) return out;
  if (channels) *channels = PlatformVorbisChannels(f);
  std::vector<char> buf(8192);
  for (;;) {
    long n = PlatformVorbisRead(f, buf.data(), 8192);
    if (n == kVorbisHole) continue;
    if (n <= 0) break;
    size_t at = out.size();
    out.resize(at + size_t(n) / 2);
    std::memcpy(out.data() + at, buf.data(), size_t(n));
  }
  PlatformVorbisClear(f);
  return out;
}

// A heap block of the data layer's kind holding the bytes (for OpenImage).
void* HeapCopy(const std::string& bytes);

// Waits (real time, bounded) until done() holds.
template <class Pred>
bool WaitUntil(Pred done, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void WriteFile(const std::string& relative, const std::string& bytes) {
    fs::path p = dir_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Renders frames through the device directly.
  static std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    PlatformAudioRender(out.data(), frames);
    return out;
  }
  bool Logged(const std::string& part) {
    std::lock_guard<std::mutex> lock(logMutex_);
    for (const std::string& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.clear();
  }

  fs::path dir_, old_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
  DebugLogSink oldSink_;
};

double Rms(const std::vector<int16_t>& v, int side, size_t from, size_t to);
inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace sound_test
