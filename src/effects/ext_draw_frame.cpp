/*
 * Does the set-up and clipping that the extended draw routines have in common. The free functions
 * find surfaces, cut rectangles in 64 bits and choose the stage and kernel path from the current
 * Chr and the surfaces involved. FrameLines builds on them for line-by-line drawing: Begin must
 * return 2 before Draw may be called, since only then are the pointers, stage and kernel set.
 */
#include "effects/ext_draw_frame.h"

#include <algorithm>

#include "effects/effects_view.h"
#include "graphics/graphics_state.h"

namespace {

// One fewer than a slot's parameters, because P0 travels as its own argument: 18 zeros for P1 to
// P18.
const int32_t kNoParams[kExtDrawParamCount - 1] = {};

}  // namespace

const int32_t* FrameParams(const int32_t* params) { return params ? params : kNoParams; }

SurfRecord* FrameSurface(int32_t id) { return id >= 0 && id < kSurfaceCount ? Graphics.SurfTable[id] : nullptr; }

BlitRect64 FrameBounds(const SurfRecord& s) { return {0, 0, s.width, s.height}; }

bool FrameClip(const GfxRect* clip, const SurfRecord& ds, BlitRect64* out) {
  *out = clip ? ToBlitRect64(*clip) : FrameBounds(ds);
  // The pair clipper moves a second rectangle along; here a throwaway copy plays that part and
  // only *out matters.
  BlitRect64 partner = *out;
  return ClipBlitRectPair(partner, *out, FrameBounds(ds));
}

BlitRect64 FrameArea(const GfxRect& dstRect, const GfxRect& srcRect) {
  const int64_t w = static_cast<int64_t>(srcRect.right) - srcRect.left;
  const int64_t h = static_cast<int64_t>(srcRect.bottom) - srcRect.top;
  return {dstRect.left, dstRect.top, dstRect.left + w, dstRect.top + h};
}

bool FrameCutWalk(const GfxRect& dstRect, const GfxRect& srcRect, const GfxRect* srcBounds, const GfxRect* clip,
                  FrameWalk* walk) {
  walk->dst = FrameArea(dstRect, srcRect);
  walk->src = ToBlitRect64(srcRect);
  if (srcBounds && !ClipBlitRectPair(walk->dst, walk->src, ToBlitRect64(*srcBounds))) return false;
  if (clip && !ClipBlitRectPair(walk->src, walk->dst, ToBlitRect64(*clip))) return false;
  // Without bounds and clip no cut has run, so an empty source rectangle is caught only here.
  return !BlitRect64Empty(walk->src) && !BlitRect64Empty(walk->dst);
}

bool FrameKeepToSurfaces(const SurfRecord& ss, const SurfRecord& ds, FrameWalk* walk) {
  return ClipBlitRectPair(walk->dst, walk->src, FrameBounds(ss)) &&
         ClipBlitRectPair(walk->src, walk->dst, FrameBounds(ds));
}

PixelStage FrameStage(const int32_t* toneOffsets, uint32_t colourKey) {
  return MakePixelStage(Graphics.CurrentDrawChr, toneOffsets, colourKey);
}

BlitPath FramePath(const SurfRecord* ds, const SurfRecord* read1, const SurfRecord* read2) {
  // ds must not be null, or it would match the default null read2.
  return ds == read1 || ds == read2 ? BlitPath::Portable : CurrentBlitPath();
}

int FrameLines::Begin(int32_t dst, const GfxRect& dstRect, const GfxRect* clipArg, int32_t src, const GfxRect& srcRect,
                      const GfxRect* srcBounds, const int32_t* toneOffsets, uint32_t colourKey) {
  SurfRecord* s = FrameSurface(src);
  SurfRecord* d = FrameSurface(dst);
  if (!s || !d) return 0;
  ss = s;
  ds = d;
  // Only stored: neither Begin nor Draw cuts to it.
  bounds = ToBlitRect64(srcBounds ? *srcBounds : srcRect);
  if (!FrameClip(clipArg, *d, &clip)) return 1;
  sl = srcRect.left;
  st = srcRect.top;
  sw = int64_t{srcRect.right} - sl;
  sh = int64_t{srcRect.bottom} - st;
  dl = dstRect.left;
  dt = dstRect.top;
  yFirst = std::max(dt, clip.top);
  yEnd = std::min(dt + sh, clip.bottom);
  // A height of zero or less needs no own test: yEnd is then at most dt, and yFirst at least dt.
  if (sw <= 0 || yFirst >= yEnd) return 1;
  sp = DXGLlockSurfRecord(s, 1);
  dp = DXGLlockSurfRecord(d, 1);
  if (!sp || !dp) return 0;
  stage = FrameStage(toneOffsets, colourKey);
  kernel = GetPixelRowKernel(FramePath(d, s), stage.variant);
  return 2;
}

// y is not checked here; it must lie in yFirst to yEnd - 1.
void FrameLines::Draw(int64_t y, int64_t xs, int64_t sy) const {
  if (sy < 0 || sy >= ss->height) return;
  // Destination columns x0 .. x1 - 1 read source columns sl + (x - xs):
  // inside the clip and the source surface.
  const int64_t x0 = std::max({xs, clip.left, xs - sl});
  // With xs 5, sl 10, sw 100, a source 80 wide and a wide clip, x runs from 5 to 74 and reads
  // source columns 10 to 79.
  const int64_t x1 = std::min({xs + sw, clip.right, xs - sl + ss->width});
  if (x0 >= x1) return;
  kernel(FramePixel(dp, ds->pitch, x0, y), FramePixel(sp, ss->pitch, sl + (x0 - xs), sy), static_cast<int32_t>(x1 - x0),
         stage);
}
