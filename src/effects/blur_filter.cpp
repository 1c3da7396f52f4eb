// The blur filter: a summed-area table of uint32 sums, and box averages
// from it through a table of reciprocals, so that every box costs the same
// whatever its size.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "effects/filters.h"
#include "effects/surface_pixels.h"

namespace {

constexpr int32_t kBlurBuildTable = 1;
constexpr int32_t kBlurBox = 2;
constexpr int32_t kBlurMasked = 3;
constexpr int kReciprocalShift = 24;

// Entry (h, w) at (h - 1) x 1023 + (w - 1); empty until the first entry is set.
uint32_t ReciprocalTable[kBlurMaxSide * kBlurMaxSide];

const uint32_t* Reciprocals() {
  if (ReciprocalTable[0] == 0) BuildBlurReciprocalTable();
  return ReciprocalTable;
}

// Four uint32 sums of a cell, from its 16 bytes.
inline __m128i LoadCell(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The four sums of a box times its reciprocal, >> 24, as one pixel.
inline uint32_t Average(__m128i sum, uint32_t reciprocal) {
  const __m128i r = _mm_set1_epi32(static_cast<int>(reciprocal));
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(sum, r), kReciprocalShift);
  const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(sum, 32), r), kReciprocalShift);
  // Each product is at most 255 x 2^24, so each average fits a byte.
  const __m128i lanes = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  const __m128i words = _mm_packs_epi32(lanes, lanes);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// The box sum of columns [x0, x1) between table rows top and bottom.
inline __m128i BoxSum(const uint8_t* top, const uint8_t* bottom, int64_t x0, int64_t x1) {
  const __m128i a = _mm_sub_epi32(LoadCell(bottom + 16 * x1), LoadCell(bottom + 16 * x0));
  const __m128i b = _mm_sub_epi32(LoadCell(top + 16 * x1), LoadCell(top + 16 * x0));
  return _mm_sub_epi32(a, b);
}

inline void StorePixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

void BuildTable(const SurfacePixels& table, const SurfacePixels& picture) {
  const int64_t w = picture.Width(), h = picture.Height();
  std::memset(table.Row(0), 0, static_cast<size_t>(16 * (w + 1)));
  const __m128i zero = _mm_setzero_si128();
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* in = picture.Row(y);
    const uint8_t* above = table.Row(y);
    uint8_t* out = table.Row(y + 1);
    std::memset(out, 0, 16);
    __m128i run = zero;  // the row's sums so far
    for (int64_t x = 0; x < w; ++x) {
      int bytes;
      std::memcpy(&bytes, in + 4 * x, 4);
      const __m128i px = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
      run = _mm_add_epi32(run, px);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * (x + 1)), _mm_add_epi32(LoadCell(above + 16 * (x + 1)), run));
    }
  }
}

// One output row of a fixed box: edges clipped pixel by pixel, the middle
// run with one reciprocal and no tests.
void BoxRow(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int64_t w, int64_t rx, int64_t rows,
            const uint32_t* reciprocals) {
  const uint32_t* byWidth = reciprocals + (rows - 1) * kBlurMaxSide - 1;  // byWidth[w] = entry (rows, w)
  const int64_t middleStart = std::min(rx, w);
  const int64_t middleEnd = std::max(middleStart, w - rx);
  auto clipped = [&](int64_t x) {
    const int64_t x0 = std::max<int64_t>(0, x - rx), x1 = std::min(w, x + rx + 1);
    StorePixel(out + 4 * x, Average(BoxSum(top, bottom, x0, x1), byWidth[x1 - x0]));
  };
  for (int64_t x = 0; x < middleStart; ++x) clipped(x);
  const uint32_t full = middleEnd > middleStart ? byWidth[2 * rx + 1] : 0;
  for (int64_t x = middleStart; x < middleEnd; ++x)
    StorePixel(out + 4 * x, Average(BoxSum(top, bottom, x - rx, x + rx + 1), full));
  for (int64_t x = middleEnd; x < w; ++x) clipped(x);
}

}  // namespace

void BuildBlurReciprocalTable() {
  for (int32_t h = 1; h <= kBlurMaxSide; ++h)
    for (int32_t w = 1; w <= kBlurMaxSide; ++w)
      ReciprocalTable[(h - 1) * kBlurMaxSide + (w - 1)] = (uint32_t{1} << kReciprocalShift) / static_cast<uint32_t>(h * w);
}

uint32_t BlurReciprocal(int32_t h, int32_t w) {
  if (h < 1 || w < 1 || h > kBlurMaxSide || w > kBlurMaxSide) return 0;
  return Reciprocals()[(h - 1) * kBlurMaxSide + (w - 1)];
}

int64_t BlurMaskRadius(const int32_t* p, int32_t m) {
  const int64_t c = p[3], rIn = std::max(0, p[4]), rOut = std::max(0, p[5]);
  const int64_t bandBelow = p[6], rampBelow = p[7], bandAbove = p[8], rampAbove = p[9];
  // Each ramp is divided by only where its case holds, so never by 0; the
  // products stay within 2^62.
  if (m < c - bandBelow - rampBelow) return rOut;
  if (m < c - bandBelow) return rIn + (rOut - rIn) * (c - bandBelow - m) / rampBelow;
  if (m < c + bandAbove) return rIn;
  if (m < c + bandAbove + rampAbove) return rIn + (m - c - bandAbove) * (rOut - rIn) / rampAbove;
  return rOut;
}

int ApplyBlur(int32_t kind, int32_t dst, int32_t src, const int32_t* params) {
  if (kind != kBlurBuildTable && kind != kBlurBox && kind != kBlurMasked) return 1;
  if (dst == src) return 0;
  SurfacePixels to(dst);
  SurfacePixels from(src);
  if (!to || !from) return 0;
  if (kind == kBlurBuildTable) {
    if (to.Width() != 4 * (static_cast<int64_t>(from.Width()) + 1) || to.Height() != static_cast<int64_t>(from.Height()) + 1)
      return 0;
    BuildTable(to, from);
    return 1;
  }
  if (!params) return 0;
  const int64_t w = to.Width(), h = to.Height();
  if (from.Width() != 4 * (w + 1) || from.Height() != h + 1) return 0;
  // The reciprocals reach boxes of 1023 a side.
  if (w > kBlurMaxSide || h > kBlurMaxSide) return 0;
  const uint32_t* reciprocals = Reciprocals();
  if (kind == kBlurBox) {
    const int64_t rx = std::max(0, params[0]), ry = std::max(0, params[1]);
    // Rows 2 ry + 1 apart share a table row (the bottom of one is the top
    // of the next): taken in that order, each table row is read from the
    // cache the second time, whatever the radius.
    const int64_t stride = std::min(h, 2 * ry + 1);
    for (int64_t first = 0; first < stride; ++first)
      for (int64_t y = first; y < h; y += stride) {
        const int64_t y0 = std::max<int64_t>(0, y - ry), y1 = std::min(h, y + ry + 1);
        BoxRow(to.Row(y), from.Row(y0), from.Row(y1), w, rx, y1 - y0, reciprocals);
      }
    return 1;
  }
  const int32_t maskId = params[0];
  if (maskId == dst) return 0;
  SurfacePixels mask(maskId);
  if (!mask) return 0;
  const int64_t ox = params[1], oy = params[2];
  const int64_t outer = std::max(0, params[5]);
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* out = to.Row(y);
    const int64_t my = y + oy;
    const bool maskRow = my >= 0 && my < mask.Height();
    for (int64_t x = 0; x < w; ++x) {
      const int64_t mx = x + ox;
      const int64_t r =
          maskRow && mx >= 0 && mx < mask.Width() ? BlurMaskRadius(params, mask.Row(my)[4 * mx]) : outer;
      const int64_t x0 = std::max<int64_t>(0, x - r), x1 = std::min(w, x + r + 1);
      const int64_t y0 = std::max<int64_t>(0, y - r), y1 = std::min(h, y + r + 1);
      const uint32_t reciprocal = reciprocals[(y1 - y0 - 1) * kBlurMaxSide + (x1 - x0 - 1)];
      StorePixel(out + 4 * x, Average(BoxSum(from.Row(y0), from.Row(y1), x0, x1), reciprocal));
    }
  }
  return 1;
}
