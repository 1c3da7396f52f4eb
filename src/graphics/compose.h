// Frame composition: the redraw list, the layers, and the dirty rectangles
// that a partial present uploads.
#pragma once
#include <cstdint>

#include "platform/window.h"

inline constexpr int kDirtyRectMax = 16;
extern PlatformRect DirtyRectList[kDirtyRectMax];
extern int32_t DirtyRectCount;
extern int32_t WorkPageIndex;
extern int32_t RedrawAllFlag;

void BuildRedrawList();
void SortRedrawList();
// Each returns 1 when it drew something.
int DrawNormalLayer();
int DrawOverlayLayers(uint32_t mode);
int DrawCursorOverlay(uint32_t mode);
void ClearChrChanged();
// Presents the part of the work page inside `rect` (null: the whole page).
void PresentRect(const PlatformRect* rect);
