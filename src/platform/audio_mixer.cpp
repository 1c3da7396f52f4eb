// The software mixer behind platform/audio.h. One lock guards every buffer;
// the mixing thread (SDL's callback, or the caller of PlatformAudioRender)
// holds it for one chunk of output at a time. Samples are scaled by 16.16
// gains, summed in 32 bits and saturated to 16; nothing is allocated while
// mixing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/audio.h"
#include "platform/audio_device.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kChunkFrames = 1024;
constexpr int kMaxNotifications = 16;
constexpr float kMinus3Db = 0.70710678f;
constexpr float kMinus6Db = 0.5f;
constexpr uint64_t kOneFrame = uint64_t(1) << 32;
constexpr float kFracScale = 1.0f / 4294967296.0f;

struct SpeakerWeight {
  float left, right;
};

// The speaker table for 3 to 8 channels: front and side speakers go to
// their side, the centre to both at -3 dB, the back centre to both at -6 dB,
// the low-frequency channel nowhere.
SpeakerWeight WeightOfSpeaker(uint32_t bit) {
  switch (bit) {
    case 0x1: return {1.0f, 0.0f};
    case 0x2: return {0.0f, 1.0f};
    case 0x4: return {kMinus3Db, kMinus3Db};
    case 0x10:
    case 0x40:
    case 0x200: return {kMinus3Db, 0.0f};
    case 0x20:
    case 0x80:
    case 0x400: return {0.0f, kMinus3Db};
    case 0x100: return {kMinus6Db, kMinus6Db};
    default: return {0.0f, 0.0f};
  }
}

// Default speakers of a channel count (3: L R C; 4: quad; 5: quad and
// centre; 6: 5.1; 7: 6.1; 8: 7.1).
uint32_t DefaultChannelMask(int channels) {
  static const uint32_t masks[kAudioMaxChannels + 1] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};
  return masks[channels];
}

int BitCount(uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

struct MixBuffer {
  bool used = false;
  AudioBufferFormat format{};
  // 16-bit buffers are read as int16 words, 8-bit ones as bytes.
  std::vector<int16_t> storage;
  uint32_t bytes = 0;
  uint32_t frames = 0;
  bool playing = false, looping = false;
  uint64_t pos = 0;   // 32.32 frames
  uint64_t step = 0;  // source frames per output frame, 32.32
  int32_t volume = 0, pan = 0;
  SpeakerWeight speakers[kAudioMaxChannels]{};
  float gain[kAudioMaxChannels][2]{};
  uint32_t loopStart = 0, loopEnd = 0;  // loopEnd 0: no section
  AudioNotifyFn loopNotify = nullptr;
  void* loopUser = nullptr;
  uint32_t notifyFrames[kMaxNotifications]{};
  int notifyCount = 0;
  AudioNotifyFn notify = nullptr;
  void* notifyUser = nullptr;
  AudioPullFn pull = nullptr;  // a pulled buffer: no storage, frames from the callback
  void* pullUser = nullptr;

  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(storage.data()); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(storage.data()); }
};

// How long the device mixes silence before it is closed: long enough that
// most pauses between a game's sounds keep it, short enough that a page
// without sound soon costs nothing.
constexpr uint64_t kIdleGraceFrames = uint64_t{kAudioOutputRate} * 5;
// How often a device that could not be opened again is tried while
// something plays.
constexpr uint32_t kResumeRetryMs = 1000;

struct MixerState {
  std::mutex mutex;
  // Taken before `mutex` by whatever opens or closes the device, so that a
  // play and an idle close never cross.
  std::mutex deviceMutex;
  // After the first open, the device is closed and opened again by a thread
  // of its own (a system's device may take a while either way), asked
  // through these under `mutex`.
  std::thread keeper;
  std::condition_variable keeperWake;
  bool keeperStop = false;
  bool resumeWanted = false;
  bool suspendWanted = false;
  bool headless = false;
  bool open = false;
  bool sdl = false;
  bool deviceRunning = false;  // the SDL device is open and mixing
  // Output frames mixed in a row while no buffer played, and after how many
  // the device is closed.
  uint64_t silentFrames = 0;
  uint64_t idleGraceFrames = kIdleGraceFrames;
  uint32_t lastResumeTry = 0;
  bool resumeTried = false;
  uint64_t suspends = 0, resumes = 0;
  std::vector<MixBuffer> buffers;
  int32_t accum[kChunkFrames * kAudioOutputChannels];
  int16_t scratch[kChunkFrames * kAudioOutputChannels];
  int16_t pulled[kChunkFrames * kAudioOutputChannels];
  AudioCaptureFn capture = nullptr;
  void* captureUser = nullptr;
};

MixerState& Mixer() {
  static MixerState state;
  return state;
}

MixBuffer* Find(MixerState& m, int32_t id) {
  if (id <= 0 || static_cast<size_t>(id) > m.buffers.size()) return nullptr;
  MixBuffer& b = m.buffers[static_cast<size_t>(id) - 1];
  return b.used ? &b : nullptr;
}

// To the nearest integer, halves to even: the one rounding of the scalar
// and the vector paths, so that a sample comes out the same on either.
#if defined(__SSE2__)
inline int32_t RoundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }
#else
inline int32_t RoundToInt(float v) { return static_cast<int32_t>(std::lrintf(v)); }
#endif

inline int32_t Scaled(float sample, float gain) { return RoundToInt(sample * gain); }

void UpdateGains(MixBuffer& b) {
  float left = PlatformAudioSideGain(b.volume - std::max(b.pan, 0));
  float right = PlatformAudioSideGain(b.volume + std::min(b.pan, 0));
  for (int c = 0; c < b.format.channels; ++c) {
    b.gain[c][0] = b.speakers[c].left * left;
    b.gain[c][1] = b.speakers[c].right * right;
  }
}

void AssignSpeakers(MixBuffer& b) {
  int n = b.format.channels;
  if (n == 1) {
    b.speakers[0] = {1.0f, 1.0f};  // both sides at full level
    return;
  }
  if (n == 2) {
    b.speakers[0] = {1.0f, 0.0f};
    b.speakers[1] = {0.0f, 1.0f};
    return;
  }
  uint32_t mask = b.format.channelMask;
  if (BitCount(mask) != n) mask = DefaultChannelMask(n);
  int c = 0;
  for (uint32_t bit = 1; bit != 0 && c < n; bit <<= 1)
    if (mask & bit) b.speakers[c++] = WeightOfSpeaker(bit);
}

template <int Bits>
inline float SampleAt(const MixBuffer& b, size_t index) {
  if constexpr (Bits == 16) {
    return static_cast<float>(b.storage[index]);
  } else {
    return static_cast<float>((int32_t(b.Bytes()[index]) - 128) * 256);
  }
}

// The source samples of a buffer as the kernels read them.
template <int Bits>
using SourceOf = std::conditional_t<Bits == 16, int16_t, uint8_t>;

template <int Bits>
inline const SourceOf<Bits>* SourceData(const MixBuffer& b) {
  if constexpr (Bits == 16) {
    return b.storage.data();
  } else {
    return b.Bytes();
  }
}

template <int Bits>
inline float ToFloat(SourceOf<Bits> v) {
  if constexpr (Bits == 16) {
    return static_cast<float>(v);
  } else {
    return static_cast<float>((int32_t(v) - 128) * 256);
  }
}

#if defined(__SSE2__)
// Four samples as floats.
template <int Bits>
inline __m128 Load4(const SourceOf<Bits>* p) {
  if constexpr (Bits == 16) {
    __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
  } else {
    int32_t word;
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    return _mm_cvtepi32_ps(_mm_slli_epi32(_mm_sub_epi32(v, _mm_set1_epi32(128)), 8));
  }
}

// acc[0..3] += round(v * g)
inline void AddScaled4(int32_t* acc, __m128 v, __m128 g) {
  __m128i* at = reinterpret_cast<__m128i*>(acc);
  _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), _mm_cvtps_epi32(_mm_mul_ps(v, g))));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define MIXER_AVX2 1
// The 16-bit runs once more with AVX2, eight samples a step, for the
// processors that have it (the results are the same, the rounding too).
__attribute__((target("avx2"))) inline void AddScaled8(int32_t* acc, __m256 v, __m256 g) {
  __m256i* at = reinterpret_cast<__m256i*>(acc);
  _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), _mm256_cvtps_epi32(_mm256_mul_ps(v, g))));
}

__attribute__((target("avx2"))) inline __m256 Load8(const int16_t* p) {
  return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

// Eight mono values to eight stereo frames.
__attribute__((target("avx2"))) inline void AddMonoFrames8(int32_t* acc, __m256 v, __m256 g) {
  __m256 lo = _mm256_unpacklo_ps(v, v);  // v0 v0 v1 v1 | v4 v4 v5 v5
  __m256 hi = _mm256_unpackhi_ps(v, v);  // v2 v2 v3 v3 | v6 v6 v7 v7
  AddScaled8(acc, _mm256_permute2f128_ps(lo, hi, 0x20), g);
  AddScaled8(acc + 8, _mm256_permute2f128_ps(lo, hi, 0x31), g);
}

__attribute__((target("avx2"))) size_t StereoRunAvx2(const int16_t* src, int32_t* acc, size_t n, float gl, float gr) {
  const __m256 g = _mm256_setr_ps(gl, gr, gl, gr, gl, gr, gl, gr);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) AddScaled8(acc + 2 * i, Load8(src + 2 * i), g);
  return i;
}

__attribute__((target("avx2"))) size_t MonoRunAvx2(const int16_t* src, int32_t* acc, size_t n, float gl, float gr) {
  const __m256 g = _mm256_setr_ps(gl, gr, gl, gr, gl, gr, gl, gr);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) AddMonoFrames8(acc + 2 * i, Load8(src + i), g);
  return i;
}

__attribute__((target("avx2"))) size_t DoubledMonoAvx2(const int16_t* src, int32_t* acc, size_t pairs, float gl,
                                                       float gr) {
  const __m256 g = _mm256_setr_ps(gl, gr, gl, gr, gl, gr, gl, gr);
  const __m256 half = _mm256_set1_ps(0.5f);
  size_t i = 0;
  for (; i + 8 <= pairs; i += 8) {
    __m256 s = Load8(src + i);
    __m256 m = _mm256_mul_ps(_mm256_add_ps(s, Load8(src + i + 1)), half);
    __m256 a = _mm256_unpacklo_ps(s, m);  // s0 m0 s1 m1 | s4 m4 s5 m5
    __m256 b = _mm256_unpackhi_ps(s, m);  // s2 m2 s3 m3 | s6 m6 s7 m7
    AddMonoFrames8(acc + 4 * i, _mm256_permute2f128_ps(a, b, 0x20), g);
    AddMonoFrames8(acc + 4 * i + 16, _mm256_permute2f128_ps(a, b, 0x31), g);
  }
  return i;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

// Straight runs of n frames: a mono source to both sides, a stereo one side
// by side.
template <int Bits>
void MixMonoRun(const SourceOf<Bits>* src, int32_t* acc, uint32_t n, float gl, float gr) {
  size_t i = 0;
#if defined(MIXER_AVX2)
  if (Bits == 16 && kHaveAvx2) i = MonoRunAvx2(reinterpret_cast<const int16_t*>(src), acc, n, gl, gr);
#endif
#if defined(__SSE2__)
  const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
  for (; i + 4 <= n; i += 4) {
    __m128 v = Load4<Bits>(src + i);
    AddScaled4(acc + 2 * i, _mm_unpacklo_ps(v, v), g);
    AddScaled4(acc + 2 * i + 4, _mm_unpackhi_ps(v, v), g);
  }
#endif
  for (; i < n; ++i) {
    float s = ToFloat<Bits>(src[i]);
    acc[2 * i] += Scaled(s, gl);
    acc[2 * i + 1] += Scaled(s, gr);
  }
}

template <int Bits>
void MixStereoRun(const SourceOf<Bits>* src, int32_t* acc, uint32_t n, float gl, float gr) {
  size_t i = 0;
#if defined(MIXER_AVX2)
  if (Bits == 16 && kHaveAvx2) i = StereoRunAvx2(reinterpret_cast<const int16_t*>(src), acc, n, gl, gr);
#endif
#if defined(__SSE2__)
  const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
  for (; i + 2 <= n; i += 2) AddScaled4(acc + 2 * i, Load4<Bits>(src + 2 * i), g);
#endif
  for (; i < n; ++i) {
    acc[2 * i] += Scaled(ToFloat<Bits>(src[2 * i]), gl);
    acc[2 * i + 1] += Scaled(ToFloat<Bits>(src[2 * i + 1]), gr);
  }
}

// Frames whose position needs no interpolation: a rate of 44100 Hz at a
// whole frame.
template <int Bits, int Ch>
void MixExact(const MixBuffer& b, int32_t* __restrict acc, uint32_t first, uint32_t n) {
  const SourceOf<Bits>* src = SourceData<Bits>(b);
  if constexpr (Ch == 1) {
    MixMonoRun<Bits>(src + first, acc, n, b.gain[0][0], b.gain[0][1]);
  } else if constexpr (Ch == 2) {
    MixStereoRun<Bits>(src + size_t(first) * 2, acc, n, b.gain[0][0], b.gain[1][1]);
  } else {
    const int ch = b.format.channels;
    for (uint32_t i = 0; i < n; ++i) {
      size_t base = size_t(first + i) * ch;
      float l = 0.0f, r = 0.0f;
      for (int c = 0; c < ch; ++c) {
        float s = SampleAt<Bits>(b, base + c);
        l += s * b.gain[c][0];
        r += s * b.gain[c][1];
      }
      acc[2 * i] += Scaled(l, 1.0f);
      acc[2 * i + 1] += Scaled(r, 1.0f);
    }
  }
}

// One output frame between source frames idx and next at fraction f.
template <int Bits, int Ch>
inline void MixOneInterpolated(const MixBuffer& b, int32_t* acc, uint32_t idx, uint32_t next, float f) {
  const int ch = Ch ? Ch : b.format.channels;
  size_t a = size_t(idx) * ch, z = size_t(next) * ch;
  if constexpr (Ch == 1) {
    float s0 = SampleAt<Bits>(b, a);
    float v = s0 + (SampleAt<Bits>(b, z) - s0) * f;
    acc[0] += Scaled(v, b.gain[0][0]);
    acc[1] += Scaled(v, b.gain[0][1]);
  } else if constexpr (Ch == 2) {
    float l0 = SampleAt<Bits>(b, a), r0 = SampleAt<Bits>(b, a + 1);
    acc[0] += Scaled(l0 + (SampleAt<Bits>(b, z) - l0) * f, b.gain[0][0]);
    acc[1] += Scaled(r0 + (SampleAt<Bits>(b, z + 1) - r0) * f, b.gain[1][1]);
  } else {
    float l = 0.0f, r = 0.0f;
    for (int c = 0; c < ch; ++c) {
      float s0 = SampleAt<Bits>(b, a + c);
      float v = s0 + (SampleAt<Bits>(b, z + c) - s0) * f;
      l += v * b.gain[c][0];
      r += v * b.gain[c][1];
    }
    acc[0] += Scaled(l, 1.0f);
    acc[1] += Scaled(r, 1.0f);
  }
}

// Linear interpolation between a frame and the next; the frame after the
// last one before `limit` is `edgeNext` (the loop start, the first frame of
// a looping buffer, or the last frame held).
template <int Bits, int Ch>
void MixInterpolated(const MixBuffer& b, int32_t* acc, uint64_t pos, uint32_t n, uint32_t limit,
                     uint32_t edgeNext) {
  const uint64_t step = b.step;
  for (uint32_t i = 0; i < n; ++i, pos += step) {
    uint32_t idx = static_cast<uint32_t>(pos >> 32);
    uint32_t next = idx + 1 < limit ? idx + 1 : edgeNext;
    float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
    MixOneInterpolated<Bits, Ch>(b, acc + 2 * size_t(i), idx, next, f);
  }
}

// Twice the source rate (22050 Hz into 44100) from a whole frame: each
// source frame gives itself and the midpoint to the next (the values the
// interpolation gives at fractions 0 and 1/2). Reads src[pairs].
template <int Bits>
void MixDoubledMono(const SourceOf<Bits>* src, int32_t* acc, uint32_t pairs, float gl, float gr) {
  size_t i = 0;
#if defined(MIXER_AVX2)
  if (Bits == 16 && kHaveAvx2) i = DoubledMonoAvx2(reinterpret_cast<const int16_t*>(src), acc, pairs, gl, gr);
#endif
#if defined(__SSE2__)
  const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
  const __m128 half = _mm_set1_ps(0.5f);
  for (; i + 4 <= pairs; i += 4) {
    __m128 s = Load4<Bits>(src + i);
    __m128 m = _mm_mul_ps(_mm_add_ps(s, Load4<Bits>(src + i + 1)), half);
    __m128 a = _mm_unpacklo_ps(s, m);  // s0 m0 s1 m1
    __m128 b = _mm_unpackhi_ps(s, m);  // s2 m2 s3 m3
    int32_t* out = acc + 4 * i;
    AddScaled4(out, _mm_unpacklo_ps(a, a), g);
    AddScaled4(out + 4, _mm_unpackhi_ps(a, a), g);
    AddScaled4(out + 8, _mm_unpacklo_ps(b, b), g);
    AddScaled4(out + 12, _mm_unpackhi_ps(b, b), g);
  }
#endif
  for (; i < pairs; ++i) {
    float s0 = ToFloat<Bits>(src[i]);
    float mid = (s0 + ToFloat<Bits>(src[i + 1])) * 0.5f;
    acc[4 * i] += Scaled(s0, gl);
    acc[4 * i + 1] += Scaled(s0, gr);
    acc[4 * i + 2] += Scaled(mid, gl);
    acc[4 * i + 3] += Scaled(mid, gr);
  }
}

template <int Bits, int Ch>
void MixRunOf(const MixBuffer& b, int32_t* acc, uint32_t n, uint32_t limit, uint32_t edgeNext) {
  const uint32_t frac = static_cast<uint32_t>(b.pos);
  if (b.step == kOneFrame && frac == 0) {
    MixExact<Bits, Ch>(b, acc, static_cast<uint32_t>(b.pos >> 32), n);
    return;
  }
  if constexpr (Ch == 1) {
    if (b.step == kOneFrame / 2 && frac == 0) {
      // Whole pairs whose second source frame lies before the limit.
      uint32_t first = static_cast<uint32_t>(b.pos >> 32);
      uint32_t pairs = std::min<uint32_t>(n / 2, limit > first + 1 ? limit - first - 1 : 0);
      MixDoubledMono<Bits>(SourceData<Bits>(b) + first, acc, pairs, b.gain[0][0], b.gain[0][1]);
      uint64_t pos = b.pos + uint64_t(2 * pairs) * b.step;
      MixInterpolated<Bits, Ch>(b, acc + 4 * size_t(pairs), pos, n - 2 * pairs, limit, edgeNext);
      return;
    }
  }
  MixInterpolated<Bits, Ch>(b, acc, b.pos, n, limit, edgeNext);
}

void MixRun(MixBuffer& b, int32_t* acc, uint32_t n, uint32_t limit, uint32_t edgeNext) {
  const int ch = b.format.channels;
  if (b.format.bitsPerSample == 16) {
    if (ch == 1)
      MixRunOf<16, 1>(b, acc, n, limit, edgeNext);
    else if (ch == 2)
      MixRunOf<16, 2>(b, acc, n, limit, edgeNext);
    else
      MixRunOf<16, 0>(b, acc, n, limit, edgeNext);
  } else {
    if (ch == 1)
      MixRunOf<8, 1>(b, acc, n, limit, edgeNext);
    else if (ch == 2)
      MixRunOf<8, 2>(b, acc, n, limit, edgeNext);
    else
      MixRunOf<8, 0>(b, acc, n, limit, edgeNext);
  }
  b.pos += uint64_t(n) * b.step;
}

// Notifications whose frame lies in [from, to).
void FirePassed(const MixBuffer& b, uint32_t from, uint32_t to) {
  if (!b.notify) return;
  for (int k = 0; k < b.notifyCount; ++k)
    if (b.notifyFrames[k] >= from && b.notifyFrames[k] < to) b.notify(b.notifyUser, k);
}

void MixBufferInto(MixBuffer& b, int32_t* acc, uint32_t n) {
  uint32_t o = 0;
  while (o < n && b.playing) {
    const uint32_t cur = static_cast<uint32_t>(b.pos >> 32);
    const bool section = b.loopEnd > 0 && cur < b.loopEnd;
    const uint32_t limit = section ? b.loopEnd : b.frames;
    uint32_t boundary = limit;
    for (int k = 0; k < b.notifyCount; ++k) {
      uint32_t f = b.notifyFrames[k];
      if (f >= cur && f + 1 < boundary) boundary = f + 1;
    }
    uint64_t distance = (uint64_t(boundary) << 32) - b.pos;
    uint64_t need = (distance + b.step - 1) / b.step;
    uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(need, n - o));
    uint32_t edgeNext = section ? b.loopStart : (b.looping ? 0 : limit - 1);
    MixRun(b, acc + 2 * size_t(o), run, limit, edgeNext);
    o += run;
    uint32_t now = static_cast<uint32_t>(b.pos >> 32);
    FirePassed(b, cur, std::min(now, limit));
    if (now < limit) continue;
    if (section) {
      const uint64_t length = uint64_t(b.loopEnd - b.loopStart) << 32;
      while ((b.pos >> 32) >= b.loopEnd) b.pos -= length;
      if (b.loopNotify) b.loopNotify(b.loopUser, kAudioLoopJump);
      FirePassed(b, b.loopStart, static_cast<uint32_t>(b.pos >> 32));
    } else if (b.looping) {
      const uint64_t length = uint64_t(b.frames) << 32;
      while (b.pos >= length) b.pos -= length;
      FirePassed(b, 0, static_cast<uint32_t>(b.pos >> 32));
    } else {
      b.playing = false;
      b.pos = 0;
    }
  }
}

void MixPulledInto(MixerState& m, MixBuffer& b, int32_t* acc, uint32_t n) {
  b.pull(b.pullUser, m.pulled, n);
  const float ll = b.gain[0][0], rl = b.gain[1][0], lr = b.gain[0][1], rr = b.gain[1][1];
  for (uint32_t i = 0; i < n; ++i) {
    const float l = m.pulled[2 * i], r = m.pulled[2 * i + 1];
    acc[2 * i] += RoundToInt(l * ll + r * rl);
    acc[2 * i + 1] += RoundToInt(l * lr + r * rr);
  }
}

bool AnyPlaying(const MixerState& m) {
  if (!m.open) return false;
  for (const MixBuffer& b : m.buffers)
    if (b.used && b.playing) return true;
  return false;
}

// The mixer locked: the next frames of output into out.
void RenderLocked(MixerState& m, int16_t* out, uint32_t frames) {
  if (!AnyPlaying(m)) {
    std::memset(out, 0, sizeof(int16_t) * frames * kAudioOutputChannels);
    m.silentFrames += frames;
    return;
  }
  m.silentFrames = 0;
  while (frames > 0) {
    uint32_t n = std::min(frames, kChunkFrames);
    std::memset(m.accum, 0, sizeof(int32_t) * n * kAudioOutputChannels);
    if (m.open) {
      for (MixBuffer& b : m.buffers)
        if (b.used && b.playing) {
          if (b.pull)
            MixPulledInto(m, b, m.accum, n);
          else
            MixBufferInto(b, m.accum, n);
        }
    }
    for (uint32_t i = 0; i < n * kAudioOutputChannels; ++i)
      out[i] = static_cast<int16_t>(std::clamp(m.accum[i], -32768, 32767));
    out += n * kAudioOutputChannels;
    frames -= n;
  }
}

// Opens the device again when it was closed for silence and something
// plays; the device lock held (the callback takes the mixer's lock, so the
// device is opened without it).
void ResumeDeviceLocked(MixerState& m) {
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.sdl || m.deviceRunning) return;
    m.lastResumeTry = PlatformTicksMs();
    m.resumeTried = true;
  }
  const bool ok = SdlAudioDeviceResume();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!ok) return;
  m.deviceRunning = true;
  m.silentFrames = 0;
  ++m.resumes;
}

// The device closed after its silence, under the device lock.
void SuspendDeviceLocked(MixerState& m) {
  {
    // A play that came meanwhile keeps the device.
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.deviceRunning || AnyPlaying(m) || m.silentFrames < m.idleGraceFrames) return;
    m.deviceRunning = false;
    ++m.suspends;
  }
  SdlAudioDeviceSuspend();
}

void KeepDevice() {
  MixerState& m = Mixer();
  std::unique_lock<std::mutex> lock(m.mutex);
  while (!m.keeperStop) {
    if (!m.resumeWanted && !m.suspendWanted) {
      m.keeperWake.wait_for(lock, std::chrono::seconds(1));
      continue;
    }
    const bool resume = m.resumeWanted;
    m.resumeWanted = m.suspendWanted = false;
    lock.unlock();
    {
      std::lock_guard<std::mutex> device(m.deviceMutex);
      if (resume) {
        ResumeDeviceLocked(m);
      } else {
        SuspendDeviceLocked(m);
      }
    }
    lock.lock();
  }
}

// Under the mixer lock: the keeper is asked to open the device again.
void WantResume(MixerState& m) {
  if (!m.sdl || m.deviceRunning || !m.keeper.joinable()) return;
  m.resumeWanted = true;
  m.suspendWanted = false;
  m.keeperWake.notify_all();
}

}  // namespace

float PlatformAudioSideGain(int32_t hundredthsDb) {
  if (hundredthsDb <= kAudioSilence) return 0.0f;
  if (hundredthsDb >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

bool PlatformAudioFormatSupported(const AudioBufferFormat& f) {
  if (f.channels < 1 || f.channels > kAudioMaxChannels) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.blockAlign != f.channels * f.bitsPerSample / 8) return false;
  return f.sampleRate >= kAudioMinRate && f.sampleRate <= kAudioMaxRate;
}

void PlatformAudioUseHeadless(bool headless) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.headless = headless;
}

bool PlatformAudioIsHeadless() {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.headless;
}

bool PlatformAudioOpen() {
  MixerState& m = Mixer();
  bool headless;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.open) return true;
    headless = m.headless;
  }
  // The device's callback takes the lock, so it is opened without it.
  std::lock_guard<std::mutex> device(m.deviceMutex);
  if (!headless && !SdlAudioDeviceOpen()) return false;
  std::lock_guard<std::mutex> lock(m.mutex);
  m.open = true;
  m.sdl = !headless;
  m.deviceRunning = !headless;
  m.silentFrames = 0;
  m.resumeTried = false;
  m.keeperStop = m.resumeWanted = m.suspendWanted = false;
  if (!headless) {
    try {
      m.keeper = std::thread(KeepDevice);
    } catch (const std::system_error&) {
      // Without it the device simply stays open.
    }
  }
  return true;
}

void PlatformAudioClose() {
  MixerState& m = Mixer();
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.keeperStop = true;
  }
  m.keeperWake.notify_all();
  if (m.keeper.joinable()) m.keeper.join();
  std::lock_guard<std::mutex> device(m.deviceMutex);
  bool sdl;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.open) return;
    sdl = m.sdl;
  }
  if (sdl) SdlAudioDeviceClose();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.buffers.clear();
  m.buffers.shrink_to_fit();
  m.open = false;
  m.sdl = false;
  m.deviceRunning = false;
}

bool PlatformAudioIsOpen() {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.open;
}

int32_t PlatformAudioCreateBuffer(const AudioBufferFormat& format, uint32_t bytes) {
  if (!PlatformAudioFormatSupported(format) || bytes < format.blockAlign) return 0;
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.open) return 0;
  size_t slot = 0;
  while (slot < m.buffers.size() && m.buffers[slot].used) ++slot;
  if (slot == m.buffers.size()) m.buffers.emplace_back();
  MixBuffer& b = m.buffers[slot];
  b = MixBuffer{};
  try {
    b.storage.assign((size_t(bytes) + 1) / 2, 0);
  } catch (const std::bad_alloc&) {
    b = MixBuffer{};
    return 0;
  }
  b.used = true;
  b.format = format;
  b.bytes = bytes;
  b.frames = bytes / format.blockAlign;
  b.step = (uint64_t(format.sampleRate) << 32) / kAudioOutputRate;
  if (format.bitsPerSample == 8) std::memset(b.Bytes(), 0x80, bytes);  // unsigned silence
  AssignSpeakers(b);
  UpdateGains(b);
  return static_cast<int32_t>(slot + 1);
}

int32_t PlatformAudioCreatePulledBuffer(AudioPullFn pull, void* user) {
  if (!pull) return 0;
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.open) return 0;
  size_t slot = 0;
  while (slot < m.buffers.size() && m.buffers[slot].used) ++slot;
  if (slot == m.buffers.size()) m.buffers.emplace_back();
  MixBuffer& b = m.buffers[slot];
  b = MixBuffer{};
  b.used = true;
  b.format = AudioBufferFormat{2, 16, kAudioOutputRate, 4, 0};
  b.step = uint64_t(1) << 32;
  b.pull = pull;
  b.pullUser = user;
  AssignSpeakers(b);
  UpdateGains(b);
  return static_cast<int32_t>(slot + 1);
}

void PlatformAudioReleaseBuffer(int32_t id) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (MixBuffer* b = Find(m, id)) *b = MixBuffer{};
}

uint32_t PlatformAudioWrite(int32_t id, uint32_t offset, const void* source, uint32_t length) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  MixBuffer* b = Find(m, id);
  if (!b || offset >= b->bytes || !source) return 0;
  uint32_t n = std::min(length, b->bytes);
  uint32_t first = std::min(n, b->bytes - offset);
  const uint8_t* src = static_cast<const uint8_t*>(source);
  std::memcpy(b->Bytes() + offset, src, first);
  if (n > first) std::memcpy(b->Bytes(), src + first, n - first);
  return n;
}

bool PlatformAudioPlay(int32_t id, bool looping) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  MixBuffer* b = Find(m, id);
  if (!b) return false;
  b->playing = true;
  b->looping = looping;
  WantResume(m);
  return true;
}

bool PlatformAudioStop(int32_t id) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  MixBuffer* b = Find(m, id);
  if (!b) return false;
  b->playing = false;
  return true;
}

bool PlatformAudioGetCursor(int32_t id, uint32_t* frame, bool* playing) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  MixBuffer* b = Find(m, id);
  if (!b) return false;
  if (frame) *frame = static_cast<uint32_t>(b->pos >> 32);
  if (playing) *playing = b->playing;
  return true;
}

bool PlatformAudioSetCursor(int32_t id, uint32_t frame) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  MixBuffer* b = Find(m, id);
  if (!b || frame >= b->frames) return false;
  b->pos = uint64_t(frame) << 32;
  return true;
}

bool PlatformAudioSetVolume(int32_t id, int32_t hundredthsDb) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  MixBuffer* b = Find(m, id);
  if (!b) return false;
  b->volume = std::clamp(hundredthsDb, kAudioSilence, 0);
  UpdateGains(*b);
  return true;
}

bool PlatformAudioSetPan(int32_t id, int32_t pan) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  MixBuffer* b = Find(m, id);
  if (!b) return false;
  b->pan = std::clamp(pan, -kAudioPanLimit, kAudioPanLimit);
  UpdateGains(*b);
  return true;
}

bool PlatformAudioSetNotifications(int32_t id, const uint32_t* frames, int count, AudioNotifyFn notify,
                                   void* user) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  MixBuffer* b = Find(m, id);
  if (!b || count < 0 || count > kMaxNotifications || (count > 0 && (!frames || !notify))) return false;
  for (int k = 0; k < count; ++k)
    if (frames[k] >= b->frames) return false;
  b->notifyCount = count;
  for (int k = 0; k < count; ++k) b->notifyFrames[k] = frames[k];
  b->notify = count > 0 ? notify : nullptr;
  b->notifyUser = count > 0 ? user : nullptr;
  return true;
}

bool PlatformAudioSetLoop(int32_t id, int32_t startFrame, int32_t endFrame, AudioNotifyFn notify, void* user) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  MixBuffer* b = Find(m, id);
  if (!b) return false;
  int64_t start = std::max<int64_t>(startFrame, 0);
  int64_t end = std::min<int64_t>(endFrame, b->frames);
  if (end <= 0 || start >= end) {
    b->loopStart = b->loopEnd = 0;
    b->loopNotify = nullptr;
    b->loopUser = nullptr;
    return true;
  }
  b->loopStart = static_cast<uint32_t>(start);
  b->loopEnd = static_cast<uint32_t>(end);
  b->loopNotify = notify;
  b->loopUser = user;
  return true;
}

void PlatformAudioRender(int16_t* out, uint32_t frames) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.sdl) {  // the device's own thread mixes
    if (out) std::memset(out, 0, sizeof(int16_t) * frames * kAudioOutputChannels);
    return;
  }
  while (frames > 0) {
    uint32_t n = std::min(frames, kChunkFrames);
    int16_t* target = out ? out : m.scratch;
    RenderLocked(m, target, n);
    if (m.capture) m.capture(m.captureUser, target, n);
    if (out) out += n * kAudioOutputChannels;
    frames -= n;
  }
}

void PlatformAudioSetCapture(AudioCaptureFn capture, void* user) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.capture = capture;
  m.captureUser = capture ? user : nullptr;
}

void PlatformAudioTend() {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.sdl || !m.keeper.joinable() || m.resumeWanted || m.suspendWanted) return;
  if (m.deviceRunning) {
    if (m.silentFrames < m.idleGraceFrames) return;
    m.suspendWanted = true;
    m.keeperWake.notify_all();
  } else if (AnyPlaying(m) && (!m.resumeTried || PlatformTicksMs() - m.lastResumeTry >= kResumeRetryMs)) {
    WantResume(m);
  }
}

bool PlatformAudioDeviceRunning() {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.deviceRunning;
}

void PlatformAudioSetIdleGrace(uint32_t frames) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.idleGraceFrames = frames > 0 ? frames : kIdleGraceFrames;
}

void MixerRenderForDevice(int16_t* out, uint32_t frames) {
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  RenderLocked(m, out, frames);
}
