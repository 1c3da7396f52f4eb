// The mouse cursor: the system cursor loaded from a cursor file, the shape
// set over the window, and the CurCtrl command that gives the software
// cursor its pictures, frames and icons. The state is the shell's
// (shell/cursor_state.h declares its fields).
#pragma once
#include <cstdint>

#include "shell/cursor_state.h"

inline constexpr char kArrowCursorName[] = "_arrow_";

// LoadCursorFile is declared with the cursor's state (shell/cursor_state.h).

struct OperandCursor;
void RunCurCtrl(OperandCursor* cursor);
