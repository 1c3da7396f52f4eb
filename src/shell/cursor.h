// The mouse cursor's shape.
#pragma once
#include <cstdint>

inline constexpr int kCursorNameSize = 260;
// The cursor file in use (Shift-JIS, at most 259 bytes); empty: none.
// (A field of the shell's state record, shell/shell_state.h.)
extern char (&CursorFileName)[kCursorNameSize];
// Non-zero while a cursor shape is set.
extern int32_t& CursorHandle;

// Makes `name` the cursor file (null or empty: no cursor); 1 when a shape was set.
int LoadCursorFile(const char* name);
void UpdateCursorShape(int force);

