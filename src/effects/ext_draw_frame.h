// The frame the extended draw routines share, built on the graphics core's
// pixel stage (graphics/blit.h). Every routine:
// - takes the fifteen BlitRoutine arguments (P0 by value, P1 to P18 through
//   `params`; null reads as all zeros, as a Chr without a slot gets);
// - reads alpha, tone, blend mode and draw-mode bit 1 of CurrentDrawChr
//   once, through MakePixelStage (FrameStage), and picks its row kernel
//   once from the stage's variant, so no pixel loop tests key, alpha source,
//   blend or tone;
// - cuts its rectangles in 64 bits: the clip to the destination (the
//   destination's bounds when there is none), the source to the source
//   bounds when they are given, and, whatever the rectangles say, only the
//   pixels of the surfaces it reads and writes are touched;
// - locks each surface it touches before the first pixel;
// - returns 1 when it ran, also when clipping left nothing, and 0 when a
//   surface it needs is missing.
#pragma once
#include <cstdint>

#include "graphics/blit.h"
#include "graphics/surface.h"

// P1 to P18 (index 0 is P1), all zeros for none.
const int32_t* FrameParams(const int32_t* params);

// The surface at id, or null; ids outside the table are not logged (the
// basic routines' rule for the Chr's own surfaces).
SurfRecord* FrameSurface(int32_t id);
// {0, 0, width, height}.
BlitRect64 FrameBounds(const SurfRecord& s);
// The clip argument cut to the destination, or the destination's bounds
// without one; false when nothing is left.
bool FrameClip(const GfxRect* clip, const SurfRecord& ds, BlitRect64* out);

// The area most modes draw: the destination rectangle's left and top with
// the source rectangle's width and height (its right and bottom unused).
BlitRect64 FrameArea(const GfxRect& dstRect, const GfxRect& srcRect);

// The one-to-one walk of the mask and blur modes: `dst` and `src` move
// together. Cut first as the modes say (the source to the bounds when
// given, then the destination to the clip), then to the two surfaces.
struct FrameWalk {
  BlitRect64 dst, src;
};
// false: nothing left to draw.
bool FrameCutWalk(const GfxRect& dstRect, const GfxRect& srcRect, const GfxRect* srcBounds, const GfxRect* clip,
                  FrameWalk* walk);
bool FrameKeepToSurfaces(const SurfRecord& ss, const SurfRecord& ds, FrameWalk* walk);

// The stage of CurrentDrawChr with the call's tone offsets and key.
PixelStage FrameStage(const int32_t* toneOffsets, uint32_t colourKey);
// The kernel path for a draw: the portable one, pixel by pixel as the rule
// is written, when a surface read is the destination (the four-pixel
// kernels read ahead of what they write).
BlitPath FramePath(const SurfRecord* ds, const SurfRecord* read1, const SurfRecord* read2 = nullptr);

// The line-by-line modes (wave, raster): each destination line dl.. of the
// lines the clip leaves shows one source row of the source rectangle's
// width.
struct FrameLines {
  PixelRowKernel kernel;
  PixelStage stage;
  uint8_t *dp, *sp;
  const SurfRecord *ds, *ss;
  BlitRect64 clip;    // cut to the destination
  BlitRect64 bounds;  // the source bounds, or the source rectangle without them
  int64_t sl, st, sw, sh, dl, dt;  // the source rectangle, the destination's left and top
  int64_t yFirst, yEnd;            // the destination lines inside the clip
  // The set-up: 0 when a surface is missing, 1 when nothing is left to
  // draw, 2 when the lines are ready (the surfaces locked).
  int Begin(int32_t dst, const GfxRect& dstRect, const GfxRect* clipArg, int32_t src, const GfxRect& srcRect,
            const GfxRect* srcBounds, const int32_t* toneOffsets, uint32_t colourKey);
  // Source row sy from column sl through the kernel onto destination line y
  // from column xs; cut to the clip's columns and to both surfaces (a row
  // off the source draws nothing).
  void Draw(int64_t y, int64_t xs, int64_t sy) const;
};

// The pixel (x, y) of a locked store.
inline uint32_t* FramePixel(uint8_t* base, int32_t pitch, int64_t x, int64_t y) {
  return reinterpret_cast<uint32_t*>(base + y * pitch + x * 4);
}
