// The run handlers of the raster table and map commands. Operands left out
// count as 0 (RstExAlloc's realloc as 1); a slot outside 0-31, a line
// outside the table and a register outside the register file make the
// command do nothing, with a DebugLog line.
#pragma once

struct OperandCursor;

void RunRstExAlloc(OperandCursor* cursor);
void RunRstExGet(OperandCursor* cursor);
void RunRstExSet(OperandCursor* cursor);
void RunRstExAuto(OperandCursor* cursor);
void RunPrmMapCtrl(OperandCursor* cursor);
void RunAxisMapCtrl(OperandCursor* cursor);
