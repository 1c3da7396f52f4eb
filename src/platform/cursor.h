// The system cursor over the main window: colour cursors made from our own
// pictures (animated ones switch frames at their rates), the system arrow,
// or none. A cursor is named by a handle (0 = none).
#pragma once
#include <cstdint>
#include <vector>

// One picture of a cursor: pixels with the bytes blue, green, red, alpha,
// rows top-down, and the hot spot.
struct PlatformCursorImage {
  int32_t width = 0, height = 0;
  int32_t hotX = 0, hotY = 0;
  std::vector<uint32_t> pixels;
};
// One step of an animation: the picture shown and for how long (0 or less:
// held, the animation stops there).
struct PlatformCursorStep {
  int32_t image;
  int32_t durationMs;
};

// Makes a cursor of the pictures, shown step by step (no steps: the first
// picture, held). Its handle, or 0 when there is no picture or no room.
int32_t PlatformCreateCursor(const std::vector<PlatformCursorImage>& images,
                             const std::vector<PlatformCursorStep>& steps);
void PlatformDestroyCursor(int32_t handle);
// The system's arrow (made once, never destroyed).
int32_t PlatformArrowCursor();
// Shows the cursor over the window (0: no cursor).
void PlatformSetCursor(int32_t handle);
// Moves an animated cursor on by the clock; the event pump calls it.
void PlatformAnimateCursor();
// Whether the cursor shown moves on by itself (steps that last).
bool PlatformCursorAnimates();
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
