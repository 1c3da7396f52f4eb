// The 32 row kernels of the pixel stage, in two paths. Each kernel has its
// variant's tests decided at compile time, so its loop holds only that
// variant's arithmetic. Neither path allocates.
#include <array>
#include <cstdint>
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
  if constexpr (ObjectAlpha && Mode == 1 && !Tone) {
    // The same weights for every pixel, two channels a multiply: each
    // product stays below 2^15 in its 16 bits, and since w + dw <= 128 the
    // two terms of a channel never sum past 255 (the clamp has nothing to do).
    const uint32_t w = static_cast<uint32_t>(fixedW), dw = static_cast<uint32_t>(fixedDw);
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t sp = src[i];
      if (Key && sp == st.key) continue;
      const uint32_t dp = dst[i];
      const uint32_t blueRed = ((((dp & 0x00FF00FFu) * dw) >> 7) & 0x00FF00FFu) +
                               ((((sp & 0x00FF00FFu) * w) >> 7) & 0x00FF00FFu);
      const uint32_t greenAlpha = (((((dp >> 8) & 0x00FF00FFu) * dw) >> 7) & 0x00FF00FFu) +
                                  (((((sp >> 8) & 0x00FF00FFu) * w) >> 7) & 0x00FF00FFu);
      dst[i] = blueRed | (greenAlpha << 8);
    }
    return;
  }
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

// The per-pixel pieces the coverage family shares.
inline void UnpackPixel(uint32_t p, int32_t* c) {
  for (int i = 0; i < 4; ++i) c[i] = static_cast<int32_t>((p >> (8 * i)) & 0xFF);
}
inline void TonePixel(int32_t* s, const PixelStage& st) {
  for (int c = 0; c < 3; ++c) s[c] = Clamp255(((s[c] * st.toneWeight) >> 7) + st.offsets[c]);
  s[3] = Clamp255(((s[3] * 128) >> 7) + st.offsets[3]);
}
// The mix of the effective blend with coverage c, written back as a pixel.
template <int Mode>
inline uint32_t MixPixel(uint32_t dp, const int32_t* s, int32_t c) {
  const int32_t w = (c + 1) >> 1, dw = (256 - c) >> 1;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t d = static_cast<int32_t>((dp >> (8 * i)) & 0xFF);
    const int32_t term = (s[i] * w) >> 7;
    const int32_t r = Mode <= 1 ? ((d * dw) >> 7) + term : Mode == 2 ? d + term : d - term;
    out |= static_cast<uint32_t>(Clamp255(r)) << (8 * i);
  }
  return out;
}
// max(v - 1, 0) >> 8 for v >= 0.
inline int32_t LessOneShr8(int32_t v) { return v > 0 ? (v - 1) >> 8 : 0; }

int32_t MaskValue(uint32_t m, const MaskStage& ms) {
  auto product = [](uint32_t byte, int16_t w) {
    return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(byte) * w)));
  };
  auto sat = [](int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; };
  int32_t k = sat(product(m & 0xFF, ms.weights[0]) + product((m >> 8) & 0xFF, ms.weights[1]));
  k = sat(k + product((m >> 16) & 0xFF, ms.weights[2]));
  k = sat(k + ms.weights[3]);
  return Clamp255(k);
}

template <int Mode, bool Tone>
void PortableFillRow(uint32_t* dst, int32_t n, uint32_t colour, const PixelStage& st) {
  int32_t s[4];
  UnpackPixel(colour, s);
  if (Tone) TonePixel(s, st);
  const int32_t c = (s[3] * (st.alpha + 1)) >> 8;
  if (c == 0) return;
  if (Mode >= 2) {
    for (int32_t i = 0; i < n; ++i) dst[i] = MixPixel<Mode>(dst[i], s, c);
    return;
  }
  // W(d, 255 - c) + W(colour, c), two channels a multiply: each product
  // stays below 2^15 in its 16 bits, and the two terms of a channel never
  // sum past 255.
  const uint32_t w = static_cast<uint32_t>(c + 1) >> 1, dw = static_cast<uint32_t>(256 - c) >> 1;
  uint32_t term = 0;
  for (int i = 0; i < 4; ++i) term |= ((static_cast<uint32_t>(s[i]) * w) >> 7) << (8 * i);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t d = dst[i];
    const uint32_t blueRed = (((d & 0x00FF00FFu) * dw) >> 7) & 0x00FF00FFu;
    const uint32_t greenAlpha = ((((d >> 8) & 0x00FF00FFu) * dw) >> 7) & 0x00FF00FFu;
    dst[i] = blueRed + (greenAlpha << 8) + term;
  }
}

template <bool Key, bool ObjectAlpha, int Mode, bool Tone>
void PortableMaskRow(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, const PixelStage& st,
                     const MaskStage& ms) {
  const int32_t a1 = st.alpha + 1;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t sp = src[i];
    if (Key && sp == st.key) continue;
    int32_t s[4];
    UnpackPixel(sp, s);
    if (Tone) TonePixel(s, st);
    const int32_t k = MaskValue(mask[i], ms);
    const int32_t c = ObjectAlpha ? LessOneShr8(k * a1) : LessOneShr8(LessOneShr8(s[3] * k) * a1);
    dst[i] = MixPixel<Mode>(dst[i], s, c);
  }
}

template <bool Key, bool ObjectAlpha, int Mode, bool Tone>
void PortableGateRow(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, const PixelStage& st,
                     const MaskStage& ms) {
  if (ms.gate >= 0) {
    if (ms.gate == 1) PortableRow<Key, ObjectAlpha, Mode, Tone>(dst, src, n, st);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = MaskValue(mask[i], ms);
    if ((k >= ms.low && k < ms.high) || k >= ms.top) PortableRow<Key, ObjectAlpha, Mode, Tone>(dst + i, src + i, 1, st);
  }
}

template <bool ObjectAlpha, int Mode, bool Tone>
void PortableBlurRow(uint32_t* dst, const uint32_t* src, int32_t n, const PixelStage& st) {
  const int32_t a1 = st.alpha + 1;
  for (int32_t i = 0; i < n; ++i) {
    int32_t s[4];
    UnpackPixel(ObjectAlpha ? src[i] | 0xFF000000u : src[i], s);
    if (Tone) TonePixel(s, st);
    dst[i] = MixPixel<Mode>(dst[i], s, (s[3] * a1) >> 8);
  }
}

// The families by variant, as the stage's variant bits decode.
template <int V>
inline constexpr bool kKeyOf = (V & kVariantKey) != 0;
template <int V>
inline constexpr bool kObjectAlphaOf = (V & kVariantObjectAlpha) != 0;
template <int V>
inline constexpr int kModeOf = (V >> kVariantModeShift) & 3;
template <int V>
inline constexpr bool kToneOf = (V & kVariantTone) != 0;

// A family's table of kernels by variant V, from the kernel V names.
#define VARIANT_TABLE(Name, Kernel, ...)                                              \
  template <int... V>                                                                  \
  constexpr std::array<Kernel, sizeof...(V)> Name(std::integer_sequence<int, V...>) { \
    return {__VA_ARGS__...};                                                           \
  }

VARIANT_TABLE(PortableFillTable, FillRowKernel, PortableFillRow<kModeOf<V>, kToneOf<V>>)
VARIANT_TABLE(PortableMaskTable, MaskRowKernel, PortableMaskRow<kKeyOf<V>, kObjectAlphaOf<V>, kModeOf<V>, kToneOf<V>>)
VARIANT_TABLE(PortableGateTable, MaskRowKernel, PortableGateRow<kKeyOf<V>, kObjectAlphaOf<V>, kModeOf<V>, kToneOf<V>>)
VARIANT_TABLE(PortableBlurTable, PixelRowKernel, PortableBlurRow<kObjectAlphaOf<V>, kModeOf<V>, kToneOf<V>>)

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

// One to three pixels through the four-pixel arithmetic (a row's head or tail).
template <class Four>
inline void Sse2Tail(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t rest, Four four) {
  alignas(16) uint32_t sb[4] = {0, 0, 0, 0}, db[4] = {0, 0, 0, 0}, mb[4] = {0, 0, 0, 0};
  std::memcpy(sb, src, static_cast<size_t>(rest) * 4);
  std::memcpy(db, dst, static_cast<size_t>(rest) * 4);
  if (mask) std::memcpy(mb, mask, static_cast<size_t>(rest) * 4);
  const __m128i r = four(_mm_load_si128(reinterpret_cast<const __m128i*>(db)),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(sb)),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(mb)));
  _mm_store_si128(reinterpret_cast<__m128i*>(db), r);
  std::memcpy(dst, db, static_cast<size_t>(rest) * 4);
}

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

template <bool Key, bool ObjectAlpha, int Mode, bool Tone>
void Sse2Row(uint32_t* dst, const uint32_t* src, int32_t n, const PixelStage& st) {
  const Sse2Consts c = MakeConsts(st);
  auto four = [&](__m128i d4, __m128i s4, __m128i) { return FourPixels<Key, ObjectAlpha, Mode, Tone>(d4, s4, c); };
  auto partial = [&](uint32_t* d, const uint32_t* sp, int32_t count) { Sse2Tail(d, sp, nullptr, count, four); };
  // Long rows store on 16-byte boundaries: a row that starts between them
  // (a picture moved sideways) would otherwise split a store in four.
  const int32_t lead = static_cast<int32_t>((16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15) / 4;
  if (lead > 0 && n >= 32) {
    partial(dst, src, lead);
    dst += lead;
    src += lead;
    n -= lead;
  }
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
  if (i < n) partial(dst + i, src + i, n - i);
}

// --- The coverage family on SSE2.

// One 16-bit value per pixel, in the low half of each pixel's 32-bit lane,
// spread to all four lanes of its pixel: {pixels 0-1, pixels 2-3}.
inline void SpreadPerPixel(__m128i v, __m128i* lo, __m128i* hi) {
  const __m128i x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
  *lo = _mm_unpacklo_epi32(x, x);
  *hi = _mm_unpackhi_epi32(x, x);
}

// The weights 2w and 2(128 - w) of coverages c held as SpreadPerPixel takes them.
inline Weights WeightsOfCoverage(__m128i c) {
  const __m128i w2 = _mm_and_si128(_mm_add_epi16(c, _mm_set1_epi16(1)), _mm_set1_epi16(~1));
  Weights w;
  SpreadPerPixel(w2, &w.w2lo, &w.w2hi);
  const __m128i full = _mm_set1_epi16(256);
  w.dw2lo = _mm_sub_epi16(full, w.w2lo);
  w.dw2hi = _mm_sub_epi16(full, w.w2hi);
  return w;
}

// The toned source of four pixels as bytes << 8, by halves.
template <bool Tone>
inline void SourceHalves(__m128i s4, const Sse2Consts& c, __m128i* lo, __m128i* hi) {
  const __m128i zero = _mm_setzero_si128();
  if (Tone) {
    *lo = ToneHalf8(_mm_unpacklo_epi8(s4, zero), c);
    *hi = ToneHalf8(_mm_unpackhi_epi8(s4, zero), c);
  } else {
    *lo = _mm_unpacklo_epi8(zero, s4);
    *hi = _mm_unpackhi_epi8(zero, s4);
  }
}

template <int Mode>
inline __m128i MixFour(__m128i d4, __m128i slo, __m128i shi, const Weights& w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rlo = BlendHalf<Mode>(_mm_unpacklo_epi8(zero, d4), slo, w.w2lo, w.dw2lo);
  const __m128i rhi = BlendHalf<Mode>(_mm_unpackhi_epi8(zero, d4), shi, w.w2hi, w.dw2hi);
  return _mm_packus_epi16(rlo, rhi);
}

template <bool Key>
inline __m128i KeepKeyed(__m128i result, __m128i d4, __m128i s4, const Sse2Consts& c) {
  if (!Key) return result;
  const __m128i keep = _mm_cmpeq_epi32(s4, c.key);
  return _mm_or_si128(_mm_and_si128(keep, d4), _mm_andnot_si128(keep, result));
}

struct MaskConsts {
  __m128i blueRed;  // per pixel lane: P1 low, P3 high
  __m128i green;    // P2 low, 0 high
  __m128i bias;     // P4 low, 0 high
  __m128i low, high, top;  // the gate's thresholds, 32 bits a pixel
  __m128i channelShift;     // 8 x the channel of a one-channel mask
};

inline MaskConsts MakeMaskConsts(const MaskStage& ms) {
  MaskConsts m;
  auto u16 = [](int16_t v) { return static_cast<uint32_t>(static_cast<uint16_t>(v)); };
  m.blueRed = _mm_set1_epi32(static_cast<int32_t>(u16(ms.weights[0]) | (u16(ms.weights[2]) << 16)));
  m.green = _mm_set1_epi32(static_cast<int32_t>(u16(ms.weights[1])));
  m.bias = _mm_set1_epi32(static_cast<int32_t>(u16(ms.weights[3])));
  m.low = _mm_set1_epi32(ms.low);
  m.high = _mm_set1_epi32(ms.high);
  m.top = _mm_set1_epi32(ms.top);
  m.channelShift = _mm_cvtsi32_si128(ms.channel > 0 ? 8 * ms.channel : 0);
  return m;
}

// k of four mask pixels, in the low half of each pixel's lane (the high
// half holds something of 0..255 that no caller reads).
inline __m128i MaskValues(__m128i m4, const MaskConsts& mc) {
  const __m128i blueRed = _mm_and_si128(m4, _mm_set1_epi32(0x00FF00FF));
  const __m128i greenAlpha = _mm_srli_epi16(m4, 8);
  // Low lanes: b P1 + g P2, then + r P3 (from the high lane), then + P4,
  // each saturating.
  __m128i k = _mm_adds_epi16(_mm_mullo_epi16(blueRed, mc.blueRed), _mm_mullo_epi16(greenAlpha, mc.green));
  k = _mm_adds_epi16(k, _mm_srli_epi32(k, 16));
  k = _mm_adds_epi16(k, mc.bias);
  k = _mm_max_epi16(k, _mm_setzero_si128());
  return _mm_min_epi16(k, _mm_set1_epi16(255));
}

// k of four mask pixels: one channel's byte, or the weighted sum.
template <bool OneChannel>
inline __m128i MaskK(__m128i m4, const MaskConsts& mc) {
  if (OneChannel) return _mm_and_si128(_mm_srl_epi32(m4, mc.channelShift), _mm_set1_epi32(0xFF));
  return MaskValues(m4, mc);
}

// All-ones for the pixels the gate leaves.
template <bool OneChannel>
inline __m128i GateKeeps(__m128i m4, const MaskConsts& mc) {
  const __m128i k = OneChannel ? MaskK<true>(m4, mc) : _mm_and_si128(MaskValues(m4, mc), _mm_set1_epi32(0xFFFF));
  const __m128i inRange = _mm_andnot_si128(_mm_cmpgt_epi32(mc.low, k), _mm_cmpgt_epi32(mc.high, k));
  return _mm_andnot_si128(inRange, _mm_cmpgt_epi32(mc.top, k));
}

inline __m128i AlphaOffsetLanes(const PixelStage& st) { return _mm_set1_epi32(static_cast<uint16_t>(st.offsets[3])); }

// The toned source alpha of four pixels, one per lane's low half.
template <bool Tone>
inline __m128i TonedAlpha(__m128i s4, __m128i alphaOffset) {
  __m128i a = _mm_srli_epi32(s4, 24);
  if (Tone) {
    a = _mm_adds_epi16(a, alphaOffset);
    a = _mm_max_epi16(a, _mm_setzero_si128());
    a = _mm_min_epi16(a, _mm_set1_epi16(255));
  }
  return a;
}

template <bool Key, bool ObjectAlpha, int Mode, bool Tone>
inline __m128i MaskFour(__m128i d4, __m128i s4, __m128i k, const Sse2Consts& c, __m128i alphaOffset) {
  __m128i slo, shi;
  SourceHalves<Tone>(s4, c, &slo, &shi);
  const __m128i one = _mm_set1_epi16(1);
  __m128i cov;
  if (ObjectAlpha) {
    cov = _mm_srli_epi16(_mm_subs_epu16(_mm_mullo_epi16(k, c.alphaPlus1), one), 8);
  } else {
    const __m128i t = _mm_srli_epi16(_mm_subs_epu16(_mm_mullo_epi16(TonedAlpha<Tone>(s4, alphaOffset), k), one), 8);
    cov = _mm_srli_epi16(_mm_subs_epu16(_mm_mullo_epi16(t, c.alphaPlus1), one), 8);
  }
  return KeepKeyed<Key>(MixFour<Mode>(d4, slo, shi, WeightsOfCoverage(cov)), d4, s4, c);
}

template <bool ObjectAlpha, int Mode, bool Tone>
inline __m128i BlurFour(__m128i d4, __m128i s4, const Sse2Consts& c, __m128i alphaOffset) {
  if (ObjectAlpha) s4 = _mm_or_si128(s4, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)));
  __m128i slo, shi;
  SourceHalves<Tone>(s4, c, &slo, &shi);
  const __m128i cov = _mm_srli_epi16(_mm_mullo_epi16(TonedAlpha<Tone>(s4, alphaOffset), c.alphaPlus1), 8);
  return MixFour<Mode>(d4, slo, shi, WeightsOfCoverage(cov));
}

// Whether the low halves of the pixels' lanes are all 0.
inline bool LowHalvesZero(__m128i v) {
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, _mm_set1_epi32(0xFFFF)), _mm_setzero_si128())) == 0xFFFF;
}

template <bool Key, bool ObjectAlpha, int Mode, bool Tone, bool OneChannel>
void Sse2MaskRowOf(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, const PixelStage& st,
                   const MaskStage& ms) {
  const Sse2Consts c = MakeConsts(st);
  const MaskConsts mc = MakeMaskConsts(ms);
  const __m128i ao = AlphaOffsetLanes(st);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i k0 = MaskK<OneChannel>(Load(mask + i), mc), k1 = MaskK<OneChannel>(Load(mask + i + 4), mc);
    const __m128i k2 = MaskK<OneChannel>(Load(mask + i + 8), mc), k3 = MaskK<OneChannel>(Load(mask + i + 12), mc);
    // A mask of 0 leaves the destination: sixteen of them are skipped.
    if (LowHalvesZero(_mm_or_si128(_mm_or_si128(k0, k1), _mm_or_si128(k2, k3)))) continue;
    const __m128i ks[4] = {k0, k1, k2, k3};
    for (int j = 0; j < 4; ++j) {
      uint32_t* d = dst + i + 4 * j;
      Store(d, MaskFour<Key, ObjectAlpha, Mode, Tone>(Load(d), Load(src + i + 4 * j), ks[j], c, ao));
    }
  }
  auto four = [&](__m128i d4, __m128i s4, __m128i m4) {
    return MaskFour<Key, ObjectAlpha, Mode, Tone>(d4, s4, MaskK<OneChannel>(m4, mc), c, ao);
  };
  for (; i + 4 <= n; i += 4) Store(dst + i, four(Load(dst + i), Load(src + i), Load(mask + i)));
  if (i < n) Sse2Tail(dst + i, src + i, mask + i, n - i, four);
}

// A mask of one channel alone (the common grey mask) takes its byte.
template <bool Key, bool ObjectAlpha, int Mode, bool Tone>
void Sse2MaskRow(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, const PixelStage& st,
                 const MaskStage& ms) {
  if (ms.channel >= 0)
    Sse2MaskRowOf<Key, ObjectAlpha, Mode, Tone, true>(dst, src, mask, n, st, ms);
  else
    Sse2MaskRowOf<Key, ObjectAlpha, Mode, Tone, false>(dst, src, mask, n, st, ms);
}

template <bool Key, bool ObjectAlpha, int Mode, bool Tone, bool OneChannel>
void Sse2GateRowOf(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, const PixelStage& st,
                   const MaskStage& ms) {
  const Sse2Consts c = MakeConsts(st);
  const MaskConsts mc = MakeMaskConsts(ms);
  auto gated = [&](__m128i d4, __m128i s4, __m128i keep) {
    const __m128i r = FourPixels<Key, ObjectAlpha, Mode, Tone>(d4, s4, c);
    return _mm_or_si128(_mm_and_si128(keep, d4), _mm_andnot_si128(keep, r));
  };
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i gs[4];
    for (int j = 0; j < 4; ++j) gs[j] = GateKeeps<OneChannel>(Load(mask + i + 4 * j), mc);
    const __m128i all = _mm_and_si128(_mm_and_si128(gs[0], gs[1]), _mm_and_si128(gs[2], gs[3]));
    const __m128i any = _mm_or_si128(_mm_or_si128(gs[0], gs[1]), _mm_or_si128(gs[2], gs[3]));
    const int passing = _mm_movemask_epi8(all) == 0xFFFF ? 0 : _mm_movemask_epi8(any) == 0 ? 0xFFFF : 1;
    // Sixteen pixels the gate leaves are not touched at all; sixteen it
    // passes go through the stage alone.
    if (passing == 0) continue;
    for (int j = 0; j < 4; ++j) {
      uint32_t* d = dst + i + 4 * j;
      const __m128i d4 = Load(d), s4 = Load(src + i + 4 * j);
      Store(d, passing == 0xFFFF ? FourPixels<Key, ObjectAlpha, Mode, Tone>(d4, s4, c) : gated(d4, s4, gs[j]));
    }
  }
  auto four = [&](__m128i d4, __m128i s4, __m128i m4) { return gated(d4, s4, GateKeeps<OneChannel>(m4, mc)); };
  for (; i + 4 <= n; i += 4) Store(dst + i, four(Load(dst + i), Load(src + i), Load(mask + i)));
  if (i < n) Sse2Tail(dst + i, src + i, mask + i, n - i, four);
}

// A gate that every k passes is the plain stage; one that none passes
// leaves the row.
template <bool Key, bool ObjectAlpha, int Mode, bool Tone>
void Sse2GateRow(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, const PixelStage& st,
                 const MaskStage& ms) {
  if (ms.gate == 1)
    Sse2Row<Key, ObjectAlpha, Mode, Tone>(dst, src, n, st);
  else if (ms.gate < 0 && ms.channel >= 0)
    Sse2GateRowOf<Key, ObjectAlpha, Mode, Tone, true>(dst, src, mask, n, st, ms);
  else if (ms.gate < 0)
    Sse2GateRowOf<Key, ObjectAlpha, Mode, Tone, false>(dst, src, mask, n, st, ms);
}

template <bool ObjectAlpha, int Mode, bool Tone>
void Sse2BlurRow(uint32_t* dst, const uint32_t* src, int32_t n, const PixelStage& st) {
  const Sse2Consts c = MakeConsts(st);
  const __m128i ao = AlphaOffsetLanes(st);
  auto four = [&](__m128i d4, __m128i s4, __m128i) { return BlurFour<ObjectAlpha, Mode, Tone>(d4, s4, c, ao); };
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s4 = Load(src + i);
    Store(dst + i, four(Load(dst + i), s4, s4));
  }
  if (i < n) Sse2Tail(dst + i, src + i, nullptr, n - i, four);
}

template <int Mode, bool Tone>
void Sse2FillRow(uint32_t* dst, int32_t n, uint32_t colour, const PixelStage& st) {
  // The colour, its tone and its coverage are the same for every pixel.
  int32_t s[4];
  UnpackPixel(colour, s);
  if (Tone) TonePixel(s, st);
  const int32_t cov = (s[3] * (st.alpha + 1)) >> 8;
  if (cov == 0) return;
  const int32_t w = (cov + 1) >> 1, dw = (256 - cov) >> 1;
  uint32_t term = 0;  // W(colour, c), per channel
  for (int i = 0; i < 4; ++i) term |= static_cast<uint32_t>((s[i] * w) >> 7) << (8 * i);
  int32_t i = 0;
  if (Mode >= 2) {
    // d + term and d - term, each clamped: saturating byte arithmetic.
    const __m128i t = _mm_set1_epi32(static_cast<int32_t>(term));
    for (; i + 4 <= n; i += 4) {
      const __m128i d = Load(dst + i);
      Store(dst + i, Mode == 2 ? _mm_adds_epu8(d, t) : _mm_subs_epu8(d, t));
    }
  } else if (dw == 0) {
    // Full coverage: the colour itself.
    const __m128i t = _mm_set1_epi32(static_cast<int32_t>(term));
    for (; i + 4 <= n; i += 4) Store(dst + i, t);
  } else {
    const __m128i zero = _mm_setzero_si128();
    const __m128i dw2 = _mm_set1_epi16(static_cast<int16_t>(2 * dw));
    const __m128i t = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(term)), zero);
    auto mix = [&](__m128i d) {
      const __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, d), dw2), t);
      const __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, d), dw2), t);
      return _mm_packus_epi16(lo, hi);
    };
    for (; i + 8 <= n; i += 8) {
      const __m128i d0 = Load(dst + i), d1 = Load(dst + i + 4);
      Store(dst + i, mix(d0));
      Store(dst + i + 4, mix(d1));
    }
    for (; i + 4 <= n; i += 4) Store(dst + i, mix(Load(dst + i)));
  }
  for (; i < n; ++i) dst[i] = MixPixel<Mode>(dst[i], s, cov);
}

VARIANT_TABLE(Sse2FillTable, FillRowKernel, Sse2FillRow<kModeOf<V>, kToneOf<V>>)
VARIANT_TABLE(Sse2MaskTable, MaskRowKernel, Sse2MaskRow<kKeyOf<V>, kObjectAlphaOf<V>, kModeOf<V>, kToneOf<V>>)
VARIANT_TABLE(Sse2GateTable, MaskRowKernel, Sse2GateRow<kKeyOf<V>, kObjectAlphaOf<V>, kModeOf<V>, kToneOf<V>>)
VARIANT_TABLE(Sse2BlurTable, PixelRowKernel, Sse2BlurRow<kObjectAlphaOf<V>, kModeOf<V>, kToneOf<V>>)

template <int V>
void Sse2Variant(uint32_t* dst, const uint32_t* src, int32_t n, const PixelStage& st) {
  Sse2Row<(V & kVariantKey) != 0, (V & kVariantObjectAlpha) != 0, (V >> kVariantModeShift) & 3,
          (V & kVariantTone) != 0>(dst, src, n, st);
}

template <int... V>
constexpr std::array<PixelRowKernel, sizeof...(V)> Sse2Table(std::integer_sequence<int, V...>) {
  return {Sse2Variant<V>...};
}

using AllVariants = std::make_integer_sequence<int, kPixelVariantCount>;
constexpr auto kSse2Kernels = Sse2Table(AllVariants{});
constexpr auto kSse2Fill = Sse2FillTable(AllVariants{});
constexpr auto kSse2Mask = Sse2MaskTable(AllVariants{});
constexpr auto kSse2Gate = Sse2GateTable(AllVariants{});
constexpr auto kSse2Blur = Sse2BlurTable(AllVariants{});
#endif

constexpr auto kPortableKernels = PortableTable(std::make_integer_sequence<int, kPixelVariantCount>{});
constexpr auto kPortableFill = PortableFillTable(std::make_integer_sequence<int, kPixelVariantCount>{});
constexpr auto kPortableMask = PortableMaskTable(std::make_integer_sequence<int, kPixelVariantCount>{});
constexpr auto kPortableGate = PortableGateTable(std::make_integer_sequence<int, kPixelVariantCount>{});
constexpr auto kPortableBlur = PortableBlurTable(std::make_integer_sequence<int, kPixelVariantCount>{});

// The kernel of a variant from a path's table.
template <class Table>
auto Pick(const Table& sse2, const Table& portable, BlitPath path, int variant) {
  variant &= kPixelVariantCount - 1;
#if defined(__SSE2__)
  if (path == BlitPath::Sse2) return sse2[variant];
#endif
  return portable[variant];
}

}  // namespace

bool BlitPathAvailable(BlitPath path) {
#if defined(__SSE2__)
  return true;
#else
  return path == BlitPath::Portable;
#endif
}

// Both paths' tables; without SSE2 the portable one stands for both.
#if defined(__SSE2__)
#define BOTH_TABLES(sse2, portable) sse2, portable
#else
#define BOTH_TABLES(sse2, portable) portable, portable
#endif

PixelRowKernel GetPixelRowKernel(BlitPath path, int variant) {
  return Pick(BOTH_TABLES(kSse2Kernels, kPortableKernels), path, variant);
}
FillRowKernel GetFillRowKernel(BlitPath path, int variant) {
  return Pick(BOTH_TABLES(kSse2Fill, kPortableFill), path, variant);
}
MaskRowKernel GetMaskRowKernel(BlitPath path, int variant) {
  return Pick(BOTH_TABLES(kSse2Mask, kPortableMask), path, variant);
}
MaskRowKernel GetGateRowKernel(BlitPath path, int variant) {
  return Pick(BOTH_TABLES(kSse2Gate, kPortableGate), path, variant);
}
PixelRowKernel GetBlurRowKernel(BlitPath path, int variant) {
  return Pick(BOTH_TABLES(kSse2Blur, kPortableBlur), path, variant);
}
