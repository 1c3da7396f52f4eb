// The commands of the slot saves, the memory-save ring and the loads.
#pragma once

struct OperandCursor;

void RunISave(OperandCursor* cursor);
void RunIFileChk(OperandCursor* cursor);
void RunIQSaveCtrl(OperandCursor* cursor);
void RunILoad(OperandCursor* cursor);
void RunILoadCall(OperandCursor* cursor);
void RunILoadReg(OperandCursor* cursor);
