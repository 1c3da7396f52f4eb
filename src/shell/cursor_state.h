// The mouse cursor's state as the frame composition and the hit tests read
// it: the loaded system cursor, the visibility words and the software
// cursor's icon and frame tables (the mouse position is base/input_state.h's).
// The record is a field of the shell's state record (shell/shell_state.h),
// which writes it; this is the one header of the shell that lower layers
// include. A restore puts a saved state back through it.
#pragma once
#include <cstdint>

#include "base/input_state.h"

inline constexpr int kCursorIconCount = 8;      // icons 0 to 7
inline constexpr int kCursorFramesPerIcon = 16;  // frames 0 to 15 of each icon
inline constexpr int kCursorNameSize = 260;

// One frame of a software-cursor icon: shown for `duration` logic steps
// (0 or less: held), then `skip` more frames are passed over; its picture
// is {sourceX, sourceY, width, height} of surface 998, placed with its hot
// spot at the mouse.
struct CursorFrame {
  int32_t duration, skip, sourceX, sourceY, width, height, hotX, hotY;
};

struct CursorState {
  // The path of the last cursor file tried (Shift-JIS); "" none; "_arrow_"
  // the system arrow.
  char CursorFileName[kCursorNameSize] = {};
  int32_t CursorHandle = 0;   // the loaded system cursor; 0 = none
  int32_t CursorMode = 0;     // the Mouse command's visibility setting
  int32_t CursorForceOn = 0;  // shows the loaded cursor whatever hides it
  // The shape last set: visible and over-the-frame flags; valid once set.
  int32_t shapeSet = 0, shapeVisible = 0, shapeOverFrame = 0;
  // Entry 0: the icon of the software mouse cursor; 1 + k: the icon of the
  // page-wait cursor of wait kind k.
  int32_t CursorIconTable[kCursorIconCount] = {};
  CursorFrame CursorFrameTable[kCursorIconCount][kCursorFramesPerIcon] = {};
};

extern char (&CursorFileName)[kCursorNameSize];
extern int32_t& CursorHandle;
extern int32_t& CursorMode;
extern int32_t& CursorForceOn;
extern int32_t (&CursorIconTable)[kCursorIconCount];
extern CursorFrame (&CursorFrameTable)[kCursorIconCount][kCursorFramesPerIcon];

// Sets the window's cursor from the state; with force 0 only when the state
// changed since the last call. Returns the cursor handle set (0: none).
int32_t UpdateCursorShape(int force);

// Loads the system cursor from a file found as name.ANI, Cursor\name.ANI,
// name.CUR, Cursor\name.CUR, name.OVL, Cursor\name.OVL while global flag 11
// is set (else only the two OVL paths), read through the data-file layer
// (archives too, never outside the game). Null or empty: no cursor.
// "_arrow_" that exists nowhere is the system arrow. Returns 1 when a cursor
// was loaded. A restore loads the cursor its state names.
int LoadCursorFile(const char* name);
