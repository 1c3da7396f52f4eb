// Extended mode 17: the half-size reduction that smooths double-size text.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/effects_view.h"
#include "graphics/blit.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "text/text_draw.h"

namespace {

using Rect64 = BlitRect64;
inline bool ClipPair(Rect64& partner, Rect64& rect, const Rect64& b) { return ClipBlitRectPair(partner, rect, b); }

int64_t FloorDiv2(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
int64_t CeilDiv2(int64_t v) { return -FloorDiv2(-v); }

SurfRecord* SurfAt(int32_t id) { return id >= 0 && id < kSurfaceCount ? Graphics.SurfTable[id] : nullptr; }

// Four output pixels at a time, as the loop below makes each: a key pixel
// counts as the destination pixel it covers (so a block of four keys leaves
// it as it was), and the sum of four bytes over four never passes 255.
// Returns the pixels done; the loop does the rest.
int64_t HalveRow(const uint32_t* row0, const uint32_t* row1, uint32_t* out, int64_t w, uint32_t key) {
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i keys = _mm_set1_epi32(static_cast<int32_t>(key));
  const __m128i zero = _mm_setzero_si128();
  int64_t x = 0;
  for (; x + 4 <= w; x += 4) {
    auto load = [&](const uint32_t* p) {
      return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), alpha);
    };
    const __m128i va = load(row0 + 2 * x), vb = load(row0 + 2 * x + 4);
    const __m128i vc = load(row1 + 2 * x), ve = load(row1 + 2 * x + 4);
    const __m128i ka = _mm_cmpeq_epi32(va, keys), kb = _mm_cmpeq_epi32(vb, keys);
    const __m128i kc = _mm_cmpeq_epi32(vc, keys), ke = _mm_cmpeq_epi32(ve, keys);
    // Sixteen key pixels (the empty parts of a text picture) leave the four
    // as they are.
    if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(ka, kb), _mm_and_si128(kc, ke))) == 0xFFFF) continue;
    const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i ownLo = _mm_unpacklo_epi32(own, own), ownHi = _mm_unpackhi_epi32(own, own);
    auto take = [](__m128i v, __m128i isKey, __m128i ownPair) {
      return _mm_or_si128(_mm_and_si128(isKey, ownPair), _mm_andnot_si128(isKey, v));
    };
    const __m128i a = take(va, ka, ownLo), b = take(vb, kb, ownHi);
    const __m128i c = take(vc, kc, ownLo), e = take(ve, ke, ownHi);
    // Columns summed per pixel in 16 bits: pixels 0 and 1, 2 and 3, ...
    const __m128i v01 = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i v23 = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(c, zero));
    const __m128i v45 = _mm_add_epi16(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(e, zero));
    const __m128i v67 = _mm_add_epi16(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(e, zero));
    // Then the two columns of each block.
    const __m128i s01 = _mm_add_epi16(_mm_unpacklo_epi64(v01, v23), _mm_unpackhi_epi64(v01, v23));
    const __m128i s23 = _mm_add_epi16(_mm_unpacklo_epi64(v45, v67), _mm_unpackhi_epi64(v45, v67));
    const __m128i r = _mm_packus_epi16(_mm_srli_epi16(s01, 2), _mm_srli_epi16(s23, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
  }
  return x;
#else
  (void)row0, (void)row1, (void)out, (void)w, (void)key;
  return 0;
#endif
}

}  // namespace

int BlitHalfSize(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t* inverseWeights,
                 int32_t src, const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t* weights, int32_t p0,
                 int32_t, int32_t, int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!dstRect || !srcRect) return 0;
  const int64_t sl = srcRect->left, st = srcRect->top;
  const int64_t hw = (static_cast<int64_t>(srcRect->right) - sl) / 2;
  const int64_t hh = (static_cast<int64_t>(srcRect->bottom) - st) / 2;
  Rect64 d{dstRect->left, dstRect->top, dstRect->left + hw, dstRect->top + hh};

  if (TextDraw.SmoothTextOff) {
    // Single-size text sits in the top-left quarter: drawn as a plain sprite.
    if (d.right > INT32_MAX || d.bottom > INT32_MAX || sl + hw > INT32_MAX || st + hh > INT32_MAX) return 1;
    const GfxRect quarterDst{dstRect->left, dstRect->top, static_cast<int32_t>(d.right), static_cast<int32_t>(d.bottom)};
    const GfxRect quarterSrc{srcRect->left, srcRect->top, static_cast<int32_t>(sl + hw), static_cast<int32_t>(st + hh)};
    return BlitUnscaled(dst, &quarterDst, clip, inverseWeights, src, &quarterSrc, srcBounds, weights, p0, 0, 0, params,
                        toneOffsets, 0, colourKey);
  }

  SurfRecord* ss = SurfAt(src);
  SurfRecord* ds = SurfAt(dst);
  if (!ss || !ds) return 0;
  // The half-scale rectangle counts blocks of 2 x 2 source pixels from the
  // source's top-left; a block is drawn only when all of it lies in the
  // source, so the last column or row of an odd size is not used.
  Rect64 half{0, 0, hw, hh};
  const Rect64 blocks{CeilDiv2(-sl), CeilDiv2(-st), FloorDiv2(ss->width - sl), FloorDiv2(ss->height - st)};
  if (!ClipPair(d, half, blocks)) return 1;
  if (clip && !ClipPair(half, d, Rect64{clip->left, clip->top, clip->right, clip->bottom})) return 1;
  if (!ClipPair(half, d, Rect64{0, 0, ds->width, ds->height})) return 1;
  uint8_t* sp = DXGLlockSurfRecord(ss, 1);
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  if (!sp || !dp) return 0;

  const int64_t w = d.right - d.left;
  for (int64_t y = 0; y < d.bottom - d.top; ++y) {
    const int64_t sy = st + 2 * (half.top + y);
    const uint32_t* row0 = reinterpret_cast<const uint32_t*>(sp + sy * ss->pitch) + sl + 2 * half.left;
    const uint32_t* row1 = reinterpret_cast<const uint32_t*>(sp + (sy + 1) * ss->pitch) + sl + 2 * half.left;
    uint32_t* out = reinterpret_cast<uint32_t*>(dp + (d.top + y) * ds->pitch) + d.left;
    const int64_t done = HalveRow(row0, row1, out, w, colourKey);
    for (int64_t x = done; x < w; ++x) {
      const uint32_t block[4] = {row0[2 * x] | 0xFF000000u, row0[2 * x + 1] | 0xFF000000u,
                                 row1[2 * x] | 0xFF000000u, row1[2 * x + 1] | 0xFF000000u};
      uint32_t b = 0, g = 0, r = 0, a = 0;
      int c = 0;
      for (uint32_t p : block) {
        if (p == colourKey) continue;
        b += p & 0xFF, g += (p >> 8) & 0xFF, r += (p >> 16) & 0xFF, a += p >> 24;
        ++c;
      }
      if (c == 0) continue;
      const uint32_t own = out[x];
      const uint32_t n = static_cast<uint32_t>(4 - c);
      b += n * (own & 0xFF), g += n * ((own >> 8) & 0xFF), r += n * ((own >> 16) & 0xFF), a += n * (own >> 24);
      out[x] = std::min(b >> 2, 255u) | std::min(g >> 2, 255u) << 8 | std::min(r >> 2, 255u) << 16 |
               std::min(a >> 2, 255u) << 24;
    }
  }
  return 1;
}
