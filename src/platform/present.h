// Presentation: the screen image (32-bit, bytes blue, green, red and a
// fourth byte that never shows) copied into the main window's own surface,
// whole or only the part that changed, and shown by that rectangle. Where
// the window is not the picture's size (full screen, or a window manager's
// own size) the picture is scaled to fit with its aspect kept, centred
// between black bands. Where the window has no surface of its own, the
// picture goes through a renderer's streaming texture instead. Also the
// display modes a device may take.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window.h"

struct PlatformDisplayMode {
  int32_t width, height, refreshRate, bitsPerPixel;
};
// The modes a device may choose from: the page size at 32 bits (the
// renderer scales the picture to whatever the display is). Returns the count
// written (at most max).
int PlatformListDisplayModes(PlatformDisplayMode* out, int max);
// Test seam: the lists give these modes from now on (count < 0: the layer's
// own again; count 0: none).
void PlatformInjectDisplayModes(const PlatformDisplayMode* modes, int count);

// Sets up the present path for a picture of width x height on the main window.
bool PlatformPresentInit(int width, int height);
void PlatformPresentRelease();
bool PlatformPresentReady();

// One present of the screen image.
struct PlatformPresentFrame {
  const uint32_t* pixels;
  int32_t pitchBytes;
  int32_t width, height;
  PlatformRect changed;  // the part of the image that changed since the last present
  // What the caller presented, for the record: the union of its rectangles
  // (hasUnion false: the whole page), their count, the offset, the vsync wait.
  bool hasUnion;
  PlatformRect unionRect;
  int32_t count;
  int32_t offsetX, offsetY;
  bool vsync;
  // The changed part is in the window's surface already, written through
  // PlatformPresentDirectRows since the last present.
  bool rowsWritten;
};
// Shows what changed (everything after the present path was made, or after
// the window changed its size) and nothing when nothing did. The window's
// own surface has no vertical-blank wait; the renderer waits for it when
// asked, except headless (dummy drivers), where no wait paces a present.
// False when presenting failed: the device must be rebuilt.
bool PlatformPresentScreen(const PlatformPresentFrame& frame);
// Where the changed pixels of the next present may go straight into the
// window's own surface as the caller finds them, rather than through a
// second copy: the window shows a picture of width x height unscaled, in
// its pixel layout, where the last present put it, and no movie window is
// or was just over it. The surface's pixel for picture pixel (0, 0), and the
// surface's pitch; null when the picture must go the usual way. The caller
// writes there only pixels its frame holds, and sets rowsWritten.
uint32_t* PlatformPresentDirectRows(int32_t width, int32_t height, int32_t* pitchBytes);

// Where a picture of width x height lies in a client area: the largest size
// of its aspect that fits, centred (the rest is the black bands).
struct PlatformPlacement {
  int32_t x, y, width, height;
};
PlatformPlacement PlatformPlacePicture(int32_t clientWidth, int32_t clientHeight, int32_t width, int32_t height);

// Movie windows: pictures the presenter draws over the screen image at every
// present, in slot order (a higher slot on top), cut to the picture. The
// pixels (B,G,R,A, width x height, packed) are copied.
inline constexpr int kPresenterWindowCount = 8;
void PlatformSetMovieWindow(int slot, const uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y);
void PlatformRemoveMovieWindow(int slot);
void PlatformRemoveMovieWindows();
// True when a window changed, came or went since the last present.
bool PlatformMovieWindowsChanged();

// Draws what the presenter shows over the picture (the movie windows) into a
// copy of the picture.
void PlatformDrawPresenterOverlays(uint32_t* pixels, int32_t pitchBytes, int32_t width, int32_t height);

// Test seam: while recording, every present is kept with a copy of the
// picture the screen shows after it (where nothing was uploaded, the
// picture of the presents before; black before the first); the next
// present can be made to fail.
struct RecordedPresent {
  bool hasUnion;
  PlatformRect unionRect;
  int32_t count;
  int32_t offsetX, offsetY;
  bool vsync;
  PlatformRect changed;
  int32_t width, height;
  // The window's real client size, where the picture lay in it, the window
  // area handed to the system (empty: none), and whether the present waited
  // for the vertical blank.
  int32_t clientWidth, clientHeight;
  PlatformPlacement placement;
  PlatformRect sent;
  bool paced;
  std::vector<uint32_t> screen;
};
void PlatformRecordPresents(bool on);
std::vector<RecordedPresent> PlatformTakePresents();
uint64_t PlatformPresentCount();
// The presents that waited for the vertical blank.
uint64_t PlatformPacedPresentCount();
void PlatformFailNextPresent();
// Test seam: present paths set up from now on take the renderer, as where
// the window has no surface of its own.
void PlatformPreferRenderer(bool on);

// Converts a picture point to the window's coordinates (for mouse warps);
// false when no present path is set up (the point is then used as it is).
bool PlatformPictureToWindow(int32_t x, int32_t y, int* wx, int* wy);
// The other way: a window point in picture units (the black bands of full
// screen lie outside the picture); false without a present path.
bool PlatformWindowToPicture(int wx, int wy, float* x, float* y);
