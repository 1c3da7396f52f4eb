/*
 * Runs one step of a choice menu made of highlight sprites. RunSpriteMenu binds the chosen set and
 * cycle record into a MenuRun, carries out a pending hide or show of the message windows, hit
 * tests the items and then looks at decide, cancel and arrow input, in that order. A true result
 * keeps the command waiting; false means a result has gone into the register. The pressed item
 * lives in the cycle record, because press and release usually fall in different steps. The
 * remaining functions edit a set between runs.
 */
#include "menus/sprite_menus.h"

#include <algorithm>

#include "base/debug_log.h"
#include "base/input_state.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/surface.h"
#include "menus/menu_numbers.h"
#include "menus/menus_state.h"
#include "script/registers.h"
#include "shell/cursor_state.h"
#include "shell/cursor_warp.h"
#include "sound/sound_commands.h"
#include "text/message_state.h"
#include "text/text_draw.h"

namespace {

bool ItemInRange(int32_t item, const char* what) {
  if (item >= 0 && item < kMenuItemCount) return true;
  DebugLog(0, kLogMenus, "%s: item %d is not 0 to 31\n", what, item);
  return false;
}

// A sprite of the menu: a Chr id 0 to 1499 that has a Chr.
ChrRecord* Sprite(int32_t id) { return id >= 0 && id < kSpriteChrCount ? ChrAt(id) : nullptr; }

// Raises changed even when the value stays the same, so callers that run every step compare shown
// first.
void SetShown(ChrRecord& c, int32_t shown) {
  c.shown = shown;
  c.changed = 1;
}
// Lit and unlit exclude each other: setting one bit clears the other.
void MarkLit(uint32_t& flags) { flags = (flags | kItemLit) & ~kItemUnlit; }
void MarkUnlit(uint32_t& flags) { flags = (flags | kItemUnlit) & ~kItemLit; }

void PlayMenuSound(const char* name, int32_t channel) { PlayLoadedSound(name, channel, -1, -1, 100, 100); }

// The set and cycle are references, so what the helpers write through this short-lived bundle
// lands in the lasting records.
struct MenuRun {
  SpriteMenuKind kind;
  SpriteMenuSetRecord& set;
  SpriteMenuCycleRecord& cycle;
  int32_t count;
  int32_t var;
  uint32_t flags;
};

bool IsMenu(const MenuRun& r) { return r.kind == SpriteMenuKind::Menu; }

// The Menu set stands still while the mouse cursor or the skip hot keys are
// held off, or the message windows are hidden.
bool Blocked(const MenuRun& r) {
  // Bits 0 to 7 and 16 to 23 of the word block; its other two bytes are ignored. An SMenu run is
  // not blocked by either condition.
  return IsMenu(r) && ((static_cast<uint32_t>(CursorHideWord) & 0x00FF00FFu) != 0 || MessageHideState != 0);
}

// Clamped so that loops over the companions stay inside the array whatever count the record holds.
int32_t CompanionCount(const SpriteMenuSetRecord& set) {
  return std::clamp(set.companionCount, 0, kMenuCompanionMax);
}

// The Menu set carries out a pending hide or show of the message windows
// on its items and companions.
void CarryOutMessageHiding(MenuRun& r) {
  SpriteMenuSetRecord& set = r.set;
  if (Blocked(r) && ShowRequest != 0) {
    for (int i = 0; i < CompanionCount(set); ++i)
      if (ChrRecord* c = Sprite(set.companions[i]); c && !c->shown) SetShown(*c, 1);
    // Only items with a forced state are settled here. The others stay as they are until the hit
    // test of an unblocked run.
    for (int i = 0; i < r.count; ++i) {
      ChrRecord* c = Sprite(set.objects[i]);
      if (!set.present[i] || !c) continue;
      if ((set.itemFlags[i] & kItemForcedUnlit) && c->shown) {
        MarkUnlit(set.itemFlags[i]);
        SetShown(*c, 0);
      }
      if ((set.itemFlags[i] & kItemForcedLit) && !c->shown) {
        MarkLit(set.itemFlags[i]);
        SetShown(*c, 1);
      }
    }
    ShowRequest = 0;
    MessageHideState = 0;
    TextDraw.SmoothTextOff = SmoothTextOffSaved;
    // Forgetting the press keeps one made before the change from deciding afterwards, and clearing
    // companionsTouched makes the next run mark the companions changed again.
    r.cycle.pressedItem = -1;
    r.cycle.companionsTouched = 0;
  } else if (!Blocked(r) && HideRequest != 0) {
    for (int i = 0; i < CompanionCount(set); ++i)
      if (ChrRecord* c = Sprite(set.companions[i]); c && c->shown) SetShown(*c, 0);
    // Hiding overrides the forced-lit flag: an item that is present and has a sprite goes dark.
    for (int i = 0; i < r.count; ++i) {
      ChrRecord* c = Sprite(set.objects[i]);
      if (!set.present[i] || !c) continue;
      MarkUnlit(set.itemFlags[i]);
      SetShown(*c, 0);
    }
    // Only a copy is taken here, for the show branch to put back. The request's own value becomes
    // the hide state, which makes Blocked true from now on.
    SmoothTextOffSaved = TextDraw.SmoothTextOff;
    MessageHideState = HideRequest;
    HideRequest = 0;
    r.cycle.pressedItem = -1;
    r.cycle.companionsTouched = 0;
  }
}

// Whether the item's hit picture has a pixel under the mouse: the sprite
// shows the hit picture (or the alternate picture at its work values 0
// and 1) for one read, without its colour key, and is put back (the fields
// the read changes: it changes nothing else). hitPicture is the picture
// found loaded, alternate whether it is the alternate one.
bool ItemUnderMouse(ChrRecord& c, int32_t id, int32_t hitPicture, bool alternate) {
  const int64_t mx = CursorPosition.x, my = CursorPosition.y;
  const int64_t left = int64_t(c.x) - c.anchorX, top = int64_t(c.y) - c.anchorY;
  // The cheap rectangle test comes first; right and bottom edges are outside. With x 100, anchor
  // 10 and width 40 it covers 90 to 129.
  if (!(left <= mx && mx < left + c.sourceWidth && top <= my && my < top + c.sourceHeight)) return false;
  const int32_t surface = c.sourceSurface, sourceX = c.sourceX, sourceY = c.sourceY;
  const uint32_t key = c.colourKey;
  // ChrPixelAtMouse takes an id, so the record itself has to carry the hit picture during the
  // read.
  c.sourceSurface = hitPicture;
  if (alternate) {
    c.sourceX = c.work[0];
    c.sourceY = c.work[1];
  }
  c.colourKey = 0;
  const uint32_t pixel = ChrPixelAtMouse(id);
  c.sourceSurface = surface;
  c.sourceX = sourceX;
  c.sourceY = sourceY;
  c.colourKey = key;
  // The top byte is ignored, so a black pixel of the hit picture counts as a miss.
  return (pixel & 0xFFFFFF) != 0;
}

void EndCycle(MenuRun& r, int32_t result) {
  SetRegister(r.var, result);
  r.cycle.pressedItem = -1;
  r.cycle.companionsTouched = 0;
  if (!IsMenu(r)) CursorForceOn = 0;
}

// Unlike a decision, a cancel leaves the highlights as they are.
void CancelEnd(MenuRun& r, bool sound) {
  if (sound) PlayMenuSound("SEcancel", kCancelSoundChannel);
  EndCycle(r, kMenuCancelled);
}

// A disabled item can still be hovered and lit; it just cannot be decided or reached by the
// arrows.
bool Decidable(uint32_t flags) { return (flags & kItemDefined) && !(flags & kItemDisabled); }

// The arrow keys put the mouse on the next or the previous decidable item.
void MoveByArrows(const MenuRun& r, int32_t hovered) {
  const int32_t n = r.count;
  if (n <= 0) return;
  const uint32_t repeat = LogicalButtons[kButtonsRepeat];
  int32_t from = 0, step = 0;
  if (repeat & kMenuButtonsBack) {
    from = hovered >= 0 ? hovered : 0;
    // Adding n - 1 modulo n goes back by one: with 5 items, item 0 leads to (0 + 4) % 5 = 4.
    step = n - 1;
  } else if (repeat & kMenuButtonsForward) {
    // With nothing hovered, forward starts from the last item so that item 0 is tried first; back
    // starts from 0 and tries the last item first.
    from = hovered >= 0 ? hovered : n - 1;
    step = 1;
  } else {
    return;
  }
  int32_t found = -1;
  for (int32_t k = 1, j = from; k <= n; ++k) {
    j = (j + step) % n;
    if (Decidable(r.set.itemFlags[j])) {
      found = j;
      break;
    }
  }
  if (found < 0 || found == from) return;
  if (const ChrRecord* c = Sprite(r.set.objects[found])) {
    // The mouse lands a quarter of the shorter side in from the sprite's position: 10 pixels for a
    // 200 by 40 sprite.
    const int32_t d = std::min(c->sourceWidth, c->sourceHeight) / 4;
    MoveCursorTo(static_cast<int32_t>(int64_t(c->x) + d), static_cast<int32_t>(int64_t(c->y) + d));
  }
}

}  // namespace

bool RunSpriteMenu(SpriteMenuKind kind, int32_t count, int32_t var, uint32_t flags, int32_t hitPicture,
                   int32_t alternatePicture) {
  const bool menu = kind == SpriteMenuKind::Menu;
  MenuRun r{kind, menu ? MenuSet : SMenuSet, menu ? MenuCycle : SMenuCycle, std::clamp(count, 0, kMenuItemCount),
            var, flags};
  SpriteMenuSetRecord& set = r.set;
  // Done once per cycle; the flag falls back to 0 when the cycle ends or the message windows are
  // hidden or shown.
  if (!r.cycle.companionsTouched) {
    for (int i = 0; i < CompanionCount(set); ++i)
      if (ChrRecord* c = Sprite(set.companions[i])) c->changed = 1;
    r.cycle.companionsTouched = 1;
  }
  if (menu) CarryOutMessageHiding(r);

  // Read after the hiding was carried out, since that may have changed the hide state.
  const bool blocked = Blocked(r);
  // The hit picture when it is loaded, else the alternate one; with
  // neither no item is hovered.
  const bool hit = hitPicture >= 0 && DXGLsurfReady(hitPicture);
  const bool alternate = !hit && alternatePicture >= 0 && DXGLsurfReady(alternatePicture);
  const int32_t picture = hit ? hitPicture : alternatePicture;
  int32_t hovered = -1;
  for (int i = 0; i < r.count; ++i) {
    uint32_t& f = set.itemFlags[i];
    // The step bits are renewed before the skip below, so blocked and absent items do not keep
    // last step's hover.
    f = (f & ~kItemStepBits) | kItemUnlit;
    if (blocked || !set.present[i]) continue;
    ChrRecord* c = Sprite(set.objects[i]);
    if (!c) continue;
    if ((hit || alternate) && ItemUnderMouse(*c, set.objects[i], picture, alternate)) {
      f |= kItemHovered;
      // Where items overlap, the highest number becomes the hovered one.
      hovered = i;
      if (!(f & kItemForcedUnlit) && !c->shown) {
        if (flags & kMenuHoverSound) PlayMenuSound("SEcmove", kMoveSoundChannel);
        SetShown(*c, 1);
        MarkLit(f);
      }
    } else if ((f & kItemForcedLit) && !c->shown) {
      SetShown(*c, 1);
      MarkLit(f);
    } else if (!(f & kItemForcedLit) && c->shown) {
      SetShown(*c, 0);
      MarkUnlit(f);
    }
  }
  // The command keeps waiting, and no button, rectangle or arrow is looked at.
  if (blocked) return true;

  // A decide press or release over a hovered hit-map button is the button's.
  const bool buttonHovered = menu && GetRegister(kHitMapHoverRegister) != 0;
  const uint32_t pressed = LogicalButtons[kButtonsPressed];
  if ((pressed & kSpriteMenuDecideButtons) && !(buttonHovered && (pressed & kMenuButtonDecide)))
    r.cycle.pressedItem = hovered >= 0 ? hovered : kMenuPressedNothing;
  uint32_t released = LogicalButtons[kButtonsReleased] & kSpriteMenuDecideButtons;
  // Only this one button is given up; other decide buttons still reach the menu.
  if (buttonHovered) released &= ~kMenuButtonDecide;
  if (released) {
    // A decision needs press and release on the same item. A release elsewhere, or on an item that
    // is not decidable, falls through to the release cancel.
    if (hovered >= 0 && hovered == r.cycle.pressedItem && Decidable(set.itemFlags[hovered])) {
      if (flags & kMenuDecideSound) PlayMenuSound("SEok", kDecideSoundChannel);
      for (int i = 0; i < r.count; ++i) {
        ChrRecord* c = Sprite(set.objects[i]);
        if (!set.present[i] || !c) continue;
        MarkUnlit(set.itemFlags[i]);
        SetShown(*c, 0);
      }
      EndCycle(r, hovered);
      return false;
    }
    if ((flags & kMenuReleaseCancel) && r.cycle.pressedItem >= 0) {
      CancelEnd(r, flags & kMenuReleaseCancelSound);
      return false;
    }
  }
  if ((LogicalButtons[kButtonsReleased] & kMenuButtonCancel) && (flags & kMenuCancelButton)) {
    CancelEnd(r, flags & kMenuCancelButtonSound);
    return false;
  }
  if (flags & kMenuRectCancel) {
    const int64_t mx = CursorPosition.x, my = CursorPosition.y;
    // Left and top belong to the rectangle, right and bottom do not.
    if (!(set.rect[0] <= mx && mx < set.rect[2] && set.rect[1] <= my && my < set.rect[3])) {
      CancelEnd(r, flags & kMenuRectCancelSound);
      return false;
    }
  }
  MoveByArrows(r, hovered);
  if (menu && (flags & kMenuPoll)) {
    // False lets the script go on, but the cycle is not ended: a press seen by one poll can still
    // be decided by a release in a later one.
    SetRegister(var, kMenuNothingYet);
    return false;
  }
  return true;
}

// The sprites themselves are not touched, so a highlight that is shown stays shown.
void ClearSpriteMenuSet(SpriteMenuSetRecord& set) {
  std::fill(std::begin(set.objects), std::end(set.objects), 0);
  std::fill(std::begin(set.present), std::end(set.present), 0);
  std::fill(std::begin(set.itemFlags), std::end(set.itemFlags), 0u);
  // The companions stay; only their count goes.
  set.companionCount = 0;
}

void SetSpriteMenuItem(SpriteMenuSetRecord& set, int32_t item, int32_t object, int32_t present) {
  if (!ItemInRange(item, "SetMenu")) return;
  set.objects[item] = object;
  set.present[item] = present;
  // The other flags survive, so setting an item again keeps it disabled or forced.
  set.itemFlags[item] |= kItemDefined;
}

void AddSpriteMenuCompanion(SpriteMenuSetRecord& set, int32_t object) {
  const int32_t n = CompanionCount(set);
  // An object already held is not added twice.
  if (std::find(set.companions, set.companions + n, object) != set.companions + n) return;
  if (n >= kMenuCompanionMax) {
    DebugLog(0, kLogMenus, "MenuCSet: %d companions are held; %d is not added\n", n, object);
    return;
  }
  set.companions[n] = object;
  set.companionCount = n + 1;
}

void RemoveSpriteMenuCompanion(SpriteMenuSetRecord& set, int32_t object) {
  const int32_t n = CompanionCount(set);
  // -1 drops all companions at once.
  if (object == -1) {
    set.companionCount = 0;
    return;
  }
  int32_t* at = std::find(set.companions, set.companions + n, object);
  if (at == set.companions + n) return;
  std::copy(at + 1, set.companions + n, at);
  set.companionCount = n - 1;
}

bool ReadSpriteMenuItemFlags(const SpriteMenuSetRecord& set, int32_t item, uint32_t* out) {
  if (!ItemInRange(item, "MenuStsGet")) return false;
  *out = set.itemFlags[item];
  return true;
}

void ChangeSpriteMenuItemFlags(SpriteMenuSetRecord& set, int32_t item, uint32_t value, int32_t mode) {
  if (!ItemInRange(item, "MenuStsSet")) return;
  uint32_t& f = set.itemFlags[item];
  // Replacing the flags with a value that lacks kItemDefined makes the item undecidable.
  f = mode == 1 ? f | value : mode == 2 ? f & ~value : value;
}
