#include "effects/effects_commands.h"

#include "base/debug_log.h"
#include "effects/filters.h"
#include "effects/thumbnails.h"
#include "script/operands.h"

namespace {

// Fetches the next operand into *out (a word without a number form keeps
// the default); false when the operand is not given.
bool FetchNumber(OperandCursor* cursor, int32_t* out) {
  const CodeWord* w = NextOperandWord(cursor);
  if (!w) return false;
  ReadNumberOperand(*w, out);
  return true;
}

}  // namespace

void RunScrSnap(OperandCursor* cursor) {
  int32_t op = -1, surface = -1, x = 0, y = 0;
  const bool hasOp = FetchNumber(cursor, &op);
  const bool hasSurface = FetchNumber(cursor, &surface);
  const bool hasX = FetchNumber(cursor, &x);
  const bool hasY = FetchNumber(cursor, &y);
  const bool given = hasOp && hasSurface;
  const bool at = hasX && hasY;
  if (ReplayGuard()) return;
  if (!given) return;
  // Drawing needs its position: without both, nothing is drawn.
  if ((op == kScrSnapDrawPage || op == kScrSnapDrawScript) && !at) {
    DebugLog(0, kLogScript, "ScrSnap %d: no position given, nothing drawn\n", op);
    return;
  }
  ScrSnap(op, surface, x, y);
}

void RunColFilter(OperandCursor* cursor) {
  int32_t dst = -1, src = -1, strength = 0, mode = 0;
  int32_t curves[kColorCurveValues] = {};  // values left out count as 0
  GetNumberParam(cursor, &dst);
  GetNumberParam(cursor, &src);
  GetNumberParam(cursor, &strength);
  GetNumberParam(cursor, &mode);
  for (int32_t& v : curves) GetNumberParam(cursor, &v);
  if (ReplayGuard()) return;
  ApplyColorFilter(dst, src, ColFilterSettings(strength, mode, curves));
}

void RunBlurFilter(OperandCursor* cursor) {
  int32_t kind = 0, dst = -1, src = -1;
  GetNumberParam(cursor, &kind);
  GetNumberParam(cursor, &dst);
  GetNumberParam(cursor, &src);
  int32_t params[kBlurMaskParams] = {};
  switch (kind) {
    case 0:
    case 1:
    case 255: break;
    case 2: GetNumberParam(GetNumberParam(cursor, &params[0]), &params[1]); break;
    case 3:
      params[0] = -1;  // no mask surface
      for (int32_t& v : params) GetNumberParam(cursor, &v);
      break;
    default: return;
  }
  if (ReplayGuard()) return;
  ApplyBlur(kind, dst, src, params);
}
