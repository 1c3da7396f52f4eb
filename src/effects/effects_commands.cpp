/*
 * Turns the operands of script commands into calls of the thumbnail, filter and palette code. Each
 * handler reads its operands from the cursor in order, into locals that already hold their
 * defaults, then makes its checks and hands the values over. The thumbnail and filter handlers ask
 * ReplayGuard after the reading and stop when it answers true; the palette handlers run without
 * asking. Palette values and counts go back to the script through registers, whose range is
 * checked before the first write.
 */
#include "effects/effects_commands.h"

#include "base/debug_log.h"
#include "effects/data_blocks.h"
#include "effects/filters.h"
#include "effects/palettes.h"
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

// A register range of the register file, or false (logged).
bool RegistersInFile(const char* command, int64_t first, int64_t count) {
  // The sum is made in 64 bits, so two large 32-bit operands cannot wrap into range. With first at
  // kRegisterCount - 2, a count of 2 passes and 3 is refused.
  if (first >= 0 && count >= 0 && first + count <= kRegisterCount) return true;
  DebugLog(0, kLogScript, "%s: registers %lld to %lld are not in the register file\n", command,
           static_cast<long long>(first), static_cast<long long>(first + count - 1));
  return false;
}

}  // namespace

void RunScrSnap(OperandCursor* cursor) {
  int32_t op = -1, surface = -1, x = 0, y = 0;
  // All four are fetched before any test: joined by &&, a missing operand would skip the fetches
  // behind it.
  const bool hasOp = FetchNumber(cursor, &op);
  const bool hasSurface = FetchNumber(cursor, &surface);
  const bool hasX = FetchNumber(cursor, &x);
  const bool hasY = FetchNumber(cursor, &y);
  const bool given = hasOp && hasSurface;
  const bool at = hasX && hasY;
  // Asked before the position check, so a guarded run logs nothing.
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
    // The inner call runs first and its cursor feeds the outer one, so params[0] takes the earlier
    // operand.
    case 2: GetNumberParam(GetNumberParam(cursor, &params[0]), &params[1]); break;
    case 3:
      params[0] = -1;  // no mask surface
      for (int32_t& v : params) GetNumberParam(cursor, &v);
      break;
    // An unknown kind leaves before the guard is asked, and nothing is drawn or logged.
    default: return;
  }
  if (ReplayGuard()) return;
  ApplyBlur(kind, dst, src, params);
}

void RunPalAlloc(OperandCursor* cursor) {
  int32_t slot = -1, n = 0;
  GetNumberParam(GetNumberParam(cursor, &slot), &n);
  AllocPalBlock(slot, n);
}

void RunPalLoad(OperandCursor* cursor) {
  int32_t slot = -1, var = -1;
  char name[260] = "";
  GetNumberParam(cursor, &slot);
  GetStringParam(cursor, name, sizeof name);
  GetNumberParam(cursor, &var);
  // Checked before the load, so a bad register leaves the slot untouched. A negative var, the
  // default included, means that no count is wanted and is not logged.
  if (var >= 0 && !RegistersInFile("PalLoad", var, 1)) return;
  int32_t count = 0;
  // A failed load leaves the register as it was.
  if (LoadPalBlock(slot, name, &count) && var >= 0) SetRegister(var, count);
}

void RunPalFree(OperandCursor* cursor) {
  int32_t slot = -1;
  GetNumberParam(cursor, &slot);
  ReleaseDataBlock(slot);
}

void RunPalGet(OperandCursor* cursor) {
  int32_t slot = -1, first = 0, count = 0, var = -1;
  GetNumberParam(GetNumberParam(GetNumberParam(GetNumberParam(cursor, &slot), &first), &count), &var);
  if (count == 0) return;
  const DataBlockView v = ViewDataBlock(slot);
  if (v.Empty()) {
    DebugLog(0, kLogScript, "PalGet: slot %d holds no palette\n", slot);
    return;
  }
  // Entries are four bytes, and the offsets are widened first so that the product cannot overflow:
  // first 2 and count 3 ask for 12 bytes from byte 8.
  if (count < 0 || !v.Fits(int64_t{first} * 4, int64_t{count} * 4)) {
    DebugLog(0, kLogScript, "PalGet: entries %d to %lld are not in the palette of %u entries\n", first,
             static_cast<long long>(int64_t{first} + count - 1), v.size / 4);
    return;
  }
  // The last check before the copy: a refused range writes no register at all, rather than the
  // part that would fit.
  if (!RegistersInFile("PalGet", var, count)) return;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t e = 0;
    v.Read((int64_t{first} + i) * 4, &e);
    RegisterFile[var + i] = static_cast<int32_t>(e);
  }
}

void RunPalSet(OperandCursor* cursor) {
  int32_t slot = -1, index = -1, colour = 0, mode = 0, amount = 0;
  GetNumberParam(GetNumberParam(GetNumberParam(GetNumberParam(GetNumberParam(cursor, &slot), &index), &colour), &mode),
                 &amount);
  SetPalEntry(slot, index, static_cast<uint32_t>(colour), mode, amount);
}

void RunPalSetGroup(OperandCursor* cursor) {
  int32_t slot = -1, mask = 0, orBits = 0, match = 0, colour = 0, mode = 0, amount = 0;
  // The order of this list is the operand order of the command.
  for (int32_t* v : {&slot, &mask, &orBits, &match, &colour, &mode, &amount}) GetNumberParam(cursor, v);
  SetPalGroup(slot, static_cast<uint32_t>(mask), static_cast<uint32_t>(orBits), static_cast<uint32_t>(match),
              static_cast<uint32_t>(colour), mode, amount);
}
