// The graphics device: the 32-bit work page and its presentation, display
// mode switches and the lost-device signal.
#pragma once
#include <cstdint>

#include "platform/window.h"

inline constexpr int32_t kPageWidth = 800;
inline constexpr int32_t kPageHeight = 600;
// Mode word bit: full screen.
inline constexpr int32_t kDeviceModeFullScreen = 0x4;

extern int32_t DeviceLostFlag;
extern int32_t DeviceRebuilding;
// Set during a display switch (surface creation leaves page records alone).
extern int32_t DisplaySwitching;
extern int32_t DeviceWidth, DeviceHeight, DeviceDepth, DeviceModeWord;
// The work page: DeviceWidth x DeviceHeight pixels, bytes B, G, R, A.
extern uint32_t* WorkPage;

// Sets up the work page and its present path; 1 or 0.
int DXGLinit(int32_t width, int32_t height, int32_t depth, int32_t mode);
void DXGLrelease();
int DXGLswitchMode(int32_t width, int32_t height, int32_t depth, int32_t mode);
int DXGLbackupAll();
// Presents page `page`: whole when rects is null, else `count` rectangles.
int DXGLpresent(int32_t page, const PlatformRect* rects, int32_t count);

int DXGLloadSurf(int32_t id, const char* name, int32_t kind, int32_t priority);
int DXGLcreateSurf(int32_t id, int32_t width, int32_t height, int32_t kind);
void InitBlitTable();
