// The run handlers of the line-table and warp-grid commands. Slots, rows,
// columns and grid points are checked against the slot's block, registers
// through the register file's checked accessors (outside it: 0 read,
// nothing written); a refused operand is logged and changes nothing. None
// tests the ReplayGuard. LTblFree and PDiv16Free are the shared release
// (RunPalFree).
#pragma once

struct OperandCursor;

void RunLTblAlloc(OperandCursor* cursor);
void RunLTblLoad(OperandCursor* cursor);
void RunLTblSet(OperandCursor* cursor);
void RunLTblSet2(OperandCursor* cursor);
void RunPDiv16Alloc(OperandCursor* cursor);
void RunPDiv16Get(OperandCursor* cursor);
void RunPDiv16Set(OperandCursor* cursor);
void RunPDiv16Auto(OperandCursor* cursor);
