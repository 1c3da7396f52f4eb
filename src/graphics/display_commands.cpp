/*
 * Carries out script commands that draw at once or set state which other drawing code reads, and
 * builds a framed box by repeating parts of one sheet. A handler reads its operands first, and
 * those that consult ReplayGuard do so only afterwards, so the cursor moves past the operands
 * whether or not the command takes effect. The screen offset and the no-draw flag set here are
 * read by DXGLpresent.
 */
#include "graphics/display_commands.h"

#include <algorithm>

#include "base/frame_clock.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "script/operands.h"

namespace {

constexpr int kPartCount = 16;
constexpr int kPartsPerKind = 4;
constexpr int kLastKind = 3;
constexpr int kMiddleKind = 2;

// Pins a coordinate to the 32-bit range instead of letting it wrap, so a cell far off one side
// cannot reappear on the other.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// The kind of row R (column C) of a run of n middle ones: 0 first, 1
// second, 2 middle, 3 last, in that order of tests.
int KindAt(int64_t at, int64_t n) {
  if (at == 0) return 0;
  if (at == 1) return 1;
  // With n = 3, positions 2, 3 and 4 are middle ones and 5 is the last, n + 3 positions in all.
  // With n = 0, position 2 is already the last.
  if (at < n + 2) return kMiddleKind;
  return kLastKind;
}

struct PartsSheet {
  uint32_t mask;
  int32_t sx, sy, w, h;
  bool Present(int part) const { return (mask & (0x8000u >> part)) != 0; }
  bool KindHasPart(int kind) const {
    for (int c = 0; c < kPartsPerKind; ++c)
      if (Present(kPartsPerKind * kind + c)) return true;
    return false;
  }
  // The part's rectangle: the k-th present part lies k widths from sx.
  GfxRect Rect(int part) const {
    // Counts the present parts before this one: with parts 0, 2 and 3 present, part 3 has k = 2
    // and starts at sx + 2 * w. An absent part gets a rectangle too, the one of the next present
    // part, so Present has to be asked before it is used.
    int64_t k = 0;
    for (int i = 0; i < part; ++i) k += Present(i) ? 1 : 0;
    const int64_t left = sx + k * w;
    return GfxRect{Saturate(left), sy, Saturate(left + w), Saturate(static_cast<int64_t>(sy) + h)};
  }
};

}  // namespace

void DrawPartsBox(int32_t dst, int32_t x, int32_t y, int32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h,
                  uint32_t mask, int32_t columns, int32_t rows) {
  const SurfRecord* d = GetSurf(dst);
  if (!d || !GetSurf(src)) return;
  // Parts without area draw nothing, wherever they would go.
  if (w <= 0 || h <= 0) return;
  const PartsSheet sheet{mask, sx, sy, w, h};
  GfxRect rects[kPartCount];
  for (int i = 0; i < kPartCount; ++i) rects[i] = sheet.Rect(i);
  // Cells wholly outside the destination draw nothing: the walk skips them
  // in bulk, so a box of a huge count of middle parts costs no more than
  // what lands on the destination.
  int64_t cy = y;
  // Counts in 64 bits since rows + 3 may not fit in 32. Positions only grow, so the walk can end
  // at the lower edge.
  for (int64_t r = 0; r < static_cast<int64_t>(rows) + 3 && cy < d->height; ++r) {
    int rowKind = KindAt(r, rows);
    if (!sheet.KindHasPart(rowKind)) {
      // For rows of 0 or more the last row is kind 3 anyway. The fallback matters for a count of
      // -1 or -2, where the last row is number 1 or 0.
      if (r != static_cast<int64_t>(rows) + 2 || !sheet.KindHasPart(kLastKind)) continue;
      rowKind = kLastKind;
    }
    if (rowKind == kMiddleKind && cy + h <= 0) {
      // With h = 16, cy = -100, r = 2 and 50 middle rows, skip is 6: cy becomes -4 and r becomes
      // 7, and the loop's own increment makes it 8. The minimum stops the jump at the last row,
      // and the test above makes skip at least 1.
      const int64_t skip = std::min<int64_t>(static_cast<int64_t>(rows) + 2 - r, -cy / h);
      cy += skip * h;
      r += skip - 1;
      continue;
    }
    int64_t cx = x;
    for (int64_t c = 0; c < static_cast<int64_t>(columns) + 3 && cx < d->width; ++c) {
      const int colKind = KindAt(c, columns);
      int part = kPartsPerKind * rowKind + colKind;
      if (!sheet.Present(part)) {
        part = kPartsPerKind * rowKind + kLastKind;
        if (c != static_cast<int64_t>(columns) + 2 || !sheet.Present(part)) continue;
      }
      if (colKind == kMiddleKind && cx + w <= 0) {
        const int64_t skip = std::min<int64_t>(static_cast<int64_t>(columns) + 2 - c, -cx / w);
        cx += skip * w;
        c += skip - 1;
        continue;
      }
      const GfxRect to = {Saturate(cx), Saturate(cy), Saturate(cx + w), Saturate(cy + h)};
      DXGLcopyRectRaw(src, &rects[part], dst, &to, kNoColourKey);
      cx += w;
    }
    cy += h;
  }
}

void RunWrite(OperandCursor* cursor) {
  int32_t surface = -1, ch = -1;
  GetNumberParam(cursor, &surface);
  GetNumberParam(cursor, &ch);
  if (ReplayGuard()) return;
  DrawChr(surface, ch, nullptr);
}

void RunDispOff(OperandCursor*) {
  if (ReplayGuard()) return;
  for (int32_t id = 0; id < kSpriteChrCount; ++id) {
    ChrRecord* c = ChrAt(id);
    if (!c) continue;
    c->shown = 0;
    c->changed = 1;
  }
  // Null takes the whole page. The screen itself follows when page 0 is next presented.
  DXGLfillRect(kWorkPage0, nullptr, 0);
}

void RunScreenPos(OperandCursor* cursor) {
  int32_t x = 0, y = 0;
  GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &y);
  if (ReplayGuard()) return;
  // Takes effect at the next present; positive values move the picture right and down.
  Graphics.ScreenOffset.dx = x;
  Graphics.ScreenOffset.dy = y;
}

void RunScreenClip(OperandCursor* cursor) {
  GfxRect r = Graphics.ScreenClip;
  GetNumberParam(cursor, &r.left);
  GetNumberParam(cursor, &r.top);
  GetNumberParam(cursor, &r.right);
  GetNumberParam(cursor, &r.bottom);
  if (ReplayGuard()) return;
  Graphics.ScreenClip = r;  // kept; nothing reads it
}

void RunMChkChr(OperandCursor* cursor) {
  int32_t reg = -1, ch = -1;
  GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &ch);
  if (ReplayGuard()) return;
  // The register gets 0 when nothing was hit. The cast keeps the bits, so an opaque black pixel,
  // 0xFF000000, reads as a negative number.
  SetRegister(reg, static_cast<int32_t>(ChrPixelAtMouse(ch)));
}

void RunRedrawWait(OperandCursor*) {
  if (ReplayGuard()) return;
  // Goes on only once a frame was composed since the last logic step.
  if (FrameDrawn == 0) VmStatus |= kVmRepeat | kVmYield;
}

void RunOvlCtrl(OperandCursor* cursor) {
  int32_t on = 1;
  GetNumberParam(cursor, &on);
  // The operand says on and the flag says off, so the sense is turned round here.
  Graphics.OverlayOffFlag = on == 0 ? 1 : 0;
  Graphics.RedrawAllFlag = 1;
}

void RunRedrawAll(OperandCursor*) { Graphics.RedrawAllFlag = 1; }

void RunForceNoDraw(OperandCursor* cursor) {
  int32_t value = 0;
  GetNumberParam(cursor, &value);
  // Any value but 0 makes DXGLpresent return before it touches a surface.
  Graphics.NoDrawFlag = value;
}

void RunPartsBuilt(OperandCursor* cursor) {
  // The initial values draw nothing, because DrawPartsBox returns when w or h is 0.
  int32_t v[11] = {-1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  DrawPartsBox(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], static_cast<uint32_t>(v[8]), v[9], v[10]);
}
