// Extended mode 22: the source line by line, each line moved by its row of
// a raster table and drawn only while the row's tag lies in a window.
#include <algorithm>

#include "base/debug_log.h"
#include "effects/data_blocks.h"
#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "effects/raster_tables.h"
#include "graphics/graphics_state.h"

int BlitRasterTable(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t*, int32_t src,
                    const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t*, int32_t, int32_t, int32_t,
                    int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!dstRect || !srcRect) return 0;
  const int32_t* p = FrameParams(params);
  SurfRecord* ss = FrameSurface(src);
  SurfRecord* ds = FrameSurface(dst);
  if (!ss || !ds) return 0;
  // A slot outside the table draws nothing; an empty one is a table of no
  // rows, and rows past a table's end read as zeros.
  if (!DataBlockSlotAt(p[0])) return 1;
  const DataBlockView table = ViewDataBlock(p[0]);
  BlitRect64 c;
  if (!FrameClip(clip, *ds, &c)) return 1;
  const BlitRect64 bounds = ToBlitRect64(srcBounds ? *srcBounds : *srcRect);
  const int64_t sl = srcRect->left, st = srcRect->top;
  const int64_t sw = int64_t{srcRect->right} - sl, sh = int64_t{srcRect->bottom} - st;
  const int64_t dl = dstRect->left, dt = dstRect->top;
  const int64_t yFirst = std::max(dt, c.top), yEnd = std::min(dt + sh, c.bottom);
  if (sw <= 0 || yFirst >= yEnd) return 1;
  uint8_t* sp = DXGLlockSurfRecord(ss, 1);
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  if (!sp || !dp) return 0;
  const PixelStage stage = FrameStage(toneOffsets, colourKey);
  const FrameLines lines{GetPixelRowKernel(FramePath(ds, ss), stage.variant), &stage, dp, sp, ds, ss, c};
  const int32_t drawLow = p[2], drawHigh = p[3], shiftLow = p[4], shiftHigh = p[5];
  for (int64_t y = yFirst; y < yEnd; ++y) {
    const RstExRow row = RstExRowOrZero(table, int64_t{p[1]} + (y - dt));
    if (row.tag < drawLow || row.tag > drawHigh) continue;
    const bool shifted = row.tag >= shiftLow && row.tag <= shiftHigh;
    const int64_t xs = dl + (shifted ? row.dx : 0);
    int64_t sy = st + (y - dt) - (shifted ? row.dy : 0);
    if (sy < bounds.top) sy = bounds.top;
    if (sy >= bounds.bottom) sy = bounds.bottom - 1;
    lines.Draw(y, xs, sy, sl, sw);
  }
  return 1;
}
