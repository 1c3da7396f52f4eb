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
  // A slot outside the table draws nothing; an empty one is a table of no
  // rows, and rows past a table's end read as zeros.
  FrameLines lines;
  const int ready = lines.Begin(dst, *dstRect, clip, src, *srcRect, srcBounds, toneOffsets, colourKey);
  if (ready < 2 || !DataBlockSlotAt(p[0])) return ready < 2 ? ready : 1;
  const DataBlockView table = ViewDataBlock(p[0]);
  const int32_t drawLow = p[2], drawHigh = p[3], shiftLow = p[4], shiftHigh = p[5];
  for (int64_t y = lines.yFirst; y < lines.yEnd; ++y) {
    const RstExRow row = RstExRowOrZero(table, int64_t{p[1]} + (y - lines.dt));
    if (row.tag < drawLow || row.tag > drawHigh) continue;
    const bool shifted = row.tag >= shiftLow && row.tag <= shiftHigh;
    int64_t sy = lines.st + (y - lines.dt) - (shifted ? row.dy : 0);
    if (sy < lines.bounds.top) sy = lines.bounds.top;
    if (sy >= lines.bounds.bottom) sy = lines.bounds.bottom - 1;
    lines.Draw(y, lines.dl + (shifted ? row.dx : 0), sy);
  }
  return 1;
}
