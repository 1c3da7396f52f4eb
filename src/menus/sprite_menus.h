// Sprite choice menus: a menu of highlight sprites that light while the
// mouse is over their item, run by one waiting command (Menu of the Menu
// set, SMenu of the SMenu set) until the player decides, cancels, or, in the
// polling form, for one step. The Menu set also takes part in the hiding of
// the message windows and steps aside for a hovered hit-map button.
#pragma once
#include <cstdint>

#include "menus/menu_set.h"

// What a cycle of a menu keeps beside its set (neither is saved).
struct SpriteMenuCycleRecord {
  int32_t pressedItem = -1;  // the item under the mouse when a decide button went down; -1 after a result
  int32_t companionsTouched = 0;
};

enum class SpriteMenuKind { Menu, SMenu };

// Fields of the menus' state record (menus/menus_state.h).
extern SpriteMenuSetRecord& SMenuSet;
extern SpriteMenuCycleRecord& MenuCycle;
extern SpriteMenuCycleRecord& SMenuCycle;

// One run of the menu over items 0 to count - 1 (at most 32) with this
// step's input: a decided item or -1 (cancelled) or -2 (Menu's polling form,
// nothing yet) goes into register var (0 to 4999; another is not written).
// True while the menu holds: the command waits and runs again next step.
bool RunSpriteMenu(SpriteMenuKind kind, int32_t count, int32_t var, uint32_t flags, int32_t hitPicture,
                   int32_t alternatePicture);

// The item commands on either set. An item outside 0 to 31 does nothing
// (logged).
void ClearSpriteMenuSet(SpriteMenuSetRecord& set);
void SetSpriteMenuItem(SpriteMenuSetRecord& set, int32_t item, int32_t object, int32_t present);
void AddSpriteMenuCompanion(SpriteMenuSetRecord& set, int32_t object);
void RemoveSpriteMenuCompanion(SpriteMenuSetRecord& set, int32_t object);
// The item's flags into *out; false for an item outside 0 to 31.
bool ReadSpriteMenuItemFlags(const SpriteMenuSetRecord& set, int32_t item, uint32_t* out);
// Mode 1 ors the value in, 2 clears its bits, any other mode replaces the flags.
void ChangeSpriteMenuItemFlags(SpriteMenuSetRecord& set, int32_t item, uint32_t value, int32_t mode);
