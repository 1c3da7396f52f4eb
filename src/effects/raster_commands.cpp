#include "effects/raster_commands.h"

#include "base/debug_log.h"
#include "effects/data_blocks.h"
#include "effects/param_maps.h"
#include "effects/raster_tables.h"
#include "script/operands.h"

namespace {

// Every operand of the cursor into values, in order; those left out stay 0.
template <size_t N>
void FetchAll(OperandCursor* cursor, int32_t (&values)[N]) {
  for (int32_t& v : values) GetNumberParam(cursor, &v);
}

// A register that a command writes or reads: -1 skips it where the command
// allows; any other number outside the file refuses the command.
bool RegisterUsable(const char* command, int32_t reg, bool mayBeSkipped) {
  if (reg >= 0 && reg < kRegisterCount) return true;
  if (mayBeSkipped && reg < 0) return true;
  DebugLog(0, kLogScript, "%s: register %d is not in the register file\n", command, reg);
  return false;
}

}  // namespace

void RunRstExAlloc(OperandCursor* cursor) {
  int32_t slot = -1, lines = 0, realloc = 1;
  GetNumberParam(GetNumberParam(GetNumberParam(cursor, &slot), &lines), &realloc);
  RstExAlloc(slot, lines, realloc);
}

void RunRstExGet(OperandCursor* cursor) {
  int32_t o[5] = {-1, -1, -1, -1, -1};  // slot, line, dx, dy and tag registers
  FetchAll(cursor, o);
  for (int i = 2; i < 5; ++i)
    if (!RegisterUsable("RstExGet", o[i], true)) return;
  RstExRow row;
  if (!RstExGetRow(o[0], o[1], &row)) return;
  const int16_t values[3] = {row.dx, row.dy, row.tag};
  for (int i = 0; i < 3; ++i)
    if (o[2 + i] >= 0) SetRegister(o[2 + i], values[i]);
}

void RunRstExSet(OperandCursor* cursor) {
  int32_t o[5] = {-1, -1, -1, -1, -1};
  FetchAll(cursor, o);
  for (int i = 2; i < 5; ++i)
    if (!RegisterUsable("RstExSet", o[i], false)) return;
  auto low16 = [](int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF)); };
  RstExRow row;
  row.dx = low16(GetRegister(o[2]));
  row.dy = low16(GetRegister(o[3]));
  row.tag = low16(GetRegister(o[4]));
  RstExSetRow(o[0], o[1], row);
}

void RunRstExAuto(OperandCursor* cursor) {
  int32_t slot = -1, ops = 0, first = 0, last = 0;
  int32_t v[kRstExAutoValues] = {};
  GetNumberParam(GetNumberParam(GetNumberParam(GetNumberParam(cursor, &slot), &ops), &first), &last);
  FetchAll(cursor, v);
  RstExAuto(slot, static_cast<uint32_t>(ops), first, last, v);
}

void RunPrmMapCtrl(OperandCursor* cursor) {
  int32_t o[6] = {};  // op, slot, a, b, c, e
  FetchAll(cursor, o);
  if (o[0] == 0) {
    BuildPrmMap(o[1], o[2], o[3], o[4], o[5]);
  } else if (o[0] == 255) {
    ReleaseDataBlock(o[1]);
  }
}

void RunAxisMapCtrl(OperandCursor* cursor) {
  int32_t o[6] = {};  // op, slot, a, b, c, e
  FetchAll(cursor, o);
  if (o[0] == kAxisMapPolar || o[0] == kAxisMapRotation || o[0] == kAxisMapTunnel) {
    BuildAxisMap(o[1], o[0], o[2], o[3], o[4], o[5]);
  } else {
    FillAxisMapArray(o[1], o[0], o[2], o[3], o[4], o[5]);
  }
}
