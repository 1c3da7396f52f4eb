/*
 * Holds all menu state in one record and binds a reference to each field, so that code can use the
 * short names while a reset needs only the record.
 */
#include "menus/menus_state.h"

#include "base/reset.h"

MenusStateRecord Menus;

int32_t (&PopupMenu)[kPopupMenuCount][kPopupEntryCount][kPopupWordCount] = Menus.PopupMenu;
PopupCommandQueueRecord& PopupCommandQueue = Menus.PopupCommandQueue;
PopupEngineRecord& PopupEngine = Menus.PopupEngine;
SpriteMenuSetRecord& MenuSet = Menus.MenuSet;
SpriteMenuSetRecord& SMenuSet = Menus.SMenuSet;
SpriteMenuCycleRecord& MenuCycle = Menus.MenuCycle;
SpriteMenuCycleRecord& SMenuCycle = Menus.SMenuCycle;
HitMapButtonRecord (&HitMapButtons)[kHitMapButtonCount] = Menus.HitMapButtons;
WidgetInputState& WidgetInputs = Menus.WidgetInputs;

// The references need no rebinding, since the record keeps its address.
void ResetMenusState() { ResetRecord(Menus); }
