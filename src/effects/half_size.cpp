// Extended mode 17: the half-size reduction that smooths double-size text.
#include <algorithm>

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
    for (int64_t x = 0; x < w; ++x) {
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
