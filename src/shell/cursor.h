// The mouse cursor's shape.
#pragma once
#include <cstdint>

inline constexpr int kCursorNameSize = 260;
// The cursor file in use (Shift-JIS, at most 259 bytes); empty: none.
// (Fields of the shell's state record, shell/shell_state.h.)
extern char (&CursorFileName)[kCursorNameSize];
// Non-zero while a cursor shape is loaded.
extern int32_t& CursorHandle;
// The Mouse command's visibility setting: non-zero shows the loaded cursor
// unless something hides it.
extern int32_t& CursorMode;
// Shows the loaded cursor whatever hides it.
extern int32_t& CursorForceOn;

// Makes `name` the cursor file (null or empty: no cursor); 1 when a shape was set.
int LoadCursorFile(const char* name);
// Shows the loaded cursor over the window or none, from the state above and
// the hide words; with force 0 only when the outcome changed since the last
// call. Returns the cursor handle set (0: none).
int32_t UpdateCursorShape(int force);
