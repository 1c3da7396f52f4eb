/*
 * Runs one FreeDBCtrl command: takes the result register, the table slot and the sub-command from
 * the operand cursor, then the operands that sub-command needs, and hands the work to the FreeDB
 * table functions. The reads share one cursor, so their order is the script's operand order and
 * must not change. The result goes to the register at the very end.
 */
#include "simulation/freedb_commands.h"

#include <vector>

#include "base/debug_log.h"
#include "effects/data_blocks.h"
#include "script/operands.h"
#include "script/registers.h"
#include "simulation/freedb.h"

namespace {

int32_t Operand(OperandCursor* cursor, int32_t leftOut) {
  int32_t v = leftOut;
  GetNumberParam(cursor, &v);
  return v;
}

// The n dimension sizes that follow; false when fewer are given.
bool Dimensions(OperandCursor* cursor, int32_t n, std::vector<int32_t>* dims) {
  if (n < 0) return true;  // refused by the table's own size check
  const int remaining = cursor->operandCount - (cursor->nextOperand < 0 ? 0 : cursor->nextOperand);
  // Tested before the resize, so a huge n from a script allocates nothing: with 8 operands, 6 of
  // them read, n = 3 is refused because 2 remain.
  if (n > remaining) {
    DebugLog(0, kLogScript, "FreeDBCtrl: %d dimensions, %d operands given for them\n", n, remaining);
    return false;
  }
  dims->resize(static_cast<size_t>(n));
  for (int32_t& d : *dims) d = Operand(cursor, 0);
  return true;
}

// The n indexes of the table's element; one left out is -1 (no element).
uint8_t* Element(OperandCursor* cursor, int64_t slot, uint32_t* bytes) {
  const DataBlockView v = ViewDataBlock(slot);
  uint32_t n = 0;
  if (!v.Read(8, &n)) return nullptr;
  const int remaining = cursor->operandCount - (cursor->nextOperand < 0 ? 0 : cursor->nextOperand);
  // The block's header decides how many operands are read as indexes, so its count is bounded by
  // what is left before the vector is sized.
  if (n > static_cast<uint32_t>(remaining)) return nullptr;
  std::vector<int32_t> indexes(n);
  for (int32_t& i : indexes) i = Operand(cursor, -1);
  return FreeDBElement(slot, indexes.data(), n, bytes);
}

}  // namespace

void RunFreeDBCtrl(OperandCursor* cursor) {
  const int32_t var = Operand(cursor, -1);
  const int32_t table = Operand(cursor, -1);
  const int32_t sub = Operand(cursor, -1);
  // Stays -1 for the release, the curve and an unknown sub-command.
  int32_t result = -1;
  switch (sub) {
    case kFreeDBAlloc: {
      const int32_t tag = Operand(cursor, 0);
      const int32_t elementBytes = Operand(cursor, -1);
      const int32_t n = Operand(cursor, -1);
      std::vector<int32_t> dims;
      if (!Dimensions(cursor, n, &dims)) {
        ReleaseDataBlock(table);  // as a refusing heap leaves it
        result = 0;
        break;
      }
      result = static_cast<int32_t>(AllocFreeDBTable(table, tag, elementBytes, n, dims.data()));
      break;
    }
    case kFreeDBLoad: {
      char name[260] = "";
      char format[4096] = "";
      GetStringParam(cursor, name, sizeof name);
      const int32_t tag = Operand(cursor, 0);
      GetStringParam(cursor, format, sizeof format);
      const int32_t n = Operand(cursor, -1);
      std::vector<int32_t> dims;
      result = 0;
      // Dimensions lets a negative n through, so it is refused here, before the file is opened.
      if (n < 0 || !Dimensions(cursor, n, &dims)) {
        DebugLog(0, kLogScript, "FreeDBCtrl: a load of %d dimensions refused\n", n);
        break;
      }
      if (!LoadFreeDBTable(table, name, tag, format, n, dims.data())) break;
      // The load has written the last size back into dims, so the product counts it; for n = 0 it
      // is 1.
      int64_t count = 1;
      for (int32_t d : dims) count *= d;
      result = static_cast<int32_t>(count);
      break;
    }
    case kFreeDBGetWords:
    case kFreeDBSetWords: {
      const int32_t firstRegister = Operand(cursor, -1);
      const int32_t firstWord = Operand(cursor, -1);
      const int32_t count = Operand(cursor, 0);
      uint32_t bytes = 0;
      uint8_t* element = Element(cursor, table, &bytes);
      result = CopyFreeDBWords(element, bytes, firstRegister, firstWord, count, sub == kFreeDBGetWords);
      break;
    }
    case kFreeDBCurve: {
      const int32_t kind = Operand(cursor, 0);
      const int32_t first = Operand(cursor, 0);
      const int32_t count = Operand(cursor, 0);
      const int32_t chr = Operand(cursor, -1);
      const int32_t p1 = Operand(cursor, 0);
      const int32_t p2 = Operand(cursor, 0);
      // These two kinds take no third parameter, so no operand is read for it.
      const int32_t p3 = (kind == kFreeDBCurveEase || kind == kFreeDBCurveBulge) ? 0 : Operand(cursor, 0);
      FillFreeDBCurve(table, kind, first, count, chr, p1, p2, p3);
      break;
    }
    case kFreeDBRelease: ReleaseFreeDBTable(table); break;
    default: break;
  }
  // Written last: if var lies among the registers a word copy has filled, as 12 does in 10 to 13,
  // it ends up holding the number of words copied.
  if (var >= 0 && var < kRegisterCount) RegisterFile[var] = result;
}
