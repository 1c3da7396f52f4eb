// Extended mode 29: an integer drawn with glyphs cut from the Chr's own
// picture, a strip of equal cells (digits 0 to 9, then minus and plus) whose
// first cell is the Chr's source rectangle.
#include <algorithm>

#include "base/arith.h"
#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"

namespace {

constexpr int32_t kGlyphsMax = 20;
constexpr int32_t kMinusGlyph = 10;
constexpr int32_t kPlusGlyph = 11;

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
bool FitsInt32(const BlitRect64& r) { return FitsInt32(r.left) && FitsInt32(r.top) && FitsInt32(r.right) && FitsInt32(r.bottom); }
GfxRect ToGfxRect(const BlitRect64& r) {
  return {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
          static_cast<int32_t>(r.bottom)};
}
// trunc(v x s) in single precision, as the placement of a Chr takes it.
int64_t ScaledTrunc(int64_t v, float s) { return FloatToInt32(static_cast<float>(v) * s); }

// The glyphs from the right end leftwards; returns how many are kept.
int32_t GlyphList(const int32_t* p, int32_t* list) {
  const int32_t count = std::min(p[0], kGlyphsMax);
  const int32_t signMode = p[1], signPlace = p[2], padding = p[4];
  int64_t v = p[6];  // in 64 bits: -INT_MIN is 2147483648
  int32_t sign = 0;
  if (v < 0) {
    if (signMode != -1) sign = kMinusGlyph;
    v = -v;
  } else if ((signMode == 1 && v != 0) || signMode == 2) {
    sign = kPlusGlyph;
  }
  int32_t n = 0;
  // Room for the extras, ten digits, the sign and the padding (at most 20).
  auto push = [&](int32_t g) { list[n++] = g; };
  auto pad = [&](int32_t until) {
    if (padding >= 0)
      while (n < until) push(padding);
  };
  if (p[10] >= 0) push(p[10]);
  if (p[9] >= 0) push(p[9]);
  do {
    push(static_cast<int32_t>(v % 10));
    v /= 10;
  } while (v > 0);
  if (p[8] >= 0) push(p[8]);
  if (sign && signPlace == 0) {
    push(sign);
    pad(count);
  } else if (sign && signPlace == 1) {
    pad(count - 1);
    push(sign);
  } else {
    pad(count);
  }
  if (p[7] >= 0) push(p[7]);
  return std::min(n, count);
}

}  // namespace

int BlitNumber(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t* inverseWeights, int32_t src,
               const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t* weights, int32_t p0, int32_t, int32_t,
               int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  const ChrRecord* chr = Graphics.CurrentDrawChr;
  if (!chr) return 0;
  if (!dstRect || !srcRect) return 0;
  const int32_t* p = FrameParams(params);
  if (p[0] <= 0) return 1;
  int32_t list[4 + 10 + 1 + kGlyphsMax];
  const int32_t n = GlyphList(p, list);
  const int32_t advance = p[5];
  float f = p[3] == -1 ? 0.0f
            : p[3] == 1 ? -(static_cast<float>(n - 1) * static_cast<float>(advance) * 0.5f)
                        : static_cast<float>(1 - n) * static_cast<float>(advance);
  const bool plain = chr->scaleX == 1.0f && chr->scaleY == 1.0f;
  const float scale = chr->scaleX;
  const int64_t x = chr->x, sx = chr->sourceX, sw = chr->sourceWidth;
  // Each glyph is the Chr drawn with another cell and its anchor moved by
  // the glyph's offset; the placement is worked here, the record is left.
  for (int32_t i = n - 1; i >= 0; --i, f += static_cast<float>(advance)) {
    const double offset = f;
    if (!(offset > -2147483649.0 && offset < 2147483648.0)) continue;
    const int64_t cell = sx + static_cast<int64_t>(list[i]) * sw;
    const int64_t anchor = static_cast<int64_t>(chr->anchorX) - FloatToInt32(f);
    BlitRect64 s{cell, srcRect->top, cell + sw, srcRect->bottom};
    BlitRect64 d{0, dstRect->top, 0, dstRect->bottom};
    if (plain) {
      d.left = x - anchor;
      d.right = d.left + sw;
    } else if (scale >= 0.0f) {
      d.left = x - ScaledTrunc(anchor, scale);
      d.right = d.left + ScaledTrunc(sw, scale);
    } else {
      s.left = cell + sw - 1;
      s.right = cell - 1;
      d.left = x - 1 + ScaledTrunc(sw - anchor, scale);
      d.right = d.left - ScaledTrunc(sw, scale);
    }
    if (!FitsInt32(cell) || !FitsInt32(anchor) || !FitsInt32(s) || !FitsInt32(d)) continue;
    const GfxRect gs = ToGfxRect(s), gd = ToGfxRect(d);
    const BlitRoutine routine = plain ? BlitUnscaled : BlitScaled;
    routine(dst, &gd, clip, inverseWeights, src, &gs, srcBounds, weights, p0, 0, 0, params, toneOffsets, 0,
            colourKey);
  }
  return 1;
}
