// Run handlers of the display commands: drawing one Chr at once, blanking
// everything, moving the presented picture, the pixel test under the mouse,
// waiting for a drawn frame, switching the overlays and all drawing on or
// off, forcing a full redraw, and building a framed box from a sheet of
// parts.
#pragma once
#include <cstdint>

struct OperandCursor;

// Draws a box of parts w x h from the sheet at (sx, sy) of the source onto
// the destination at (x, y): part i (0 to 15) is present when mask has bit
// 15 - i, and the present parts lie side by side on the sheet in ascending
// order. Rows and columns each run first, second, the middle part
// rows (columns) times, and last; a kind without a present part takes no
// room, except that the last row (column) falls back to kind 3.
void DrawPartsBox(int32_t dst, int32_t x, int32_t y, int32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h,
                  uint32_t mask, int32_t columns, int32_t rows);

void RunWrite(OperandCursor* cursor);
void RunDispOff(OperandCursor* cursor);
void RunScreenPos(OperandCursor* cursor);
void RunScreenClip(OperandCursor* cursor);
void RunMChkChr(OperandCursor* cursor);
void RunRedrawWait(OperandCursor* cursor);
void RunOvlCtrl(OperandCursor* cursor);
void RunRedrawAll(OperandCursor* cursor);
void RunForceNoDraw(OperandCursor* cursor);
void RunPartsBuilt(OperandCursor* cursor);
