// Extended mode 23: the source smeared sideways by two recursive filters,
// one running right and one running left, each with its own strength.
#include "effects/blur.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "effects/effects_state.h"
#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "graphics/graphics_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kStrengthMax = 2047;
constexpr int32_t kLeadInCount = 2048;

// How far each pass runs ahead of the pixel it stores, by strength, so
// that the two passes meet centred.
struct LeadInTable {
  int32_t t[kLeadInCount];
  LeadInTable() {
    t[0] = 0;
    const double twoThirds = std::log(2.0 / 3.0);
    for (int32_t k = 1; k < kLeadInCount; ++k)
      t[k] = static_cast<int32_t>(twoThirds / std::log(static_cast<double>(k) / 2048.0)) / 2;
  }
};
const LeadInTable& LeadIns() {
  static const LeadInTable table;
  return table;
}

constexpr int kLinesAtOnce = 4;

BlurWorkRows& Rows() { return Effects.BlurRows; }

// A refused growth keeps the old rows.
bool ReserveRows(int64_t width) {
  BlurWorkRows& r = Rows();
  if (width <= r.capacity) return true;
  const size_t n = static_cast<size_t>(width) * kLinesAtOnce;
  std::unique_ptr<int32_t[]> acc(new (std::nothrow) int32_t[n * 4]);
  std::unique_ptr<uint32_t[]> out(new (std::nothrow) uint32_t[n]);
  if (!acc || !out) return false;
  r.acc = std::move(acc);
  r.out = std::move(out);
  r.capacity = width;
  return true;
}

// Strengths: 2048 and above count as 2047; below 1 the pass is off (0).
int32_t Strength(int32_t p) { return p < 1 ? 0 : std::min(p, kStrengthMax); }

struct BlurLine {
  int32_t right, left;  // strengths k1 and k2, 0 = off
  int32_t leadRight, leadLeft;
};

// --- Portable: one channel at a time; an accumulator holds a channel x 2048.

inline void Start(int32_t* a, uint32_t px) {
  for (int c = 0; c < 4; ++c) a[c] = static_cast<int32_t>((px >> (8 * c)) & 0xFF) << 11;
}
inline void Step(int32_t* a, uint32_t px, int32_t k) {
  for (int c = 0; c < 4; ++c) a[c] = ((k * a[c]) >> 11) + static_cast<int32_t>((px >> (8 * c)) & 0xFF) * (2048 - k);
}
inline uint32_t Channels(const int32_t* v, int shift) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>(v[c] >> shift) << (8 * c);
  return out;
}

void FilterPortable(const uint32_t* p, int32_t w, const BlurLine& f, int32_t* acc, uint32_t* out) {
  int32_t a[4], b[4];
  if (f.right && f.left) {
    const int32_t sa = std::min(f.leadRight, w - 1), sb = std::min(f.leadLeft, w - 1);
    Start(a, p[0]);
    for (int32_t i = 0; i < w; ++i) {
      Step(a, p[i < w - sa ? i + sa : w - 1], f.right);
      std::copy(a, a + 4, acc + 4 * i);
    }
    Start(b, p[w - 1]);
    for (int32_t j = w - 1; j >= 0; --j) {
      Step(b, p[j >= sb ? j - sb : 0], f.left);
      int32_t sum[4];
      for (int c = 0; c < 4; ++c) sum[c] = acc[4 * j + c] + b[c];
      out[j] = Channels(sum, 12);
    }
  } else if (f.right) {
    Start(a, p[0]);
    for (int32_t i = 0; i < w; ++i) {
      Step(a, p[i], f.right);
      out[i] = Channels(a, 11);
    }
  } else {
    Start(b, p[w - 1]);
    for (int32_t j = w - 1; j >= 0; --j) {
      Step(b, p[j], f.left);
      out[j] = Channels(b, 11);
    }
  }
}

#if defined(__SSE2__)

// --- SSE2: the four channels of a pixel in the four 32-bit lanes. With
// a = h 32768 + l (l < 32768, h < 16), a step ((k a) >> 11) + c (2048 - k)
// is 16 k h + c (2048 - k), one multiply-add of the 16-bit pairs {h, c}
// and {16 k, 2048 - k}, plus (k l) >> 11, the high half of l x 32 k: exact,
// every factor fitting its 16 bits.
struct Sse2Strength {
  __m128i both;  // 16 k low, 2048 - k high
  __m128i low;   // 32 k low, 0 high
  explicit Sse2Strength(int32_t k)
      : both(_mm_set1_epi32((16 * k) | ((2048 - k) << 16))), low(_mm_set1_epi32(32 * k)) {}
};

// The pixel's channels, each in the high half of its lane.
inline __m128i HighChannels(uint32_t px) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(px)), zero));
}
inline __m128i StartSse2(uint32_t px) { return _mm_srli_epi32(HighChannels(px), 5); }  // c << 11
inline __m128i StepSse2(__m128i a, __m128i highChannels, const Sse2Strength& k) {
  const __m128i whole = _mm_madd_epi16(_mm_or_si128(_mm_srli_epi32(a, 15), highChannels), k.both);
  return _mm_add_epi32(whole, _mm_mulhi_epu16(_mm_and_si128(a, _mm_set1_epi32(0x7FFF)), k.low));
}
inline uint32_t PackSse2(__m128i v) {
  const __m128i w = _mm_packs_epi32(v, v);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}
// Four consecutive pixels' channels, as HighChannels gives them.
inline void HighChannels4(const uint32_t* p, __m128i* q) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
  q[0] = _mm_unpacklo_epi16(zero, lo);
  q[1] = _mm_unpackhi_epi16(zero, lo);
  q[2] = _mm_unpacklo_epi16(zero, hi);
  q[3] = _mm_unpackhi_epi16(zero, hi);
}
// Four output pixels from their channels (each 0 to 255).
inline void Store4(uint32_t* p, const __m128i* o) {
  const __m128i v = _mm_packus_epi16(_mm_packs_epi32(o[0], o[1]), _mm_packs_epi32(o[2], o[3]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i LoadAcc(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreAcc(int32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Lines are filtered N at a time: each step waits for the one before it on
// its line, so steps of the other lines fill the wait. Pixels are read and
// written four at a time where the walk allows.
#define EACH_LINE _Pragma("GCC unroll 4") for (int l = 0; l < N; ++l)

// One pass over pixels [from, to) of each line, rightward, the input of
// pixel i being pixel i + ahead; `put` takes (line, i, accumulator).
template <int N, class Put>
inline int32_t RightwardSse2(__m128i* a, const uint32_t* const* p, int32_t from, int32_t to, int32_t ahead,
                             const Sse2Strength& k, Put put) {
  int32_t i = from;
  for (; i + 4 <= to; i += 4) {
    EACH_LINE {
      __m128i q[4];
      HighChannels4(p[l] + i + ahead, q);
      _Pragma("GCC unroll 4") for (int t = 0; t < 4; ++t) put(l, i + t, a[l] = StepSse2(a[l], q[t], k));
    }
  }
  for (; i < to; ++i) EACH_LINE put(l, i, a[l] = StepSse2(a[l], HighChannels(p[l][i + ahead]), k));
  return i;
}

template <int N>
void FilterSse2Lines(const uint32_t* const* p, int32_t w, const BlurLine& f, int32_t* const* acc,
                     uint32_t* const* out) {
  __m128i a[N], b[N];
  if (f.right && f.left) {
    const int32_t sa = std::min(f.leadRight, w - 1), sb = std::min(f.leadLeft, w - 1);
    const Sse2Strength kr(f.right), kl(f.left);
    EACH_LINE a[l] = StartSse2(p[l][0]);
    auto keep = [&](int l, int32_t i, __m128i v) { StoreAcc(acc[l] + 4 * i, v); };
    RightwardSse2<N>(a, p, 0, w - sa, sa, kr, keep);
    for (int32_t i = w - sa; i < w; ++i) EACH_LINE keep(l, i, a[l] = StepSse2(a[l], HighChannels(p[l][w - 1]), kr));
    EACH_LINE b[l] = StartSse2(p[l][w - 1]);
    auto sum = [&](int l, int32_t j) { return _mm_srli_epi32(_mm_add_epi32(LoadAcc(acc[l] + 4 * j), b[l]), 12); };
    int32_t j = w - 1;
    for (; j - 3 >= sb; j -= 4) {
      EACH_LINE {
        __m128i q[4], o[4];
        HighChannels4(p[l] + j - 3 - sb, q);
        _Pragma("GCC unroll 4") for (int t = 3; t >= 0; --t) {
          b[l] = StepSse2(b[l], q[t], kl);
          o[t] = sum(l, j - 3 + t);
        }
        Store4(out[l] + j - 3, o);
      }
    }
    for (; j >= sb; --j) {
      EACH_LINE {
        b[l] = StepSse2(b[l], HighChannels(p[l][j - sb]), kl);
        out[l][j] = PackSse2(sum(l, j));
      }
    }
    for (; j >= 0; --j) {
      EACH_LINE {
        b[l] = StepSse2(b[l], HighChannels(p[l][0]), kl);
        out[l][j] = PackSse2(sum(l, j));
      }
    }
  } else if (f.right) {
    const Sse2Strength k(f.right);
    EACH_LINE a[l] = StartSse2(p[l][0]);
    RightwardSse2<N>(a, p, 0, w, 0, k, [&](int l, int32_t i, __m128i v) { out[l][i] = PackSse2(_mm_srli_epi32(v, 11)); });
  } else {
    const Sse2Strength k(f.left);
    EACH_LINE b[l] = StartSse2(p[l][w - 1]);
    int32_t j = w - 1;
    for (; j - 3 >= 0; j -= 4) {
      EACH_LINE {
        __m128i q[4], o[4];
        HighChannels4(p[l] + j - 3, q);
        _Pragma("GCC unroll 4") for (int t = 3; t >= 0; --t) o[t] = _mm_srli_epi32(b[l] = StepSse2(b[l], q[t], k), 11);
        Store4(out[l] + j - 3, o);
      }
    }
    for (; j >= 0; --j) EACH_LINE out[l][j] = PackSse2(_mm_srli_epi32(b[l] = StepSse2(b[l], HighChannels(p[l][j]), k), 11));
  }
}
#undef EACH_LINE

#endif

// Filters n lines (1 to kLinesAtOnce) on the path.
void FilterLines(BlitPath path, int n, const uint32_t* const* p, int32_t w, const BlurLine& f, int32_t* const* acc,
                 uint32_t* const* out) {
#if defined(__SSE2__)
  if (path == BlitPath::Sse2) {
    if (n == kLinesAtOnce) return FilterSse2Lines<kLinesAtOnce>(p, w, f, acc, out);
    for (int l = 0; l < n; ++l) FilterSse2Lines<1>(p + l, w, f, acc + l, out + l);
    return;
  }
#endif
  for (int l = 0; l < n; ++l) FilterPortable(p[l], w, f, acc[l], out[l]);
}

}  // namespace

int32_t BlurLeadIn(int32_t k) { return k >= 0 && k < kLeadInCount ? LeadIns().t[k] : 0; }

int BlitBlur(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t* inverseWeights, int32_t src,
             const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t* weights, int32_t p0, int32_t, int32_t,
             int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t) {
  const int32_t* p = FrameParams(params);
  BlurLine line{Strength(p[1]), Strength(p[2]), 0, 0};
  if (!line.right && !line.left) {
    return BlitUnscaled(dst, dstRect, clip, inverseWeights, src, srcRect, srcBounds, weights, p0, 0, 0, params,
                        toneOffsets, 0, kNoColourKey);
  }
  if (!dstRect || !srcRect) return 0;
  SurfRecord* ss = FrameSurface(src);
  SurfRecord* ds = FrameSurface(dst);
  if (!ss || !ds) return 0;
  FrameWalk walk;
  if (!FrameCutWalk(*dstRect, *srcRect, srcBounds, clip, &walk) || !FrameKeepToSurfaces(*ss, *ds, &walk)) return 1;
  const int32_t w = static_cast<int32_t>(walk.dst.right - walk.dst.left);
  if (!ReserveRows(w)) return 0;
  line.leadRight = LeadIns().t[line.right];
  line.leadLeft = LeadIns().t[line.left];
  uint8_t* sp = DXGLlockSurfRecord(ss, 1);
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  if (!sp || !dp) return 0;
  // No key; the alpha-source bit decides whether the output keeps the
  // filtered alpha or is opaque.
  const PixelStage stage = FrameStage(toneOffsets, kNoColourKey);
  const BlitPath path = CurrentBlitPath();
  const PixelRowKernel kernel = GetBlurRowKernel(path, stage.variant);
  // Lines are filtered whole into the output rows before any of them is
  // written; a surface blurred onto itself takes one line at a time, so
  // each line reads the pixels as the lines above it left them.
  const int group = ss == ds ? 1 : kLinesAtOnce;
  BlurWorkRows& rows = Rows();
  const int64_t h = walk.dst.bottom - walk.dst.top;
  for (int64_t y = 0; y < h; y += group) {
    const int n = static_cast<int>(std::min<int64_t>(group, h - y));
    const uint32_t* in[kLinesAtOnce];
    int32_t* acc[kLinesAtOnce];
    uint32_t* out[kLinesAtOnce];
    for (int l = 0; l < n; ++l) {
      in[l] = FramePixel(sp, ss->pitch, walk.src.left, walk.src.top + y + l);
      acc[l] = rows.acc.get() + static_cast<size_t>(l) * 4 * w;
      out[l] = rows.out.get() + static_cast<size_t>(l) * w;
    }
    FilterLines(path, n, in, w, line, acc, out);
    for (int l = 0; l < n; ++l) kernel(FramePixel(dp, ds->pitch, walk.dst.left, walk.dst.top + y + l), out[l], w, stage);
  }
  return 1;
}
