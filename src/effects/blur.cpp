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

BlurWorkRows& Rows() { return Effects.BlurRows; }

// A refused growth keeps the old rows.
bool ReserveRows(int64_t width) {
  BlurWorkRows& r = Rows();
  if (width <= r.capacity) return true;
  std::unique_ptr<int32_t[]> acc(new (std::nothrow) int32_t[static_cast<size_t>(width) * 4]);
  std::unique_ptr<uint32_t[]> out(new (std::nothrow) uint32_t[static_cast<size_t>(width)]);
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

// --- SSE2: the four channels of a pixel in the four 32-bit lanes. A step
// ((k a) >> 11) + c (2048 - k) is taken, with a = ah 2048 + al (al < 2048,
// ah < 256), as k ah + c (2048 - k) in one multiply-add of 16-bit pairs
// plus (k al) >> 11 in another: exact, since every factor is below 2^15.
struct Sse2Strength {
  __m128i both;  // k low, 2048 - k high
  __m128i low;   // k low, 0 high
  explicit Sse2Strength(int32_t k)
      : both(_mm_set1_epi32(k | ((2048 - k) << 16))), low(_mm_set1_epi32(k)) {}
};

// The pixel's channels, each in the high half of its lane.
inline __m128i HighChannels(uint32_t px) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(px)), zero));
}
inline __m128i StartSse2(uint32_t px) { return _mm_srli_epi32(HighChannels(px), 5); }  // c << 11
inline __m128i StepSse2(__m128i a, __m128i highChannels, const Sse2Strength& k) {
  const __m128i ah = _mm_srli_epi32(a, 11);
  const __m128i al = _mm_and_si128(a, _mm_set1_epi32(0x7FF));
  const __m128i whole = _mm_madd_epi16(_mm_or_si128(ah, highChannels), k.both);
  return _mm_add_epi32(whole, _mm_srli_epi32(_mm_madd_epi16(al, k.low), 11));
}
inline uint32_t PackSse2(__m128i v) {
  const __m128i w = _mm_packs_epi32(v, v);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}
inline __m128i LoadAcc(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreAcc(int32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

void FilterSse2(const uint32_t* p, int32_t w, const BlurLine& f, int32_t* acc, uint32_t* out) {
  if (f.right && f.left) {
    const int32_t sa = std::min(f.leadRight, w - 1), sb = std::min(f.leadLeft, w - 1);
    const Sse2Strength kr(f.right), kl(f.left);
    __m128i a = StartSse2(p[0]);
    int32_t i = 0;
    for (; i < w - sa; ++i) StoreAcc(acc + 4 * i, a = StepSse2(a, HighChannels(p[i + sa]), kr));
    const __m128i lastR = HighChannels(p[w - 1]);
    for (; i < w; ++i) StoreAcc(acc + 4 * i, a = StepSse2(a, lastR, kr));
    __m128i b = StartSse2(p[w - 1]);
    int32_t j = w - 1;
    for (; j >= sb; --j) {
      b = StepSse2(b, HighChannels(p[j - sb]), kl);
      out[j] = PackSse2(_mm_srli_epi32(_mm_add_epi32(LoadAcc(acc + 4 * j), b), 12));
    }
    const __m128i firstL = HighChannels(p[0]);
    for (; j >= 0; --j) {
      b = StepSse2(b, firstL, kl);
      out[j] = PackSse2(_mm_srli_epi32(_mm_add_epi32(LoadAcc(acc + 4 * j), b), 12));
    }
  } else if (f.right) {
    const Sse2Strength k(f.right);
    __m128i a = StartSse2(p[0]);
    for (int32_t i = 0; i < w; ++i) {
      a = StepSse2(a, HighChannels(p[i]), k);
      out[i] = PackSse2(_mm_srli_epi32(a, 11));
    }
  } else {
    const Sse2Strength k(f.left);
    __m128i b = StartSse2(p[w - 1]);
    for (int32_t j = w - 1; j >= 0; --j) {
      b = StepSse2(b, HighChannels(p[j]), k);
      out[j] = PackSse2(_mm_srli_epi32(b, 11));
    }
  }
}

#endif

using FilterFn = void (*)(const uint32_t*, int32_t, const BlurLine&, int32_t*, uint32_t*);

FilterFn FilterFor(BlitPath path) {
#if defined(__SSE2__)
  if (path == BlitPath::Sse2) return FilterSse2;
#endif
  return FilterPortable;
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
  const FilterFn filter = FilterFor(path);
  // The line is filtered whole into the output row before any of it is
  // written, so a surface blurred onto itself reads its old pixels.
  const PixelRowKernel kernel = GetBlurRowKernel(path, stage.variant);
  BlurWorkRows& rows = Rows();
  for (int64_t y = 0; y < walk.dst.bottom - walk.dst.top; ++y) {
    filter(FramePixel(sp, ss->pitch, walk.src.left, walk.src.top + y), w, line, rows.acc.get(), rows.out.get());
    kernel(FramePixel(dp, ds->pitch, walk.dst.left, walk.dst.top + y), rows.out.get(), w, stage);
  }
  return 1;
}
