/*
 * Builds one frame on the work page by redrawing only what a change touches. ComposeFrame drives
 * the passes over state kept in Graphics: cursors are lifted off, Chrs are listed and sorted, then
 * the normal layer, overlays and cursors are drawn. Each pass relies on the one before, since the
 * overlay and cursor passes save the pixels beneath them and put them back on a later frame. The
 * changed flags feed both the list and the overlay pass, so they are cleared last. Overlay and
 * cursor drawing and restoring also collect the dirty rectangles for a partial present.
 */
#include "graphics/compose.h"

#include <algorithm>
#include <cstdint>

#include "base/arith.h"
#include "base/debug_log.h"
#include "graphics/chr.h"
#include "graphics/device.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_state.h"
#include "menus/widget_hidden.h"
#include "movie/movie_frames.h"
#include "shell/cursor_state.h"
#include "text/text_view.h"

namespace {

// A Chr drawn with the normal layer this frame: layer 0, and layer 2 while
// the overlays are off.
bool InNormalLayer(const ChrRecord& c) {
  return c.layer == kLayerNormal || (c.layer == kLayerOverlay && Graphics.OverlayOffFlag);
}

bool IsOverlay(const ChrRecord& c) { return c.layer == kLayerOverlay || c.layer == kLayerFollowing; }

// Equal priorities fall back to the id, so no two different ids tie and the unstable Shell sort
// still gives one fixed order. An id without a Chr counts as priority 0.
bool Before(int32_t a, int32_t b) {
  const ChrRecord* ca = ChrAt(a);
  const ChrRecord* cb = ChrAt(b);
  const int32_t pa = ca ? ca->priority : 0, pb = cb ? cb->priority : 0;
  return pa != pb ? pa < pb : a < b;
}

bool SurfExists(int32_t id) { return Graphics.SurfTable[id] != nullptr; }

// icon indexes the clocks, frame table and save-under records; x and y are where the icon's hot
// spot goes on the page, not its top left corner.
struct IconEntry {
  int32_t icon;
  int32_t x, y;
};

}  // namespace

void AppendDirtyRect(const GfxRect& rect) {
  DirtyRectListRecord& list = Graphics.DirtyRectList;
  if (list.count < kDirtyRectMax) {
    list.rects[list.count++] = rect;
    return;
  }
  // The merged rectangle also covers the gap between the two: 0,0,10,10 joined with 50,20,60,30
  // becomes 0,0,60,30. The count stays at the maximum.
  GfxRect& last = list.rects[kDirtyRectMax - 1];
  last.left = std::min(last.left, rect.left);
  last.top = std::min(last.top, rect.top);
  last.right = std::max(last.right, rect.right);
  last.bottom = std::max(last.bottom, rect.bottom);
}

// Needs two passes because the mask must be complete before any Chr is tested against it: Chr 5
// with redraw group 2 is listed when Chr 900 changes with dirty group 2. The spread goes one step
// only; a Chr listed through its redraw groups adds no dirty groups of its own.
void BuildRedrawList() {
  RedrawListRecord& list = Graphics.RedrawList;
  list.dirtyMask = 0;
  list.count = 0;
  list.overlayCount = 0;
  if (Graphics.NoDrawFlag) return;
  // Every frame walks the whole table twice: over the ids that have a Chr,
  // in ascending order, found by the table's presence bits.
  static_assert(kSpriteChrCount <= kChrCount);
  ChrRecord* const* table = ChrTableEntries();
  const uint64_t* present = ChrPresenceWords();
  int32_t existing[kSpriteChrCount];
  int32_t n = 0;
  for (int32_t w = 0; w * 64 < kSpriteChrCount; ++w) {
    for (uint64_t bits = present[w]; bits != 0; bits &= bits - 1) {
      // The lowest set bit gives the id, and the loop then clears it: bit 3 of word 1 is id 67.
      const int32_t id = w * 64 + __builtin_ctzll(bits);
      // The last word can hold ids past the limit when the limit is not a multiple of 64.
      if (id < kSpriteChrCount) existing[n++] = id;
    }
  }
  const bool redrawAll = Graphics.RedrawAllFlag != 0;
  uint32_t mask = 0;
  for (int32_t i = 0; i < n; ++i) {
    const ChrRecord* c = table[existing[i]];
    // shown is not tested, so a Chr that was just hidden still dirties its groups and what lay
    // beneath it is redrawn.
    if (InNormalLayer(*c) && (redrawAll || c->changed)) mask |= c->dirtyGroups;
  }
  list.dirtyMask = mask;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = existing[i];
    const ChrRecord* c = table[id];
    // A hidden widget menu's sprites leave their place to be redrawn.
    if (WidgetHidesChr(id, c->shown)) continue;
    // Overlays are listed even when unchanged, because DrawOverlayLayers decides later which to
    // restore or redraw. Taking overlayCount from count leaves the number of normal-layer entries.
    if (!Graphics.OverlayOffFlag && IsOverlay(*c)) {
      list.ids[list.count++] = id;
      ++list.overlayCount;
    } else if (InNormalLayer(*c) &&
               (Graphics.RedrawAllFlag || c->changed || (c->redrawGroups & list.dirtyMask) != 0)) {
      list.ids[list.count++] = id;
    }
  }
}

void SortRedrawList() {
  if (Graphics.NoDrawFlag) return;
  RedrawListRecord& list = Graphics.RedrawList;
  const int32_t n = list.count;
  int32_t h = 1;
  if (n / 3 > 1) {
    while (h < n / 3) h = 3 * h + 1;
  }
  // With 20 entries n / 3 is 6, so the gap starts at 13 and integer division takes it through 4
  // and 1 to 0, which ends the loop. Below 6 entries it is a plain insertion sort.
  for (; h > 0; h /= 3) {
    for (int32_t i = h; i < n; ++i) {
      const int32_t v = list.ids[i];
      int32_t j = i;
      while (j >= h && Before(v, list.ids[j - h])) {
        list.ids[j] = list.ids[j - h];
        j -= h;
      }
      list.ids[j] = v;
    }
  }
}

void DrawListedChrs(uint32_t layerMask) {
  const RedrawListRecord& list = Graphics.RedrawList;
  for (int32_t i = 0; i < list.count; ++i) {
    const int32_t id = list.ids[i];
    const ChrRecord* c = ChrAt(id);
    if (!c) continue;
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 or
    // more is undefined.
    const bool selected = c->layer >= 0 && c->layer < 32 && ((layerMask >> c->layer) & 1u);
    if (selected || (c->layer == kLayerOverlay && Graphics.OverlayOffFlag)) DrawChr(c->destSurface, id, nullptr);
  }
}

int DrawNormalLayer() {
  if (Graphics.NoDrawFlag) return 0;
  const RedrawListRecord& list = Graphics.RedrawList;
  // While the overlays are off, BuildRedrawList counts no overlays, so layer 2 entries count here
  // as normal ones.
  if (list.count - list.overlayCount <= 0) return 0;
  DrawListedChrs(1u << kLayerNormal);
  return 1;
}

// The three passes must keep their order: a capture made before every restore is done, or after an
// overlay is drawn, would save overlay pixels as background. Once drew becomes 1, the remaining
// save-unders are restored and every shown overlay still to come is redrawn.
int DrawOverlayLayers(uint32_t normalDrew) {
  if (Graphics.NoDrawFlag || Graphics.OverlayOffFlag) return 0;
  // With the page treated as redrawn, the restore pass is skipped; it would paste older background
  // over newer pixels.
  if (Graphics.RedrawAllFlag) normalDrew = 0x80000000u;
  const RedrawListRecord& list = Graphics.RedrawList;
  int drew = 0;
  if (normalDrew == 0) {
    for (int32_t i = 0; i < list.count; ++i) {
      const ChrRecord* c = ChrAt(list.ids[i]);
      if (c && c->layer == kLayerOverlay && c->changed) drew = 1;
    }
    // Restore pass: each save-under puts back what it saved last frame.
    for (int32_t i = 0; i < list.count; ++i) {
      const int32_t id = list.ids[i];
      const ChrRecord* c = ChrAt(id);
      if (!c || c->layer != kLayerFollowing) continue;
      // With 0 and 1 as values, the exclusive or is true for shown and changed, or for hidden and
      // unchanged. Shown and unchanged gives 1 ^ 1 = 0, so that save-under is left alone unless
      // something else has already set drew.
      if (drew == 1 || (c->shown ^ (c->changed == 0 ? 1 : 0)) != 0) {
        DrawChr(c->destSurface, id, nullptr);
        AppendDirtyRect(Graphics.LastDrawRect);
        drew = 1;
      }
    }
  } else {
    drew = 1;
  }
  // Capture pass: each save-under follows its Chr and saves the page under it.
  for (int32_t i = 0; i < list.count; ++i) {
    const int32_t id = list.ids[i];
    ChrRecord* c = ChrAt(id);
    if (!c || c->layer != kLayerFollowing) continue;
    const ChrRecord* f = ChrAt(c->followedChr);
    if (!f) continue;
    c->x = f->x;
    c->y = f->y;
    // Must read the old shown before the next line replaces it: a save-under that was hidden
    // counts as changed when its Chr appears, which forces a fresh capture.
    c->changed = (c->shown == 0 || f->changed) ? 1 : 0;
    c->shown = f->shown;
    if (f->shown && (c->changed || Graphics.RedrawAllFlag || normalDrew != 0)) {
      // A temporary record turns the copy round: the page is the source and the save-under's own
      // source area the destination. With x 100, anchorX 10 and sourceX 32, it reads the page from
      // 90 and writes at 32. Scale, alpha, tone and colour key are neutralised so the pixels are
      // saved as they are, while the real record keeps its settings.
      ChrRecord copy = *c;
      copy.sourceSurface = kWorkPage0;
      copy.sourceX = WrapSub(c->x, c->anchorX);
      copy.sourceY = WrapSub(c->y, c->anchorY);
      copy.anchorX = copy.anchorY = 0;
      copy.x = c->sourceX;
      copy.y = c->sourceY;
      copy.scaleX = copy.scaleY = 1.0f;
      copy.alpha = 255;
      copy.blendMode = kBlendCopy;
      copy.tone = kUntoned;
      copy.toneColour = 0;
      copy.colourKey = kNoColourKey;
      copy.shown = 1;
      copy.changed = 1;
      DrawChrRecord(c->sourceSurface, copy, nullptr);
    }
  }
  // Overlay pass.
  for (int32_t i = 0; i < list.count; ++i) {
    const int32_t id = list.ids[i];
    const ChrRecord* c = ChrAt(id);
    if (!c || c->layer != kLayerOverlay) continue;
    // An unchanged overlay is redrawn too once drew is 1, since a restore or a redrawn normal
    // layer may have wiped it, or an overlay drawn earlier may now cover it.
    if (c->shown && (c->changed || drew == 1)) {
      DrawChr(c->destSurface, id, nullptr);
      AppendDirtyRect(Graphics.LastDrawRect);
      drew = 1;
    }
  }
  return drew;
}

// Clearing saveSurface makes a second call do nothing, so the call in DrawCursorOverlay is
// harmless after the one in ComposeFrame.
int RestoreCursorAreas() {
  int restored = 0;
  for (CursorSaveUnderRecord& r : Graphics.CursorSaveUnder) {
    if (r.saveSurface <= 0) continue;
    DXGLcopyRect(r.saveSurface, &r.saveRect, r.pageSurface, &r.pageRect, kNoColourKey);
    AppendDirtyRect(r.pageRect);
    r.saveSurface = 0;
    restored = 1;
  }
  return restored;
}

namespace {
bool SameRect(const GfxRect& a, const GfxRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

int DrawCursorOverlay(uint32_t flags, int32_t steps) {
  Graphics.CursorOverlayUnchanged = 0;
  CursorOverlayRecord& last = Graphics.LastCursorOverlay;
  if (Graphics.NoDrawFlag) {
    // A count of -1 matches no real count, so the next drawn frame cannot pass for unchanged.
    last.count = -1;
    if (CursorHandle != 0) UpdateCursorShape(0);
    return 0;
  }
  if (flags == 0) {
    RestoreCursorAreas();
  } else {
    // The page was redrawn, so the saved pixels are out of date and are dropped without being
    // copied back.
    for (CursorSaveUnderRecord& r : Graphics.CursorSaveUnder) r.saveSurface = 0;
  }
  const bool pictures = SurfExists(kCursorPictureSurface) && SurfExists(kCursorSaveSurface);
  IconEntry entries[2];
  int count = 0;
  // The page-wait icon first, so the mouse cursor is drawn over it.
  int32_t kind = 0, wx = 0, wy = 0;
  if (FindWaitingWindowCursor(&kind, &wx, &wy) && (CursorHideWord & 0xFF00) == 0 && MessageHideState == 0 &&
      pictures) {
    // Entry 0 serves the mouse cursor below, so kind 0 takes entry 1. The 64-bit sum cannot
    // overflow even for the largest kind.
    const int64_t slot = 1 + static_cast<int64_t>(kind);
    if (slot >= 0 && slot < kCursorIconCount) {
      entries[count++] = IconEntry{CursorIconTable[slot], wx, wy};
    } else {
      DebugLog(0, kLogScript, "page-wait cursor kind %d has no icon entry\n", kind);
    }
  }
  // A non-zero CursorHandle replaces the drawn mouse cursor. CursorForceOn overrides the mode and
  // hide tests, but the two surfaces must still exist.
  if (CursorHandle != 0) {
    UpdateCursorShape(0);
  } else if ((CursorForceOn ||
              (CursorMode != 0 && (CursorHideWord & 0xFF) == 0 && (MessageHideState & 0xFF) == 0)) &&
             pictures) {
    entries[count++] = IconEntry{CursorIconTable[0], CursorPosition.x, CursorPosition.y};
  }
  // An icon number outside the tables draws nothing.
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (entries[i].icon >= 0 && entries[i].icon < kCursorIconCount) {
      entries[kept++] = entries[i];
    } else {
      DebugLog(0, kLogScript, "cursor icon %d out of range (0 to %d)\n", entries[i].icon, kCursorIconCount - 1);
    }
  }
  count = kept;
  if (count == 0) {
    if (Graphics.CursorDrawnFlag == 1) Graphics.RedrawAllFlag = 1;
    Graphics.CursorDrawnFlag = 0;
    last.count = 0;
    return 0;
  }
  GfxRect pictureRects[2], pageRects[2];
  for (int i = 0; i < count; ++i) {
    CursorIconClock& clock = Graphics.CursorIconClocks[entries[i].icon];
    const CursorFrame* frames = CursorFrameTable[entries[i].icon];
    clock.frame = ((clock.frame % kCursorFramesPerIcon) + kCursorFramesPerIcon) % kCursorFramesPerIcon;
    // Time left over carries into the next frame: elapsed 4 plus 3 steps against a duration of 5
    // moves on with 2 left, and a large step count can pass several frames.
    clock.elapsed += steps;
    // A frame of no duration is held: the animation stops there.
    while (frames[clock.frame].duration > 0 && clock.elapsed >= frames[clock.frame].duration) {
      clock.elapsed -= frames[clock.frame].duration;
      // skip counts from the following frame: at frame 2, skip 0 leads to 3 and skip -3 goes back
      // to 0. The double remainder brings negative results into range as well.
      const int64_t next = static_cast<int64_t>(clock.frame) + 1 + frames[clock.frame].skip;
      clock.frame = static_cast<int32_t>(((next % kCursorFramesPerIcon) + kCursorFramesPerIcon) % kCursorFramesPerIcon);
    }
    if (frames[clock.frame].duration <= 0) clock.elapsed = 0;
    const CursorFrame& f = frames[clock.frame];
    pictureRects[i] = GfxRect{f.sourceX, f.sourceY, WrapAdd(f.sourceX, f.width), WrapAdd(f.sourceY, f.height)};
    // The hot spot lands on the wanted point: x 100 with hotX 4 puts the left edge at 96.
    const int32_t left = WrapSub(entries[i].x, f.hotX), top = WrapSub(entries[i].y, f.hotY);
    pageRects[i] = GfxRect{left, top, WrapAdd(left, f.width), WrapAdd(top, f.height)};
  }
  // Nothing else drawn and the same icons, frames and places as last
  // frame: putting them back gives the pixels already presented.
  bool same = flags == 0 && last.count == count;
  for (int i = 0; same && i < count; ++i)
    same = last.icons[i] == entries[i].icon && SameRect(last.picture[i], pictureRects[i]) &&
           SameRect(last.page[i], pageRects[i]);
  last.count = count;
  for (int i = 0; i < count; ++i) {
    last.icons[i] = entries[i].icon;
    last.picture[i] = pictureRects[i];
    last.page[i] = pageRects[i];
  }
  Graphics.CursorDrawnFlag = 1;
  // Saves all places before any icon is drawn; otherwise, where two icons overlap, the second save
  // would hold pixels of the first and restoring would leave them behind.
  for (int i = 0; i < count; ++i) {
    Graphics.CursorSaveUnder[entries[i].icon] =
        CursorSaveUnderRecord{kCursorPictureSurface, pictureRects[i], kCursorSaveSurface, pictureRects[i],
                              kWorkPageAlias0,       pageRects[i]};
    DXGLcopyRect(kWorkPageAlias0, &pageRects[i], kCursorSaveSurface, &pictureRects[i], kNoColourKey);
  }
  for (int i = 0; i < count; ++i) {
    DXGLcopyRect(kCursorPictureSurface, &pictureRects[i], kWorkPageAlias0, &pageRects[i], kCursorColourKey);
    AppendDirtyRect(pageRects[i]);
  }
  // The icons had to be drawn again even so, because the restore had taken them off the page. The
  // return of 0 together with the flag tells ComposeFrame that nothing visible changed.
  if (same) {
    Graphics.CursorOverlayUnchanged = 1;
    return 0;
  }
  return 1;
}

void ClearChrChanged() {
  if (Graphics.NoDrawFlag) return;
  const RedrawListRecord& list = Graphics.RedrawList;
  for (int32_t i = 0; i < list.count; ++i) {
    ChrRecord* c = ChrAt(list.ids[i]);
    // A save-under keeps its flag because the next frame's restore pass reads the value that this
    // frame's capture pass stored.
    if (c && c->layer != kLayerFollowing) c->changed = 0;
  }
  // A hidden widget menu's sprites are never listed, but their change has
  // dirtied their groups once: left set, it would do so every frame for as
  // long as the menu stays hidden.
  for (int32_t w = 0; w * 64 < kWidgetHiddenIds; ++w) {
    for (uint64_t bits = WidgetHiddenChrs.bits[w]; bits != 0; bits &= bits - 1) {
      const int32_t id = w * 64 + __builtin_ctzll(bits);
      ChrRecord* c = ChrAt(id);
      if (c && WidgetHidesChr(id, c->shown) && c->layer != kLayerFollowing) c->changed = 0;
    }
  }
}

ComposeResult ComposeFrame(int32_t steps) {
  ComposeResult r{0, 0, 0};
  Graphics.WorkPageIndex = 0;
  // Last frame's cursors come off the page before anything is drawn, so
  // neither a partial redraw nor the overlays leave a copy of them behind.
  Graphics.DirtyRectList.count = 0;
  const int restored = Graphics.NoDrawFlag ? 0 : RestoreCursorAreas();
  BuildRedrawList();
  SortRedrawList();
  // The list is already built, so a redraw-all raised here does not widen it, but
  // DrawOverlayLayers sees the flag and treats the page as redrawn.
  Graphics.RedrawAllFlag |= PollMovieEvents();
  r.normalDrew = DrawNormalLayer();
  const uint32_t normal = r.normalDrew ? 0x80000000u : 0u;
  r.overlayDrew = DrawOverlayLayers(normal);
  r.cursorDrew = DrawCursorOverlay((r.overlayDrew ? 1u : 0u) | normal, steps);
  if (Graphics.CursorOverlayUnchanged) {
    Graphics.DirtyRectList.count = 0;  // only the cursors' own places, as they were
  } else {
    // When a cursor has just vanished, DrawCursorOverlay returns 0; the restore still changed the
    // page, so it is reported here.
    r.cursorDrew |= restored;
  }
  ClearChrChanged();
  return r;
}

// Takes the smallest wait among the icons last drawn. With duration 5 and elapsed 2 it is 2, since
// the third step reaches 5 and changes the frame. A last count of 0 or -1 skips the loop and gives
// INT32_MAX.
int32_t CursorIconQuietSteps() {
  const CursorOverlayRecord& last = Graphics.LastCursorOverlay;
  int32_t quiet = INT32_MAX;
  for (int i = 0; i < last.count && i < 2; ++i) {
    const int32_t icon = last.icons[i];
    if (icon < 0 || icon >= kCursorIconCount) continue;
    const CursorIconClock& clock = Graphics.CursorIconClocks[icon];
    const int32_t frame = ((clock.frame % kCursorFramesPerIcon) + kCursorFramesPerIcon) % kCursorFramesPerIcon;
    const int32_t duration = CursorFrameTable[icon][frame].duration;
    if (duration <= 0) continue;  // a held frame
    // The step that reaches the frame's end shows the next one.
    quiet = std::min(quiet, std::max(duration - clock.elapsed - 1, 0));
  }
  return quiet;
}

void PresentRect(const GfxRect* rect) { DXGLpresent(Graphics.WorkPageIndex, rect, 1); }
