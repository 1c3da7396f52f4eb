// The system cursor over the main window: the system arrow or none. A
// cursor is named by a handle (0 = none).
#pragma once
#include <cstdint>

// The system's arrow (made once, never destroyed).
int32_t PlatformArrowCursor();
// Shows the cursor over the window (0: no cursor).
void PlatformSetCursor(int32_t handle);
// Releases every cursor (the display closes); their handles are void.
void PlatformReleaseCursors();

// Test seam: the shape last set.
struct PlatformCursorShape {
  int32_t handle;   // 0: none shown
  bool arrow;
  int32_t step;     // the animation step shown
  int32_t width, height, hotX, hotY;  // of the picture shown
  int32_t imageCount, stepCount;
  uint64_t sets;    // how many times a cursor was set
};
PlatformCursorShape PlatformCursorShown();
