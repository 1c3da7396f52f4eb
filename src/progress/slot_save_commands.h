// The commands of the slot saves and the memory-save ring.
#pragma once

struct OperandCursor;

void RunISave(OperandCursor* cursor);
void RunIFileChk(OperandCursor* cursor);
void RunIQSaveCtrl(OperandCursor* cursor);
