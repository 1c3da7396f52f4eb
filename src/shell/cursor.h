// The mouse cursor: the system cursor loaded from a cursor file, the shape
// set over the window, and the CurCtrl command that gives the software
// cursor its pictures, frames and icons. The state is the shell's
// (shell/cursor_state.h declares its fields).
#pragma once
#include <cstdint>

#include "shell/cursor_state.h"

inline constexpr char kArrowCursorName[] = "_arrow_";

// Loads the system cursor from a file found as name.ANI, Cursor\name.ANI,
// name.CUR, Cursor\name.CUR, name.OVL, Cursor\name.OVL while global flag 11
// is set (else only the two OVL paths), read through the data-file layer
// (archives too). Null or empty: no cursor. "_arrow_" that exists nowhere is
// the system arrow. Returns 1 when a cursor was loaded.
int LoadCursorFile(const char* name);

// Drops the system cursor: no file, visibility setting and force off, and
// no cursor over the window from here on (MouseReset, CurCtrl 257).
void DropSystemCursor();

struct OperandCursor;
void RunCurCtrl(OperandCursor* cursor);
