// The 32 row kernels of the pixel stage, in two paths. Each kernel has its
// variant's tests decided at compile time, so its loop holds only that
// variant's arithmetic. Neither path allocates.
#include <array>
#include <cstring>
#include <utility>

#include "graphics/blit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline int32_t Clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// --- Portable path: one pixel at a time, four channels.

template <bool Key, bool ObjectAlpha, int Mode, bool Tone>
void PortableRow(uint32_t* dst, const uint32_t* src, int32_t n, const PixelStage& st) {
  const int32_t a = st.alpha;
  const int32_t tw = st.toneWeight;
  // With the Chr's alpha alone the coverage is the same for every pixel.
  const int32_t fixedW = (a + 1) >> 1;
  const int32_t fixedDw = (256 - a) >> 1;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t sp = src[i];
    if (Key && sp == st.key) continue;
    int32_t s[4] = {static_cast<int32_t>(sp & 0xFF), static_cast<int32_t>((sp >> 8) & 0xFF),
                    static_cast<int32_t>((sp >> 16) & 0xFF), static_cast<int32_t>(sp >> 24)};
    if (Tone) {
      for (int c = 0; c < 3; ++c) s[c] = Clamp255(((s[c] * tw) >> 7) + st.offsets[c]);
      s[3] = Clamp255(((s[3] * 128) >> 7) + st.offsets[3]);
    }
    if (ObjectAlpha && Mode == 0) {
      // x = 255: the (toned) source replaces the destination.
      dst[i] = static_cast<uint32_t>(s[0]) | (static_cast<uint32_t>(s[1]) << 8) | (static_cast<uint32_t>(s[2]) << 16) |
               (static_cast<uint32_t>(s[3]) << 24);
      continue;
    }
    int32_t w, dw;
    if (ObjectAlpha) {
      w = fixedW;
      dw = fixedDw;
    } else {
      int32_t x = Mode == 0 ? s[3] : ((a + 1) * s[3] - 1 > 0 ? ((a + 1) * s[3] - 1) >> 8 : 0);
      w = (x + 1) >> 1;
      dw = (256 - x) >> 1;
    }
    const uint32_t dp = dst[i];
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
      const int32_t d = static_cast<int32_t>((dp >> (8 * c)) & 0xFF);
      const int32_t term = (s[c] * w) >> 7;
      int32_t r;
      if (Mode == 0 || Mode == 1) {
        r = ((d * dw) >> 7) + term;
      } else if (Mode == 2) {
        r = d + term;
      } else {
        r = d - term;
      }
      out |= static_cast<uint32_t>(Clamp255(r)) << (8 * c);
    }
    dst[i] = out;
  }
}

template <int V>
void PortableVariant(uint32_t* dst, const uint32_t* src, int32_t n, const PixelStage& st) {
  PortableRow<(V & kVariantKey) != 0, (V & kVariantObjectAlpha) != 0, (V >> kVariantModeShift) & 3,
              (V & kVariantTone) != 0>(dst, src, n, st);
}

template <int... V>
constexpr std::array<PixelRowKernel, sizeof...(V)> PortableTable(std::integer_sequence<int, V...>) {
  return {PortableVariant<V>...};
}

#if defined(__SSE2__)

// --- SSE2 path: four pixels a turn as two registers of 2 x 4 16-bit lanes.
//
// A term (p x w) >> 7 with w = (x + 1) >> 1 is taken as the high half of
// (p << 8) x 2w, where 2w = (x + 1) & ~1 is at most 256: one unsigned
// high multiply per term, exact, and p << 8 is what unpacking a byte into
// the high half of its lane gives for free.

struct Sse2Consts {
  __m128i key;
  __m128i toneWeight;  // tw, tw, tw, 128 per pixel
  __m128i offsets;     // b, g, r, a per pixel
  __m128i alphaPlus1;  // A + 1 in each pixel's lane
  __m128i fixedW2, fixedDw2;  // 2w and 2(128 - w) for the Chr's alpha
};

inline Sse2Consts MakeConsts(const PixelStage& st) {
  Sse2Consts c;
  c.key = _mm_set1_epi32(static_cast<int32_t>(st.key));
  const int16_t tw = static_cast<int16_t>(st.toneWeight);
  c.toneWeight = _mm_setr_epi16(tw, tw, tw, 128, tw, tw, tw, 128);
  c.offsets = _mm_setr_epi16(st.offsets[0], st.offsets[1], st.offsets[2], st.offsets[3], st.offsets[0],
                             st.offsets[1], st.offsets[2], st.offsets[3]);
  // In the low half of each 32-bit lane, for the coverage of one pixel per lane.
  c.alphaPlus1 = _mm_set1_epi32(st.alpha + 1);
  const int32_t w2 = (st.alpha + 1) & ~1;
  c.fixedW2 = _mm_set1_epi16(static_cast<int16_t>(w2));
  c.fixedDw2 = _mm_set1_epi16(static_cast<int16_t>(256 - w2));
  return c;
}

// The toned source of one half, as values << 8.
inline __m128i ToneHalf8(__m128i s, const Sse2Consts& c) {
  __m128i t = _mm_srli_epi16(_mm_mullo_epi16(s, c.toneWeight), 7);
  // Saturating add, then the clamp to 0..255 the formula asks for.
  t = _mm_adds_epi16(t, c.offsets);
  t = _mm_max_epi16(t, _mm_setzero_si128());
  t = _mm_min_epi16(t, _mm_set1_epi16(255));
  return _mm_slli_epi16(t, 8);
}

// The weights of a group of four pixels from their coverage, as 2w and
// 2(128 - w) in all four lanes of each pixel: {lo pixels 0-1, hi pixels 2-3}.
struct Weights {
  __m128i w2lo, w2hi, dw2lo, dw2hi;
};

// From the alpha bytes of the (toned) sources, worked in 32-bit lanes, one
// per pixel, and spread to the pixels' 16-bit lanes at the end.
template <int Mode>
inline Weights CoverageWeights(__m128i alpha32, const Sse2Consts& c) {
  __m128i x = alpha32;
  if (Mode != 0) {
    x = _mm_srli_epi32(_mm_subs_epu16(_mm_mullo_epi16(x, c.alphaPlus1), _mm_set1_epi32(1)), 8);
  }
  __m128i w2 = _mm_and_si128(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
  w2 = _mm_or_si128(w2, _mm_slli_epi32(w2, 16));  // both 16-bit halves of each pixel's lane
  Weights w;
  w.w2lo = _mm_unpacklo_epi32(w2, w2);  // pixel 0 in four lanes, pixel 1 in four
  w.w2hi = _mm_unpackhi_epi32(w2, w2);
  const __m128i full = _mm_set1_epi16(256);
  w.dw2lo = _mm_sub_epi16(full, w.w2lo);
  w.dw2hi = _mm_sub_epi16(full, w.w2hi);
  return w;
}

// One half: d8 and s8 hold the bytes << 8.
template <int Mode>
inline __m128i BlendHalf(__m128i d8, __m128i s8, __m128i w2, __m128i dw2) {
  const __m128i term = _mm_mulhi_epu16(s8, w2);
  if (Mode == 0 || Mode == 1) return _mm_add_epi16(_mm_mulhi_epu16(d8, dw2), term);
  const __m128i d = _mm_srli_epi16(d8, 8);
  if (Mode == 2) return _mm_add_epi16(d, term);  // the pack saturates at 255
  return _mm_sub_epi16(d, term);                 // and at 0
}

constexpr int kAlphaBytes = 0x8888;

// Whether every alpha byte of a register is 0, or 255: sixteen sources at
// a time are tested this way (their AND and their OR), so the test costs
// little and its branch is taken only over long runs of clear or opaque
// pixels, as pictures have and mixed pixels never do.
inline bool AlphaAllZero(__m128i v) {
  return (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) & kAlphaBytes) == kAlphaBytes;
}
inline bool AlphaAllFull(__m128i v) {
  return (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))) & kAlphaBytes) == kAlphaBytes;
}

template <bool Key>
inline __m128i KeyedCopy(__m128i d4, __m128i s4, const Sse2Consts& c) {
  if (!Key) return s4;
  const __m128i keep = _mm_cmpeq_epi32(s4, c.key);
  return _mm_or_si128(_mm_and_si128(keep, d4), _mm_andnot_si128(keep, s4));
}

template <bool Key, bool ObjectAlpha, int Mode, bool Tone>
inline __m128i FourPixels(__m128i d4, __m128i s4, const Sse2Consts& c) {
  const __m128i zero = _mm_setzero_si128();
  __m128i result;
  if (ObjectAlpha && Mode == 0) {
    if (Tone) {
      __m128i lo = _mm_srli_epi16(ToneHalf8(_mm_unpacklo_epi8(s4, zero), c), 8);
      __m128i hi = _mm_srli_epi16(ToneHalf8(_mm_unpackhi_epi8(s4, zero), c), 8);
      result = _mm_packus_epi16(lo, hi);
    } else {
      result = s4;
    }
  } else {
    __m128i slo, shi, alpha32;
    if (Tone) {
      slo = ToneHalf8(_mm_unpacklo_epi8(s4, zero), c);
      shi = ToneHalf8(_mm_unpackhi_epi8(s4, zero), c);
      // The toned alpha bytes, back in one 32-bit lane per pixel.
      alpha32 = _mm_srli_epi32(_mm_packus_epi16(_mm_srli_epi16(slo, 8), _mm_srli_epi16(shi, 8)), 24);
    } else {
      slo = _mm_unpacklo_epi8(zero, s4);
      shi = _mm_unpackhi_epi8(zero, s4);
      alpha32 = _mm_srli_epi32(s4, 24);
    }
    Weights w;
    if (ObjectAlpha) {
      w = Weights{c.fixedW2, c.fixedW2, c.fixedDw2, c.fixedDw2};
    } else {
      w = CoverageWeights<Mode>(alpha32, c);
    }
    const __m128i rlo = BlendHalf<Mode>(_mm_unpacklo_epi8(zero, d4), slo, w.w2lo, w.dw2lo);
    const __m128i rhi = BlendHalf<Mode>(_mm_unpackhi_epi8(zero, d4), shi, w.w2hi, w.dw2hi);
    result = _mm_packus_epi16(rlo, rhi);
  }
  if (Key) {
    const __m128i keep = _mm_cmpeq_epi32(s4, c.key);
    result = _mm_or_si128(_mm_and_si128(keep, d4), _mm_andnot_si128(keep, result));
  }
  return result;
}

template <bool Key, bool ObjectAlpha, int Mode, bool Tone>
void Sse2Row(uint32_t* dst, const uint32_t* src, int32_t n, const PixelStage& st) {
  const Sse2Consts c = MakeConsts(st);
  int32_t i = 0;
  constexpr bool kClassify = !Tone && !ObjectAlpha;
  for (; i + 16 <= n; i += 16) {
    const __m128i* sp = reinterpret_cast<const __m128i*>(src + i);
    __m128i* dp = reinterpret_cast<__m128i*>(dst + i);
    const __m128i s0 = _mm_loadu_si128(sp), s1 = _mm_loadu_si128(sp + 1);
    const __m128i s2 = _mm_loadu_si128(sp + 2), s3 = _mm_loadu_si128(sp + 3);
    if (kClassify) {
      // Sixteen clear sources leave the destination; in copy mode sixteen
      // opaque ones replace it.
      // The top bits of the alpha bytes rule most blocks out at once.
      const __m128i any = _mm_or_si128(_mm_or_si128(s0, s1), _mm_or_si128(s2, s3));
      if ((_mm_movemask_epi8(any) & kAlphaBytes) == 0 && AlphaAllZero(any)) continue;
      const __m128i all = _mm_and_si128(_mm_and_si128(s0, s1), _mm_and_si128(s2, s3));
      if (Mode == 0 && (_mm_movemask_epi8(all) & kAlphaBytes) == kAlphaBytes && AlphaAllFull(all)) {
        _mm_storeu_si128(dp, KeyedCopy<Key>(_mm_loadu_si128(dp), s0, c));
        _mm_storeu_si128(dp + 1, KeyedCopy<Key>(_mm_loadu_si128(dp + 1), s1, c));
        _mm_storeu_si128(dp + 2, KeyedCopy<Key>(_mm_loadu_si128(dp + 2), s2, c));
        _mm_storeu_si128(dp + 3, KeyedCopy<Key>(_mm_loadu_si128(dp + 3), s3, c));
        continue;
      }
    }
    _mm_storeu_si128(dp, FourPixels<Key, ObjectAlpha, Mode, Tone>(_mm_loadu_si128(dp), s0, c));
    _mm_storeu_si128(dp + 1, FourPixels<Key, ObjectAlpha, Mode, Tone>(_mm_loadu_si128(dp + 1), s1, c));
    _mm_storeu_si128(dp + 2, FourPixels<Key, ObjectAlpha, Mode, Tone>(_mm_loadu_si128(dp + 2), s2, c));
    _mm_storeu_si128(dp + 3, FourPixels<Key, ObjectAlpha, Mode, Tone>(_mm_loadu_si128(dp + 3), s3, c));
  }
  for (; i + 4 <= n; i += 4) {
    __m128i* d = reinterpret_cast<__m128i*>(dst + i);
    const __m128i s4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(d, FourPixels<Key, ObjectAlpha, Mode, Tone>(_mm_loadu_si128(d), s4, c));
  }
  if (i < n) {
    // The last one to three pixels through the same four-pixel arithmetic.
    alignas(16) uint32_t sb[4] = {0, 0, 0, 0}, db[4] = {0, 0, 0, 0};
    const int32_t rest = n - i;
    std::memcpy(sb, src + i, static_cast<size_t>(rest) * 4);
    std::memcpy(db, dst + i, static_cast<size_t>(rest) * 4);
    const __m128i r = FourPixels<Key, ObjectAlpha, Mode, Tone>(_mm_load_si128(reinterpret_cast<const __m128i*>(db)),
                                                              _mm_load_si128(reinterpret_cast<const __m128i*>(sb)), c);
    _mm_store_si128(reinterpret_cast<__m128i*>(db), r);
    std::memcpy(dst + i, db, static_cast<size_t>(rest) * 4);
  }
}

template <int V>
void Sse2Variant(uint32_t* dst, const uint32_t* src, int32_t n, const PixelStage& st) {
  Sse2Row<(V & kVariantKey) != 0, (V & kVariantObjectAlpha) != 0, (V >> kVariantModeShift) & 3,
          (V & kVariantTone) != 0>(dst, src, n, st);
}

template <int... V>
constexpr std::array<PixelRowKernel, sizeof...(V)> Sse2Table(std::integer_sequence<int, V...>) {
  return {Sse2Variant<V>...};
}

constexpr auto kSse2Kernels = Sse2Table(std::make_integer_sequence<int, kPixelVariantCount>{});
#endif

constexpr auto kPortableKernels = PortableTable(std::make_integer_sequence<int, kPixelVariantCount>{});

}  // namespace

bool BlitPathAvailable(BlitPath path) {
#if defined(__SSE2__)
  return true;
#else
  return path == BlitPath::Portable;
#endif
}

PixelRowKernel GetPixelRowKernel(BlitPath path, int variant) {
  variant &= kPixelVariantCount - 1;
#if defined(__SSE2__)
  if (path == BlitPath::Sse2) return kSse2Kernels[variant];
#endif
  return kPortableKernels[variant];
}
