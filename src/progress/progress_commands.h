// The run handlers of the page layer's script commands (the I family),
// for the command table's handler column.
#pragma once
#include "script/code_word.h"

// Global save data and the save names.
void RunIFNameSet(OperandCursor* cursor);
void RunISaveGbl(OperandCursor* cursor);
void RunILoadGbl(OperandCursor* cursor);
void RunIGblFlgGet(OperandCursor* cursor);
void RunIGblFlgSet(OperandCursor* cursor);
void RunIGblFlgMsk(OperandCursor* cursor);
void RunIGblValGet(OperandCursor* cursor);
void RunIGblValSet(OperandCursor* cursor);

// Page table.
void RunIPageInit(OperandCursor* cursor);
void RunIPageReset(OperandCursor* cursor);

// File catalogue.
void RunIFileSet(OperandCursor* cursor);
void RunIFileNum(OperandCursor* cursor);
void RunIFileVal(OperandCursor* cursor);
void RunIFileStr(OperandCursor* cursor);
void RunIFileReset(OperandCursor* cursor);

// Saved and kept lists.
void RunISurfSet(OperandCursor* cursor);
void RunISSurfSet(OperandCursor* cursor);
void RunIChrSet(OperandCursor* cursor);
void RunISChrSet(OperandCursor* cursor);
void RunISurfReset(OperandCursor* cursor);
void RunISSurfReset(OperandCursor* cursor);
void RunIChrReset(OperandCursor* cursor);
void RunISChrReset(OperandCursor* cursor);

// Skip and auto modes.
void RunISkipGet(OperandCursor* cursor);
void RunISkipSet(OperandCursor* cursor);
void RunIGblPageMode(OperandCursor* cursor);

// Page start and page end.
void RunIPageStart(OperandCursor* cursor);
void RunIPageEnd(OperandCursor* cursor);
void RunIChgSaveReg(OperandCursor* cursor);

// Music record.
void RunIMPlay(OperandCursor* cursor);
void RunIMStop(OperandCursor* cursor);
