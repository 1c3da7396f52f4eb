// The graphics device: the display mode, the screen image (surface 1000),
// the two 32-bit work pages (1001, 1002) into which frames are composed, the
// conversion surface (1003), the present of a work page (whole or inside the
// union of the changed rectangles, moved by the screen offset with the
// uncovered bands black), and the display switch that re-creates it all
// keeping the pixels of the script surfaces and of work page 1001.
//
// The device state (flags, offset, mode table) is in Graphics
// (graphics/graphics_state.h).
#pragma once
#include <cstdint>

#include "graphics/surface.h"

// 1 when the mode, the screen image, the work pages and the conversion
// surface all exist; 0 otherwise (what was made stays).
int DXGLinit(int32_t width, int32_t height, int32_t depth, int32_t options);
int DXGLrelease();
// Backs every surface up, re-creates the device, and restores them.
int DXGLswitchMode(int32_t width, int32_t height, int32_t depth, int32_t options);
// 0 when a backup is already held.
int DXGLbackupAll();
// 0 when no backup is held.
int DXGLreinit(int32_t width, int32_t height, int32_t depth, int32_t options);
int DXGLrestoreAll();
// 1 while the device is in full screen and the display really shows it. A
// full-screen request the system did not carry out (seen once the window
// shows) leaves the device windowed: its full-screen option is cleared and
// the result is 0.
int DXGLfullScreenHeld();

// Presents work page 1001 + page: whole when rects is null, else inside the
// union of the first rectangle and the next ones up to count (the first
// counts whatever count says). 1 when presented or nothing was left to
// present, 0 when not presented (a failure also sets DeviceLostFlag).
int DXGLpresent(int32_t page, const GfxRect* rects, int32_t count);
uint32_t DXGLgetFreeVideoMemory();

// The steps of DXGLinit.
int DXGLcreateDevice(int32_t options);
void DXGLenumModes();
// The first index of the mode table with that size and depth, or -2.
int DXGLfindMode(int32_t width, int32_t height, int32_t bits);
int DXGLsetMode(int32_t width, int32_t height, int32_t depth);
int DXGLcreatePrimary(int32_t width, int32_t height);
int DXGLcreateWorkPages(int32_t width, int32_t height);
void DXGLreleaseAll();
