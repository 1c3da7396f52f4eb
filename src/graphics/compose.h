// Frame composition: the redraw list, the normal layer, the overlay layers
// with the layer-3 save-under, the software cursor and page-wait icon, and
// the dirty rectangles a partial present shows.
//
// Only what changed is redrawn: a changed Chr, and every normal-layer Chr
// whose redraw groups share a bit with the dirty groups of the changed ones.
// The work page is never cleared first.
#pragma once
#include <cstdint>

#include "graphics/surface.h"

void BuildRedrawList();
// Ascending (signed priority, id), by the Shell sort with gaps 1, 4, 13, ...
void SortRedrawList();
// 1 when it drew.
int DrawNormalLayer();
// Draws every listed Chr whose layer bit is in the mask, and every layer-2
// Chr while the overlays are off.
void DrawListedChrs(uint32_t layerMask);
// normalDrew non-zero (0x80000000) when the normal layer was drawn this
// frame. 1 when it drew anything.
int DrawOverlayLayers(uint32_t normalDrew);
// flags non-zero: the work page was redrawn under last frame's cursors.
// steps: the logic steps of this frame (the icons' animation advances by
// them). 1 when it drew a cursor or an icon.
int DrawCursorOverlay(uint32_t flags, int32_t steps);
// Copies back what last frame's cursors and icons covered, adds their
// rectangles to the dirty list, and marks them not saved. 1 when anything
// was put back.
int RestoreCursorAreas();
void ClearChrChanged();

// Adds a rectangle; one that finds the list full is merged into its last
// rectangle, so every changed area is still presented.
void AppendDirtyRect(const GfxRect& rect);

// The composition of one frame, without presenting: the cursors are undone
// first (so that nothing drawn this frame keeps an old cursor), then the
// redraw list, the movie events, the normal layer, the overlays, the
// cursors, and the changed flags cleared. What it drew chooses the present.
struct ComposeResult {
  int normalDrew;
  int overlayDrew;
  int cursorDrew;    // a cursor or icon drawn, or last frame's put back
};
ComposeResult ComposeFrame(int32_t steps);
// How many coming logic steps leave the cursors and icons that the last
// frame drew as they are (INT32_MAX when none of them moves on by itself).
int32_t CursorIconQuietSteps();

// Presents the work page inside the rectangle (null: the whole page).
void PresentRect(const GfxRect* rect);
