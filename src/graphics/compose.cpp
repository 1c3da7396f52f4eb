#include "graphics/compose.h"

#include <algorithm>

#include "graphics/device.h"

PlatformRect DirtyRectList[kDirtyRectMax];
int32_t DirtyRectCount = 0;
int32_t WorkPageIndex = 0;
int32_t RedrawAllFlag = 0;

void BuildRedrawList() {}
void SortRedrawList() {}

int DrawNormalLayer() {
  // With no Chr to draw, a full redraw is the empty (black) page.
  if (!RedrawAllFlag || !WorkPage) return 0;
  std::fill(WorkPage, WorkPage + static_cast<size_t>(DeviceWidth) * DeviceHeight, 0xFF000000u);
  return 1;
}

int DrawOverlayLayers(uint32_t) { return 0; }
int DrawCursorOverlay(uint32_t) { return 0; }
void ClearChrChanged() {}

void PresentRect(const PlatformRect* rect) {
  if (rect) {
    DXGLpresent(WorkPageIndex, rect, 1);
  } else {
    DXGLpresent(WorkPageIndex, nullptr, 0);
  }
}
