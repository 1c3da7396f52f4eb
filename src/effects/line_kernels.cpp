/*
 * Mixes one flat colour into a row of 32-bit pixels, each weighted by its own coverage byte.
 * MakeLineStage works out the values a whole line shares and notes whether they fit 16-bit lanes;
 * GetLineMixKernel picks the row function from that and the path. The scalar one computes in 64
 * bits, while the SSE2 one relies on the range check and hands its last pixels to the scalar one.
 * A line may mix pixels from both, so a change to one formula belongs in the other too.
 */
#include "effects/line_kernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int64_t Clamp255(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Portable: the formulas as written, in 64 bits, one pixel at a time.
uint32_t MixOne(uint32_t d, int32_t k, const LineStage& st) {
  // With F = 255 and k = 255 this is (255 + 1) >> 1 = 128, and multiplying by 128 then shifting by
  // 7 gives the colour back exactly.
  const int16_t ws = static_cast<int16_t>(((k * st.f) / 255 + 1) >> 1);
  const int16_t wd = static_cast<int16_t>((256 - (static_cast<int64_t>(255) - st.inverse) * k / 255) >> 1);
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const int64_t colour = (st.colour >> (8 * c)) & 0xFF;
    const int64_t dest = (d >> (8 * c)) & 0xFF;
    const int64_t tone = static_cast<int64_t>(st.offsets[c]) * k / 255;
    const int64_t v = ((colour * ws) >> 7) + ((dest * wd) >> 7) + tone;
    out |= static_cast<uint32_t>(Clamp255(v)) << (8 * c);
  }
  return out;
}

void PortableLineMix(uint32_t* dst, const uint8_t* k, int32_t n, const LineStage& st) {
  for (int32_t i = 0; i < n; ++i)
    if (k[i] != 0) dst[i] = MixOne(dst[i], k[i], st);
}

#if defined(__SSE2__)

// floor(x / 255) for 0 <= x <= 65534 in unsigned 16-bit lanes.
inline __m128i Div255(__m128i x) {
  // The largest product is 255 x 255 = 65025: 65025 + 1 + 254 = 65280, and the shift gives 255
  // with no carry out of the lane.
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

struct LineLanes {
  __m128i colour;   // the colour's four bytes, twice
  __m128i absF;     // |F|
  __m128i invRest;  // 255 - inv
  __m128i offsets;  // the four offsets, twice
  bool negative;    // F < 0
};

// Two pixels: d16 their bytes and k their coverages, each in its pixel's
// four lanes.
inline __m128i MixTwo(__m128i d16, __m128i k, const LineLanes& l) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i q = Div255(_mm_mullo_epi16(k, l.absF));
  // The scalar division truncates toward zero, so a negative F divides its magnitude and
  // subtracts: k = 255 and F = -255 give (1 - 255) >> 1 = -127.
  const __m128i ws = l.negative ? _mm_srai_epi16(_mm_sub_epi16(one, q), 1) : _mm_srli_epi16(_mm_add_epi16(q, one), 1);
  const __m128i wd = _mm_srli_epi16(_mm_sub_epi16(_mm_set1_epi16(256), Div255(_mm_mullo_epi16(k, l.invRest))), 1);
  const __m128i tone = Div255(_mm_mullo_epi16(k, l.offsets));
  const __m128i src = _mm_srai_epi16(_mm_mullo_epi16(l.colour, ws), 7);
  const __m128i dst = _mm_srli_epi16(_mm_mullo_epi16(d16, wd), 7);
  return _mm_add_epi16(_mm_add_epi16(src, dst), tone);
}

void Sse2LineMix(uint32_t* dst, const uint8_t* k, int32_t n, const LineStage& st) {
  const __m128i zero = _mm_setzero_si128();
  LineLanes l;
  l.colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(st.colour)), zero);
  l.negative = st.f < 0;
  l.absF = _mm_set1_epi16(static_cast<int16_t>(st.f < 0 ? -st.f : st.f));
  l.invRest = _mm_set1_epi16(static_cast<int16_t>(255 - st.inverse));
  int16_t o[4];
  for (int c = 0; c < 4; ++c) o[c] = static_cast<int16_t>(st.offsets[c]);
  l.offsets = _mm_setr_epi16(o[0], o[1], o[2], o[3], o[0], o[1], o[2], o[3]);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t k4;
    std::memcpy(&k4, k + i, 4);
    if (k4 == 0) continue;  // no coverage leaves the pixels
    // Coverages k0 to k3 become k0 k0 k1 k1 k2 k2 k3 k3 here; the 32-bit unpacks below then give
    // each pixel four equal lanes.
    const __m128i kk = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(k4)), zero),
                                          _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(k4)), zero));
    const __m128i klo = _mm_unpacklo_epi32(kk, kk), khi = _mm_unpackhi_epi32(kk, kk);
    __m128i* p = reinterpret_cast<__m128i*>(dst + i);
    const __m128i d4 = _mm_loadu_si128(p);
    const __m128i lo = MixTwo(_mm_unpacklo_epi8(d4, zero), klo, l);
    const __m128i hi = MixTwo(_mm_unpackhi_epi8(d4, zero), khi, l);
    // The sums lie between -254 and 765, so the saturating pack does the clamp to 0..255.
    _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
  }
  PortableLineMix(dst + i, k + i, n - i, st);
}

#endif

}  // namespace

LineStage MakeLineStage(uint32_t colour, int32_t alpha, int32_t tone, int32_t blendMode, int32_t inverse,
                        const int32_t* toneOffsets) {
  LineStage st{};
  st.colour = colour;
  const int64_t base = blendMode == 0 ? 255 : blendMode == 3 ? -255 : alpha;
  st.f = static_cast<int64_t>(tone) * base / 255;  // below 2^55 for any values a Chr holds
  st.inverse = inverse;
  // MixTwo's lanes and the int16 casts in Sse2LineMix rest on these bounds; one value outside them
  // sends the whole line to the scalar kernel.
  bool small = st.f >= -255 && st.f <= 255 && inverse >= 0 && inverse <= 255;
  for (int c = 0; c < 4; ++c) {
    st.offsets[c] = toneOffsets ? toneOffsets[c] : 0;
    small = small && st.offsets[c] >= 0 && st.offsets[c] <= 255;
  }
  st.lanes16 = small;
  return st;
}

LineMixKernel GetLineMixKernel(BlitPath path, const LineStage& stage) {
#if defined(__SSE2__)
  if (path == BlitPath::Sse2 && stage.lanes16) return Sse2LineMix;
#else
  (void)path;
  (void)stage;
#endif
  return PortableLineMix;
}
