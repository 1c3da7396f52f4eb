// EvtCtrl, the simulation layer's one script command: a sub-command number,
// then that sub-command's operands (values, or register numbers where a
// negative number means "not given"). It never waits and pushes nothing;
// results go only into the registers its operands name. Nothing runs while
// a page replay runs in its context.
#pragma once
#include "script/code_word.h"

// Sub-commands up to this number exist; above it, and below 0, nothing runs.
inline constexpr int kEvtCtrlLastSubCommand = 248;

void RunEvtCtrl(OperandCursor* cursor);
