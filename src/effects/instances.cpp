// Extended mode 15: the Chr drawn once per row of an instance table in a
// data block, each copy at its own place and scale, through the basic
// blitters, with the Chr's picture, anchor, key and look. The rows asked for
// are cut to those lying wholly inside the block; the Chr is never written.
#include <algorithm>

#include "base/arith.h"
#include "effects/data_blocks.h"
#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"

namespace {

constexpr int64_t kInstanceRowBytes = 44;

// trunc(v x s) in single precision, as DrawChr sizes a scaled Chr.
int32_t ScaledSize(int32_t v, float s) { return FloatToInt32(static_cast<float>(v) * s); }

}  // namespace

int BlitInstances(int32_t dst, const GfxRect*, const GfxRect* clip, const int32_t* inverseWeights, int32_t src,
                  const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t* weights, int32_t p0, int32_t,
                  int32_t, int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  const ChrRecord* chr = Graphics.CurrentDrawChr;
  if (!chr || !FrameSurface(src)) return 0;
  const int32_t* p = FrameParams(params);
  const DataBlockView rows = ViewDataBlock(p[0]);
  if (rows.Empty() || p[2] <= 0) return 1;
  const int64_t first = std::max<int64_t>(p[1], 0);
  const int64_t end = std::min<int64_t>(static_cast<int64_t>(p[1]) + p[2], rows.size / kInstanceRowBytes);
  for (int64_t i = first; i < end; ++i) {
    const int64_t at = i * kInstanceRowBytes;
    int32_t flags = 0;
    float x = 0, y = 0, sx = 0, sy = 0;
    rows.Read(at, &flags);
    if (flags < 0) continue;
    rows.Read(at + 4, &x);
    rows.Read(at + 8, &y);
    rows.Read(at + 20, &sx);
    rows.Read(at + 24, &sy);
    // The place in 16.16, fractions dropped toward zero.
    const int32_t x16 = FloatToInt32(static_cast<double>(x) * 65536.0);
    const int32_t y16 = FloatToInt32(static_cast<double>(y) * 65536.0);
    GfxRect d;
    if (sx == 1.0f && sy == 1.0f) {
      d.left = WrapSub(x16 / 65536, chr->anchorX);
      d.top = WrapSub(y16 / 65536, chr->anchorY);
      d.right = WrapAdd(d.left, chr->sourceWidth);
      d.bottom = WrapAdd(d.top, chr->sourceHeight);
      BlitUnscaled(dst, &d, clip, inverseWeights, src, srcRect, srcBounds, weights, p0, 0, 0, params, toneOffsets, 0,
                   colourKey);
    } else {
      // The anchor scaled with the copy.
      d.left = FloatToInt32(x16 / 65536.0 - static_cast<double>(static_cast<float>(chr->anchorX) * sx));
      d.top = FloatToInt32(y16 / 65536.0 - static_cast<double>(static_cast<float>(chr->anchorY) * sy));
      d.right = WrapAdd(d.left, ScaledSize(chr->sourceWidth, sx));
      d.bottom = WrapAdd(d.top, ScaledSize(chr->sourceHeight, sy));
      BlitScaled(dst, &d, clip, inverseWeights, src, srcRect, srcBounds, weights, p0, 0, 0, params, toneOffsets, 0,
                 colourKey);
    }
  }
  return 1;
}
