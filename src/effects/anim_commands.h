// The run handler of AutoDBCtrl, the animation channels' script command.
// Its results go into register var when var is 0 to 4999; it runs in a page
// replay too, and it waits (Repeat with Yield) only in sub-commands 832 and
// 833.
#pragma once

struct OperandCursor;

void RunAutoDBCtrl(OperandCursor* cursor);
