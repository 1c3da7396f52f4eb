// Extended modes 2, 34 and 35: the source drawn one to one while a mask
// picture decides per pixel how much of it shows (2 and 35, the mask laid
// over the source or placed by an offset) or whether it shows (34).
#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "graphics/graphics_state.h"

namespace {

enum class MaskKind { Weighted, Gate, Offset };

int DrawMasked(MaskKind kind, int32_t dst, const GfxRect* dstRect, const GfxRect* clip, int32_t src,
               const GfxRect* srcRect, const GfxRect* srcBounds, int32_t p0, const int32_t* params,
               const int32_t* toneOffsets, uint32_t colourKey) {
  if (!dstRect || !srcRect) return 0;
  const int32_t* p = FrameParams(params);
  FrameWalk walk;
  if (!FrameCutWalk(*dstRect, *srcRect, srcBounds, clip, &walk)) return 1;
  SurfRecord* ss = FrameSurface(src);
  SurfRecord* ds = FrameSurface(dst);
  SurfRecord* ms = GetSurf(p0);  // from the slot: checked and logged
  if (!ss || !ds || !ms) return 0;
  if (!FrameKeepToSurfaces(*ss, *ds, &walk)) return 1;
  // The mask pixel of source pixel (x, y) is (x + ox, y + oy). A pixel
  // whose mask position lies outside the mask is left as it is: the walk
  // keeps to the mask.
  int64_t ox = 0, oy = 0;
  if (kind == MaskKind::Offset) {
    ox = static_cast<int64_t>(p[4]) - srcRect->left;
    oy = static_cast<int64_t>(p[5]) - srcRect->top;
  }
  if (!ClipBlitRectPair(walk.dst, walk.src, BlitRect64{-ox, -oy, ms->width - ox, ms->height - oy})) return 1;
  uint8_t* sp = DXGLlockSurfRecord(ss, 1);
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  uint8_t* mp = DXGLlockSurfRecord(ms, 1);
  if (!sp || !dp || !mp) return 0;
  const PixelStage stage = FrameStage(toneOffsets, colourKey);
  const MaskStage mask = MakeMaskStage(p, p[4], p[5], p[6]);
  const BlitPath path = FramePath(ds, ss, ms);
  const MaskRowKernel kernel =
      kind == MaskKind::Gate ? GetGateRowKernel(path, stage.variant) : GetMaskRowKernel(path, stage.variant);
  const int32_t n = static_cast<int32_t>(walk.dst.right - walk.dst.left);
  for (int64_t y = 0; y < walk.dst.bottom - walk.dst.top; ++y) {
    const int64_t sy = walk.src.top + y;
    kernel(FramePixel(dp, ds->pitch, walk.dst.left, walk.dst.top + y), FramePixel(sp, ss->pitch, walk.src.left, sy),
           FramePixel(mp, ms->pitch, walk.src.left + ox, sy + oy), n, stage, mask);
  }
  return 1;
}

}  // namespace

int BlitMask(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t*, int32_t src,
             const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t*, int32_t p0, int32_t, int32_t,
             int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  return DrawMasked(MaskKind::Weighted, dst, dstRect, clip, src, srcRect, srcBounds, p0, params, toneOffsets,
                    colourKey);
}

int BlitMaskThreshold(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t*, int32_t src,
                      const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t*, int32_t p0, int32_t, int32_t,
                      int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  return DrawMasked(MaskKind::Gate, dst, dstRect, clip, src, srcRect, srcBounds, p0, params, toneOffsets, colourKey);
}

int BlitMaskOffset(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t*, int32_t src,
                   const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t*, int32_t p0, int32_t, int32_t,
                   int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  return DrawMasked(MaskKind::Offset, dst, dstRect, clip, src, srcRect, srcBounds, p0, params, toneOffsets,
                    colourKey);
}
