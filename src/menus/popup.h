// Popup command menus: up to 16 small sprite menus that the engine opens,
// drives and closes by itself, described word by word by the scripts, and
// the queue of PopupCommands through which the close box, the scripts and
// the menus' own items open and close them, quit and ask for a save. The
// per-step drivers of the popup and widget menus, and the control operation
// the window procedure uses for the close box.
#pragma once
#include <cstdint>

#include "menus/menu_numbers.h"

// A menu: 16 entries of 32 words. Entry 0 the header, entry 1 the frame's
// look, entries 2k + 2 and 2k + 3 the normal and lit looks of item k.
inline constexpr int kPopupMenuCount = 16;
inline constexpr int kPopupEntryCount = 16;
inline constexpr int kPopupWordCount = 32;
inline constexpr int kPopupItemMax = 7;
inline constexpr int kPopupQueueSize = 16;

struct PopupCommandQueueRecord {
  uint32_t commands[kPopupQueueSize];  // from the front
  int32_t count;
};

// What the engine keeps of the menus beside their words.
struct PopupEngineRecord {
  uint32_t openMenus;  // bit m: menu m is open (its flag word's open bit follows it)
  uint32_t described;  // bit m: ExCmdCtrl 1 wrote an entry of menu m since the last clear
  uint32_t withChrs;   // bit m: menu m made its Chrs when it opened
  int32_t x[kPopupMenuCount], y[kPopupMenuCount];  // where each open menu stands
  // The words the first menu to open found: the last one to close gives
  // them back, whatever order the menus close in.
  int32_t savedCursorForceOn, savedCursorHideWord, savedOverlayOff;
};

// Fields of the menus' state record (menus/menus_state.h).
extern int32_t (&PopupMenu)[kPopupMenuCount][kPopupEntryCount][kPopupWordCount];
extern PopupCommandQueueRecord& PopupCommandQueue;
extern PopupEngineRecord& PopupEngine;

// The queue operations 16 to 21 on a queue. A menu's commands are those
// whose menu number (bits 8-15) is `menu`, in queue order; a negative menu
// counts every command. The n-th counts from 0 among them, a negative n is
// the first. With no n-th, 18, 20 and 21 fall back to the menu's last
// command when n is at least the queue's count and the menu has one; 19
// then inserts right behind it, and else at the end. An insertion into a
// full queue loses its last command; one at position 16 is dropped.
// Results: 17 the number of the menu's commands; 18 the command found (or
// that number); 19 to 21 the number of the menu's commands ahead of the
// place found (0 for a negative n), or that number when there was none;
// 16 and any other operation 0.
int32_t PopupQueueControl(PopupCommandQueueRecord& queue, int32_t sub, int32_t menu, int32_t n, uint32_t command);

// The scripts' and the close box's operation on the menus and the queue:
// 0 closes every open menu and clears all words and the queue; 1 writes the
// 32 words at `words` (null: zeros) into (menu, entry); 2 reads word
// *words of (menu, entry); 16 to 21 as PopupQueueControl with n = value and
// the command *words (null: 0). Menus, entries and words outside the table
// give 0 and change nothing.
int32_t PopupMenuControl(int32_t sub, int32_t menu, int32_t value, const int32_t* words);

// Once per logic step before the scripts: carries out the queued commands,
// then drives the open menus. Bit 0 of the result: an open menu pauses the
// game (the step then runs no script, widget, chip or channel work).
int UpdatePopupMenus();

// The system voice a menu's voice code plays with global value 27 = pick.
struct MenuVoiceChoice {
  bool play;
  int32_t group, variant;
};
MenuVoiceChoice ChooseMenuVoice(int32_t code, int32_t pick);
// Plays it on the system-voice channel.
void PlayMenuVoice(int32_t code);

void UpdateWidgetMenus();
