// Choices: the colours of choices taken on earlier visits (the choice
// records of the global save data), the choice made on each visit (the
// choice byte of its history entry), and the choice point that ends skip
// and auto mode. The run handlers of the choice commands.
#pragma once
#include <cstdint>

#include "script/code_word.h"

// The first record of the page (page 0 has none), or -1.
int FindChoiceRecord(int32_t page);

void RunISelStart(OperandCursor* cursor);
void RunISelEnd(OperandCursor* cursor);
void RunISelect(OperandCursor* cursor);
void RunISelSet(OperandCursor* cursor);
void RunIGblSelSet(OperandCursor* cursor);
void RunIGblSelDel(OperandCursor* cursor);
