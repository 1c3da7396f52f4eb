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

struct Sse2Consts {
  __m128i key;
  __m128i toneWeight;  // tw, tw, tw, 128 per pixel
  __m128i offsets;     // b, g, r, a per pixel
  __m128i alphaPlus1;  // A + 1 in every lane
  __m128i fixedW, fixedDw;
};

inline Sse2Consts MakeConsts(const PixelStage& st) {
  Sse2Consts c;
  c.key = _mm_set1_epi32(static_cast<int32_t>(st.key));
  const int16_t tw = static_cast<int16_t>(st.toneWeight);
  c.toneWeight = _mm_setr_epi16(tw, tw, tw, 128, tw, tw, tw, 128);
  c.offsets = _mm_setr_epi16(st.offsets[0], st.offsets[1], st.offsets[2], st.offsets[3], st.offsets[0],
                             st.offsets[1], st.offsets[2], st.offsets[3]);
  c.alphaPlus1 = _mm_set1_epi16(static_cast<int16_t>(st.alpha + 1));
  c.fixedW = _mm_set1_epi16(static_cast<int16_t>((st.alpha + 1) >> 1));
  c.fixedDw = _mm_set1_epi16(static_cast<int16_t>((256 - st.alpha) >> 1));
  return c;
}

template <bool Tone>
inline __m128i ToneHalf(__m128i s, const Sse2Consts& c) {
  if (!Tone) return s;
  __m128i t = _mm_srli_epi16(_mm_mullo_epi16(s, c.toneWeight), 7);
  // Saturating add, then the clamp to 0..255 the formula asks for.
  t = _mm_adds_epi16(t, c.offsets);
  t = _mm_max_epi16(t, _mm_setzero_si128());
  return _mm_min_epi16(t, _mm_set1_epi16(255));
}

template <bool ObjectAlpha, int Mode>
inline __m128i BlendHalf(__m128i d, __m128i s, const Sse2Consts& c) {
  __m128i w, dw;
  if (ObjectAlpha) {
    w = c.fixedW;
    dw = c.fixedDw;
  } else {
    // The alpha lane of each pixel in all four of its lanes.
    __m128i x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    if (Mode != 0) {
      x = _mm_srli_epi16(_mm_subs_epu16(_mm_mullo_epi16(x, c.alphaPlus1), _mm_set1_epi16(1)), 8);
    }
    w = _mm_srli_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), 1);
    dw = _mm_srli_epi16(_mm_sub_epi16(_mm_set1_epi16(256), x), 1);
  }
  const __m128i term = _mm_srli_epi16(_mm_mullo_epi16(s, w), 7);
  if (Mode == 0 || Mode == 1) return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(d, dw), 7), term);
  if (Mode == 2) return _mm_add_epi16(d, term);  // the pack saturates at 255
  return _mm_sub_epi16(d, term);                 // and at 0
}

template <bool Key, bool ObjectAlpha, int Mode, bool Tone>
inline __m128i FourPixels(__m128i d4, __m128i s4, const Sse2Consts& c) {
  const __m128i zero = _mm_setzero_si128();
  __m128i result;
  if (ObjectAlpha && Mode == 0) {
    if (Tone) {
      __m128i lo = ToneHalf<true>(_mm_unpacklo_epi8(s4, zero), c);
      __m128i hi = ToneHalf<true>(_mm_unpackhi_epi8(s4, zero), c);
      result = _mm_packus_epi16(lo, hi);
    } else {
      result = s4;
    }
  } else {
    if (!Tone && !ObjectAlpha) {
      // Whole groups of transparent sources leave the destination; in
      // copy mode whole groups of opaque ones replace it.
      const int alphaZero = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s4, 24), zero));
      if (alphaZero == 0xFFFF) return d4;
      if (Mode == 0) {
        const int alphaFull = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s4, 24), _mm_set1_epi32(255)));
        if (alphaFull == 0xFFFF) {
          if (!Key) return s4;
          const __m128i keep = _mm_cmpeq_epi32(s4, c.key);
          return _mm_or_si128(_mm_and_si128(keep, d4), _mm_andnot_si128(keep, s4));
        }
      }
    }
    __m128i slo = ToneHalf<Tone>(_mm_unpacklo_epi8(s4, zero), c);
    __m128i shi = ToneHalf<Tone>(_mm_unpackhi_epi8(s4, zero), c);
    __m128i rlo = BlendHalf<ObjectAlpha, Mode>(_mm_unpacklo_epi8(d4, zero), slo, c);
    __m128i rhi = BlendHalf<ObjectAlpha, Mode>(_mm_unpackhi_epi8(d4, zero), shi, c);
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
  for (; i + 4 <= n; i += 4) {
    const __m128i s4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), FourPixels<Key, ObjectAlpha, Mode, Tone>(d4, s4, c));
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
