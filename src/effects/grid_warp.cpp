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
#include "effects/geometry_steps.h"
#include "effects/warp_grids.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"

namespace {

constexpr int64_t kCell = 16;
constexpr int64_t kMaxCells = 255;  // the edges of one row of cells: 256 points

// p + trunc(n x delta / 16).
inline int64_t EdgeAt(int64_t p, int64_t delta, int64_t n) { return p + n * delta / kCell; }

// The pixels of a line gathered in runs and drawn by the row kernel.
class RunWriter {
 public:
  RunWriter(uint32_t* row, PixelRowKernel kernel, const PixelStage& stage, int32_t longest)
      : row_(row), kernel_(kernel), stage_(stage), longest_(longest) {}
  void Add(int64_t x, uint32_t pixel) {
    if (n_ > 0 && (x != start_ + n_ || n_ == longest_)) Flush();
    if (n_ == 0) start_ = x;
    buffer_[n_++] = pixel;
  }
  void Flush() {
    if (n_ > 0) kernel_(row_ + start_, buffer_, n_, stage_);
    n_ = 0;
  }

 private:
  static constexpr int32_t kLongest = 256;
  uint32_t* row_;
  PixelRowKernel kernel_;
  const PixelStage& stage_;
  int32_t longest_;
  uint32_t buffer_[kLongest];
  int64_t start_ = 0;
  int32_t n_ = 0;

 public:
  static constexpr int32_t Longest() { return kLongest; }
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
  const int32_t longest = ss == ds ? 1 : RunWriter::Longest();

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
      RunWriter out(FramePixel(dp, ds->pitch, 0, y), kernel, stage, longest);
      for (int64_t k = kFirst; k < kEnd; ++k) {
        const int64_t x0 = dl + kCell * k;
        const int64_t mFirst = std::max<int64_t>(0, c.left - x0), mEnd = std::min<int64_t>(kCell, c.right - x0);
        // Across the cell in sixteenths, as the edges go down it.
        SpanCursor cx = SpanCursor::At(SpanWalk::Of(edgeX[k], (edgeX[k + 1] - edgeX[k]) * 4096), mFirst);
        SpanCursor cy = SpanCursor::At(SpanWalk::Of(edgeY[k], (edgeY[k + 1] - edgeY[k]) * 4096), mFirst);
        for (int64_t m = mFirst; m < mEnd; ++m, cx.Step(), cy.Step()) {
          const int64_t u = cx.Position(), v = cy.Position();
          if (u < inside.left || u >= inside.right || v < inside.top || v >= inside.bottom) continue;
          out.Add(x0 + m, *FramePixel(sp, ss->pitch, u, v));
        }
      }
      out.Flush();
    }
  }
  return 1;
}
