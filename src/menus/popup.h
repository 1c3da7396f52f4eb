// Popup command menus and widget menus: the per-step drivers and the control
// operation the window procedure uses for the close box.
#pragma once
#include <cstdint>

// A queued command: bits 0-7 the operation, bits 8-15 the menu.
inline constexpr int kPopupQueueSize = 16;
inline constexpr int kPopupMenuCount = 16;
inline constexpr uint32_t kPopupMenuOpen = 0x40000000u;

extern uint32_t PopupCommandQueue[kPopupQueueSize];
extern int32_t PopupCommandCount;
extern uint32_t PopupMenuFlags[kPopupMenuCount];
// The system-voice group the quit-with-voice command plays at shutdown.
extern int32_t PopupFarewellVoiceSetting;

// Runs the queued commands; bit 0 of the result: an open menu pauses the game.
int UpdatePopupMenus();
// Sub 2: the flag word of `menu`. Sub 19 (menu -1, value -1): queue *word.
int PopupMenuControl(int32_t sub, int32_t menu, int32_t value, int32_t* word);
void UpdateWidgetMenus();

void ResetPopupMenus();
