// Registers the page layer reads (mailboxes between the scripts and the
// engine); every other register belongs to the scripts.
#pragma once

#include "script/registers.h"

// Bits 0-7: the page-hook classes (compared with PageFlags bits 24-31);
// bit 16 a memory save at shutdown (kMemorySaveRegister).
inline constexpr int kPageHookRegister = kMemorySaveRegister;
// Bits 0-7: hook classes that call no hook.
inline constexpr int kPageHookExcludeRegister = 24;
// Non-zero while a hit-map button is hovered: a decide press is the button's.
inline constexpr int kHitMapHoverRegister = 94;
// 0: the save thumbnail is not taken.
inline constexpr int kSaveThumbnailRegister = 160;
// 0: the save thumbnail shows the Chrs of redraw groups 0 and 1 too.
inline constexpr int kThumbnailGroupsRegister = 1502;
