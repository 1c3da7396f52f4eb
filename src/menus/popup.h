// Popup command menus and widget menus: the per-step drivers and the control
// operation the window procedure uses for the close box.
#pragma once
#include <cstdint>

// A queued command: bits 0-7 the operation, bits 8-15 the menu.
inline constexpr uint32_t kPopupOpenMenu = 0x01;
inline constexpr uint32_t kPopupSaveThumbnail = 0xF2;
inline constexpr uint32_t kPopupQuitWithVoice = 0xF1;
inline constexpr uint32_t kPopupQuit = 0xFF;
inline constexpr uint32_t PopupCommand(uint32_t operation, uint32_t menu) { return operation | (menu << 8); }
// PopupMenuControl's operations.
inline constexpr int32_t kPopupControlFlags = 2;   // the flag word of a menu
inline constexpr int32_t kPopupControlQueue = 19;  // queue a command (menu and value -1)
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
// kPopupControlFlags: the flag word of `menu`. kPopupControlQueue (menu -1,
// value -1): queue *word.
int PopupMenuControl(int32_t sub, int32_t menu, int32_t value, int32_t* word);
void UpdateWidgetMenus();

void ResetPopupMenus();
