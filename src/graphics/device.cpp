#include "graphics/device.h"

#include <vector>

#include "base/frame_clock.h"
#include "platform/present.h"

int32_t DeviceLostFlag = 0;
int32_t DeviceRebuilding = 0;
int32_t DisplaySwitching = 0;
int32_t DeviceWidth = 0, DeviceHeight = 0, DeviceDepth = 0, DeviceModeWord = 0;
uint32_t* WorkPage = nullptr;

namespace {
std::vector<uint32_t> g_workPage;
}

int DXGLinit(int32_t width, int32_t height, int32_t depth, int32_t mode) {
  if (width <= 0 || height <= 0 || depth != 32) return 0;
  g_workPage.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  WorkPage = g_workPage.data();
  DeviceWidth = width;
  DeviceHeight = height;
  DeviceDepth = depth;
  DeviceModeWord = mode;
  if (mode & kDeviceModeFullScreen) PlatformSetFullScreen(true);
  if (!PlatformPresentInit(width, height)) {
    DXGLrelease();
    return 0;
  }
  return 1;
}

void DXGLrelease() {
  PlatformPresentRelease();
  g_workPage.clear();
  g_workPage.shrink_to_fit();
  WorkPage = nullptr;
}

int DXGLswitchMode(int32_t width, int32_t height, int32_t depth, int32_t mode) {
  DeviceModeWord = mode;
  bool switched = PlatformSetFullScreen((mode & kDeviceModeFullScreen) != 0);
  // The present path is made anew, as after a lost device; the work page keeps its pixels.
  DeviceRebuilding = 1;
  bool ready = PlatformPresentInit(DeviceWidth, DeviceHeight);
  DeviceRebuilding = 0;
  return switched && ready ? 1 : 0;
}

int DXGLbackupAll() { return 1; }

int DXGLpresent(int32_t page, const PlatformRect* rects, int32_t count) {
  if (!WorkPage || page != 0) return 0;
  PlatformSetVsync(VsyncWait != 0);
  PlatformPresentPage(WorkPage, DeviceWidth * 4, rects, rects ? count : 0);
  return 1;
}

int DXGLloadSurf(int32_t, const char*, int32_t, int32_t) { return 0; }
int DXGLcreateSurf(int32_t, int32_t, int32_t, int32_t) { return 0; }
void InitBlitTable() {}
