/*
 * Runs the line-table and warp-grid script commands: each handler takes its operands off the
 * cursor in the order of the command and hands them to the block code. Operands go into locals
 * preset with defaults. Slots, rows and points are checked by the block code or by a grid view, so
 * the handlers stay thin. Where a result goes to a register, a negative register number skips the
 * write.
 */
#include "effects/table_commands.h"

#include "base/debug_log.h"
#include "effects/line_tables.h"
#include "effects/warp_grids.h"
#include "script/operands.h"

void RunLTblAlloc(OperandCursor* cursor) {
  int32_t slot = -1, rows = 0;
  GetNumberParam(GetNumberParam(cursor, &slot), &rows);
  AllocLTblBlock(slot, rows);
}

void RunLTblLoad(OperandCursor* cursor) {
  int32_t slot = -1, var = -1;
  char name[260] = "";
  GetNumberParam(cursor, &slot);
  GetStringParam(cursor, name, sizeof name);
  GetNumberParam(cursor, &var);
  int32_t rows = 0;
  // A failed load writes nothing into the register.
  if (LoadLTblBlock(slot, name, &rows) && var >= 0) SetRegister(var, rows);
}

void RunLTblSet(OperandCursor* cursor) {
  int32_t slot = -1, row = -1, var = -1;
  GetNumberParam(GetNumberParam(GetNumberParam(cursor, &slot), &row), &var);
  int32_t values[kLTblColumns];
  // Registers var, var + 1 and so on become the row's columns. The sum is taken in 64 bits, so a
  // var near the top of int32 lands outside the register file and does not overflow.
  for (int32_t i = 0; i < kLTblColumns; ++i) values[i] = GetRegister(int64_t{var} + i);
  SetLTblRow(slot, row, values);
}

void RunLTblSet2(OperandCursor* cursor) {
  int32_t slot = -1, first = 0, count = 0, column = 0, value = 0;
  for (int32_t* v : {&slot, &first, &count, &column, &value}) GetNumberParam(cursor, v);
  SetLTblColumn(slot, first, count, column, value);
}

void RunPDiv16Alloc(OperandCursor* cursor) {
  int32_t slot = -1, width = 0, height = 0;
  GetNumberParam(GetNumberParam(GetNumberParam(cursor, &slot), &width), &height);
  AllocPDiv16Grid(slot, width, height);
}

void RunPDiv16Get(OperandCursor* cursor) {
  int32_t slot = -1, x = 0, y = 0, dxVar = -1, dyVar = -1;
  for (int32_t* v : {&slot, &x, &y, &dxVar, &dyVar}) GetNumberParam(cursor, v);
  PDiv16GridView g;
  if (!ViewPDiv16Grid(slot, "PDiv16Get", &g)) return;
  // Tested before the offset is formed: in a grid 10 wide, x = 10 in row 0 would give the offset
  // of point (0, 1).
  if (!g.Holds(x, y)) {
    DebugLog(0, kLogScript, "PDiv16Get: point (%d, %d) is not in the grid of %lld x %lld\n", x, y,
             static_cast<long long>(g.width), static_cast<long long>(g.height));
    return;
  }
  int16_t dx = 0, dy = 0;
  g.Get(x, y, &dx, &dy);
  if (dxVar >= 0) SetRegister(dxVar, dx);
  // Written last, so dy stays when both numbers name one register.
  if (dyVar >= 0) SetRegister(dyVar, dy);
}

void RunPDiv16Set(OperandCursor* cursor) {
  int32_t slot = -1, x = 0, y = 0, mode = 0, dx = 0, dy = 0, angle = 0, radius = 0;
  for (int32_t* v : {&slot, &x, &y, &mode, &dx, &dy, &angle, &radius}) GetNumberParam(cursor, v);
  SetPDiv16Point(slot, x, y, mode, dx, dy, angle, radius);
}

void RunPDiv16Auto(OperandCursor* cursor) {
  int32_t slot = -1, op = -1;
  // Twelve values whatever the op, since FillPDiv16Grid reads up to v[11].
  int32_t v[12] = {};  // values left out count as 0
  GetNumberParam(GetNumberParam(cursor, &slot), &op);
  for (int32_t& value : v) GetNumberParam(cursor, &value);
  FillPDiv16Grid(slot, op, v);
}
