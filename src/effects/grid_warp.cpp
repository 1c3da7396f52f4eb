// Extended mode 21: the Chr's picture drawn through a warp grid. The
// destination is cut into cells of 16 x 16 pixels; each cell corner takes
// its source position from a grid point, and the pixels between are
// sampled, nearest, at positions stepped in sixteenths from the cell's
// vertical edges. The grid's columns and rows asked for must lie in the
// grid, samples outside the Chr's source rectangle (cut to the source)
// leave holes, and lines above the clip and cells left of it are passed at
// once: an edge after n of its 16 steps stands exactly at p + trunc(n x
// delta / 16).
#include <algorithm>

#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "effects/warp_grids.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"

namespace {

constexpr int64_t kCell = 16;
constexpr int64_t kMaxCells = 255;  // the edges of one row of cells: 256 points
constexpr int64_t kPrefetchLines = 4;

// p + trunc(n x delta / 16).
inline int64_t EdgeAt(int64_t p, int64_t delta, int64_t n) { return p + n * delta / kCell; }

// The pixels of a line gathered in runs, each drawn by the row kernel when
// a hole ends it. A line holds at most 255 cells of 16 pixels.
class LineRuns {
 public:
  LineRuns(uint32_t* row, PixelRowKernel kernel, const PixelStage& stage)
      : row_(row), kernel_(kernel), stage_(stage) {}
  // Room for n pixels from x on, the run going on when x follows it.
  uint32_t* Extend(int64_t x, int32_t n) {
    if (n_ > 0 && x != start_ + n_) Flush();
    if (n_ == 0) start_ = x;
    uint32_t* p = buffer_ + n_;
    n_ += n;
    return p;
  }
  void Flush() {
    if (n_ > 0) kernel_(row_ + start_, buffer_, n_, stage_);
    n_ = 0;
  }

 private:
  uint32_t* row_;
  PixelRowKernel kernel_;
  const PixelStage& stage_;
  uint32_t buffer_[kMaxCells * kCell];
  int64_t start_ = 0;
  int32_t n_ = 0;
};

}  // namespace

int BlitGridWarp(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t*, int32_t src,
                 const GfxRect*, const GfxRect* srcBounds, const int32_t*, int32_t, int32_t, int32_t,
                 int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  const ChrRecord* chr = Graphics.CurrentDrawChr;
  SurfRecord* ss = FrameSurface(src);
  SurfRecord* ds = FrameSurface(dst);
  if (!dstRect || !chr || !ss || !ds) return 0;
  const int32_t* p = FrameParams(params);
  const int64_t column0 = p[1], row0 = p[2], cells = p[3], cellRows = p[4];
  if (cells < 1 || cells > kMaxCells || cellRows < 1) return 1;
  PDiv16GridView grid;
  if (!ViewPDiv16Grid(p[0], "BlitGridWarp", &grid)) return 1;
  if (column0 < 0 || row0 < 0 || column0 + cells >= grid.width || row0 + cellRows >= grid.height) return 1;
  BlitRect64 c;
  if (!FrameClip(clip, *ds, &c)) return 1;
  // Samples inside the Chr's source rectangle, cut to the bounds and the
  // surface.
  const int64_t sx = chr->sourceX, sy = chr->sourceY;
  BlitRect64 inside{sx, sy, sx + chr->sourceWidth, sy + chr->sourceHeight};
  BlitRect64 partner = inside;
  if (srcBounds && !ClipBlitRectPair(partner, inside, ToBlitRect64(*srcBounds))) return 1;
  if (!ClipBlitRectPair(partner, inside, FrameBounds(*ss))) return 1;
  const int64_t dl = dstRect->left, dt = dstRect->top;
  // Cells left of the clip are passed; the first at or past its right
  // ends every line.
  const int64_t kFirst = std::max<int64_t>(0, (c.left - dl) / kCell - 1);
  const int64_t kEnd = std::clamp<int64_t>((c.right - dl + kCell - 1) / kCell, 0, cells);
  if (kFirst >= kEnd) return 1;

  uint8_t* sp = DXGLlockSurfRecord(ss, 1);
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  if (!sp || !dp) return 0;
  const PixelStage stage = FrameStage(toneOffsets, colourKey);
  const PixelRowKernel kernel = GetPixelRowKernel(FramePath(ds, ss), stage.variant);
  // Within one surface each sample is read after the pixels before it were
  // written.
  const bool onePixelAtATime = ss == ds;
  const int32_t sourcePitch = ss->pitch;
  const bool havePrefetch = inside.left < inside.right && inside.top < inside.bottom;
  auto inside2 = [&](int64_t u, int64_t v) {
    return u >= inside.left && u < inside.right && v >= inside.top && v < inside.bottom;
  };

  // Per vertical edge of a cell row: its top source position and the
  // distance to its bottom one.
  int64_t topX[kMaxCells + 1], topY[kMaxCells + 1], downX[kMaxCells + 1], downY[kMaxCells + 1];
  int64_t edgeX[kMaxCells + 1], edgeY[kMaxCells + 1];
  for (int64_t r = 0; r < cellRows; ++r) {
    const int64_t yCell = dt + kCell * r;
    if (yCell >= c.bottom) break;
    if (yCell + kCell <= c.top) continue;
    for (int64_t k = kFirst; k <= kEnd; ++k) {
      int16_t tx = 0, ty = 0, bx = 0, by = 0;
      grid.Get(column0 + k, row0 + r, &tx, &ty);
      grid.Get(column0 + k, row0 + r + 1, &bx, &by);
      topX[k] = sx + p[5] + kCell * k + tx;
      topY[k] = sy + p[6] + kCell * r + ty;
      downX[k] = int64_t{bx} - tx;
      downY[k] = kCell + by - ty;
    }
    for (int64_t l = 0; l < kCell; ++l) {
      const int64_t y = yCell + l;
      if (y >= c.bottom) return 1;
      if (y < c.top) continue;
      for (int64_t k = kFirst; k <= kEnd; ++k) {
        edgeX[k] = EdgeAt(topX[k], downX[k], l);
        edgeY[k] = EdgeAt(topY[k], downY[k], l);
      }
      // The source under each cell a few lines further down is asked for
      // now: the samples jump between source lines, which the hardware does
      // not foresee, and the first sample of every cell would wait on memory.
      // (Past the cell row the edges run on; near enough for a hint.)
      if (havePrefetch) {
        for (int64_t k = kFirst; k < kEnd; ++k) {
          const int64_t u = EdgeAt(topX[k], downX[k], l + kPrefetchLines);
          const int64_t v = std::clamp(EdgeAt(topY[k], downY[k], l + kPrefetchLines), inside.top, inside.bottom - 1);
          __builtin_prefetch(FramePixel(sp, sourcePitch, std::clamp(u, inside.left, inside.right - 1), v));
          __builtin_prefetch(FramePixel(sp, sourcePitch, std::clamp(u + kCell - 1, inside.left, inside.right - 1), v));
        }
      }
      LineRuns runs(FramePixel(dp, ds->pitch, 0, y), kernel, stage);
      for (int64_t k = kFirst; k < kEnd; ++k) {
        const int64_t x0 = dl + kCell * k;
        const int64_t mFirst = std::max<int64_t>(0, c.left - x0), mEnd = std::min<int64_t>(kCell, c.right - x0);
        if (mFirst >= mEnd) continue;
        // Across the cell in sixteenths, as the edges go down it: position
        // m is value >> 16, exactly edge + trunc(m x delta / 16).
        const int64_t stepX = (edgeX[k + 1] - edgeX[k]) * 4096, stepY = (edgeY[k + 1] - edgeY[k]) * 4096;
        int64_t vx = edgeX[k] * 65536 + (stepX < 0 ? 65535 : 0) + mFirst * stepX;
        int64_t vy = edgeY[k] * 65536 + (stepY < 0 ? 65535 : 0) + mFirst * stepY;
        const int32_t n = static_cast<int32_t>(mEnd - mFirst);
        // Both coordinates move one way, so the first and last samples
        // inside put the whole cell inside.
        if (!onePixelAtATime && inside2(vx >> 16, vy >> 16) &&
            inside2((vx + (n - 1) * stepX) >> 16, (vy + (n - 1) * stepY) >> 16)) {
          uint32_t* out = runs.Extend(x0 + mFirst, n);
          for (int32_t i = 0; i < n; ++i, vx += stepX, vy += stepY)
            out[i] = *FramePixel(sp, sourcePitch, vx >> 16, vy >> 16);
          continue;
        }
        for (int64_t m = mFirst; m < mEnd; ++m, vx += stepX, vy += stepY) {
          const int64_t u = vx >> 16, v = vy >> 16;
          if (!inside2(u, v)) continue;
          *runs.Extend(x0 + m, 1) = *FramePixel(sp, sourcePitch, u, v);
          if (onePixelAtATime) runs.Flush();
        }
      }
      runs.Flush();
    }
  }
  return 1;
}
