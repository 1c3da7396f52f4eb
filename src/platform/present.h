// Presentation of the 32-bit work page (bytes blue, green, red, alpha) in the
// main window: the whole page or a list of rectangles. In full screen the
// page is scaled to the display with its aspect kept and black bands.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window.h"

// Sets up the present path for a page of width x height on the main window.
bool PlatformPresentInit(int width, int height);
void PlatformPresentRelease();
bool PlatformPresentReady();

// Presents `pixels` (pitch in bytes). count 0 (or rects null) presents the
// whole page; otherwise only the rectangles are uploaded (clipped to the page).
void PlatformPresentPage(const uint32_t* pixels, int pitchBytes, const PlatformRect* rects, int count);

// Waits for the vertical blank at each present while on; changed only on a change.
void PlatformSetVsync(bool on);

// Test seam: while recording, every present is kept with the picture it
// leaves on the screen: the page where it was uploaded (whole, or inside the
// clipped rectangles), the picture of the presents before elsewhere (black
// before the first).
struct RecordedPresent {
  bool whole;
  std::vector<PlatformRect> rects;
  int width, height;
  std::vector<uint32_t> pixels;
};
void PlatformRecordPresents(bool on);
std::vector<RecordedPresent> PlatformTakePresents();
uint64_t PlatformPresentCount();

// Converts a picture point to the window's coordinates (for mouse warps);
// false when no present path is set up (the point is then used as it is).
bool PlatformPictureToWindow(int32_t x, int32_t y, int* wx, int* wy);
// The other way: a window point in picture units (the black bands of full
// screen lie outside the picture); false without a present path.
bool PlatformWindowToPicture(int wx, int wy, float* x, float* y);
