// The state of the menus: the popup command menus with their queue, the
// two sprite menu sets, the hit-map buttons and the widget menus' input.
// One record, one reset; adding a global of the menus is adding a field
// here.
#pragma once
#include <cstdint>

#include "menus/hit_map_buttons.h"
#include "menus/menu_set.h"
#include "menus/popup.h"
#include "menus/sprite_menus.h"
#include "menus/widget_input.h"

struct MenusStateRecord {
  // Popup command menus: the scripts' words, the queue and what the engine
  // keeps of the open menus.
  int32_t PopupMenu[kPopupMenuCount][kPopupEntryCount][kPopupWordCount] = {};
  PopupCommandQueueRecord PopupCommandQueue = {};
  PopupEngineRecord PopupEngine = {};

  // Sprite choice menus: the Menu set (kept in every state image) and the
  // SMenu set, each with its cycle.
  SpriteMenuSetRecord MenuSet = {};
  SpriteMenuSetRecord SMenuSet = {};
  SpriteMenuCycleRecord MenuCycle = {};
  SpriteMenuCycleRecord SMenuCycle = {};

  HitMapButtonRecord HitMapButtons[kHitMapButtonCount] = {};

  WidgetInputState WidgetInputs = {};
};
extern MenusStateRecord Menus;

// Back to the state of a fresh process.
void ResetMenusState();
