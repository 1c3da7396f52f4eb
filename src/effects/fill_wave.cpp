// Extended modes 0 and 1: a rectangle of one colour, and the source with
// every line moved by two sine waves.
#include <algorithm>

#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "graphics/graphics_state.h"
#include "script/random.h"

int BlitFill(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t*, int32_t, const GfxRect* srcRect,
             const GfxRect*, const int32_t*, int32_t, int32_t, int32_t, int32_t* params, const int32_t* toneOffsets,
             int32_t, uint32_t) {
  if (!dstRect || !srcRect) return 0;
  const int32_t* p = FrameParams(params);
  BlitRect64 area = FrameArea(*dstRect, *srcRect);
  BlitRect64 partner = ToBlitRect64(*srcRect);
  if (clip && !ClipBlitRectPair(partner, area, ToBlitRect64(*clip))) return 1;
  if (BlitRect64Empty(area)) return 1;
  SurfRecord* ds = FrameSurface(dst);
  if (!ds) return 0;
  if (!ClipBlitRectPair(partner, area, FrameBounds(*ds))) return 1;
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  if (!dp) return 0;
  // No key and no alpha source: the fill's kernels ignore those bits.
  const PixelStage st = FrameStage(toneOffsets, kNoColourKey);
  const FillRowKernel kernel = GetFillRowKernel(CurrentBlitPath(), st.variant);
  const uint32_t colour = static_cast<uint32_t>(p[0]);
  const int32_t n = static_cast<int32_t>(area.right - area.left);
  for (int64_t y = area.top; y < area.bottom; ++y) kernel(FramePixel(dp, ds->pitch, area.left, y), n, colour, st);
  return 1;
}

namespace {

// (sin(phase) x amplitude) >> 16: the 32-bit product wraps, the shift floors.
int32_t WaveOffset(uint32_t phase, int32_t amplitude) {
  const uint32_t product = static_cast<uint32_t>(FixedSin(static_cast<int32_t>(phase))) * static_cast<uint32_t>(amplitude);
  return static_cast<int32_t>(product) >> 16;
}

}  // namespace

int BlitWave(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t*, int32_t src,
             const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t*, int32_t, int32_t, int32_t,
             int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!dstRect || !srcRect) return 0;
  const int32_t* p = FrameParams(params);
  const int32_t ampX = p[0], stepX = p[2], ampY = p[3], stepY = p[5];
  FrameLines lines;
  const int ready = lines.Begin(dst, *dstRect, clip, src, *srcRect, srcBounds, toneOffsets, colourKey);
  if (ready < 2) return ready;
  // The phases move on every line, also on those above the clip, so a
  // clipped top keeps the wave where it was on the visible lines.
  const uint32_t above = static_cast<uint32_t>(lines.yFirst - lines.dt);
  uint32_t phaseX = static_cast<uint32_t>(p[1]) + static_cast<uint32_t>(stepX) * above;
  uint32_t phaseY = static_cast<uint32_t>(p[4]) + static_cast<uint32_t>(stepY) * above;
  for (int64_t y = lines.yFirst; y < lines.yEnd; ++y, phaseX += static_cast<uint32_t>(stepX), phaseY += static_cast<uint32_t>(stepY)) {
    const int64_t hx = WaveOffset(phaseX, ampX);
    const int64_t v = WaveOffset(phaseY, ampY);
    // The source line, held inside the bounds; one outside the surface
    // (bounds past it) is not drawn.
    lines.Draw(y, lines.dl + hx,
               std::max(lines.bounds.top, std::min((y - lines.dt) + lines.st - v, lines.bounds.bottom - 1)));
  }
  return 1;
}
