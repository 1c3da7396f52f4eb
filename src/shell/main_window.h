// The main window, its event handling and the display modes.
#pragma once
#include <cstdint>

#include "platform/window.h"
#include "shell/cursor.h"
#include "shell/input.h"

// Non-zero while the display is in full screen.
// Fields of the shell's state record (shell/shell_state.h).
extern int32_t& FullScreen;
extern int32_t& SwitchInProgress;
// The style word of the window in its mode (kept for the settings commands).
extern uint32_t& WindowStyle;
struct SavedCursorRecord {
  char name[kCursorNameSize];
  CursorPoint position;
};
extern SavedCursorRecord& SavedCursorState;

// How long the window must rest after a move before its position is stored.
inline constexpr uint32_t kMoveSettleMs = 250;

int CreateMainWindow();
void MainWindowProc(const PlatformEvent& event);
int ApplyWindowStyle(int fullScreen);
void PlaceMainWindow();
void StoreWindowPosition(int32_t x, int32_t y);
void RestoreWindowPosition(int32_t* x, int32_t* y);
int SwitchToWindowed();
int SwitchToFullScreen();
int RebuildDisplay();

// Destroys the main window: the shutdown sequence when still due, then the
// quit event. Further calls do nothing.
void DestroyMainWindow();
// Queues the quit event that ends the main loop.
void PostQuitEvent(int32_t value);
// Stores a window move once no further move came for kMoveSettleMs.
void SettleWindowMove(uint32_t now);

// The placement rule, free of any window: where the outer window goes for the
// stored values 11 and 12 (position + 0x10000, 0 = none), and whether the
// position must be stored.
struct WindowGeometry {
  int32_t screenWidth, screenHeight;
  PlatformRect work;
  int32_t outerWidth, outerHeight;
  int32_t borderLeft, captionHeight;
  int32_t clientWidth;
};
struct WindowPlacement {
  int32_t x, y;
  bool store;
};
WindowPlacement ComputeWindowPlacement(int32_t value11, int32_t value12, const WindowGeometry& g);

