// The numbers the menus read and write: mailbox registers of the hit-map
// buttons, the bits of sprite-menu items and of the Menu command, the popup
// menus' flag word and commands, and the system sounds' channels.
#pragma once
#include <cstdint>

#include "progress/progress_numbers.h"

// Mailbox registers of the hit-map buttons, a bit per button. The hover
// mask (94, kHitMapHoverRegister) has its name with the page wait, which
// reads it too: MWBTUpdate writes it, the sprite menus step aside for it.
inline constexpr int kHitMapEnabledRegister = 90;
inline constexpr int kHitMapPreviousHoverRegister = 95;  // the hover mask of the update before
inline constexpr int kHitMapDisabledRegister = 96;
inline constexpr int kHitMapState2Register = 97;
inline constexpr int kHitMapState3Register = 98;
inline constexpr int kHitMapButtonCount = 32;
// MWBTUpdate's flag: "SEcmove" when a button becomes hovered.
inline constexpr int32_t kHitMapMoveSound = 0x40000;

// The logical buttons the menus take.
inline constexpr uint32_t kMenuButtonDecide = 0x10, kMenuButtonCancel = 0x20;
inline constexpr uint32_t kMenuButtonsBack = 0x40000005u;     // left, up, page up
inline constexpr uint32_t kMenuButtonsForward = 0x8000000Au;  // right, down, page down
// The sprite menus press and release on the decide button and buttons 14, 15.
inline constexpr uint32_t kSpriteMenuDecideButtons = 0xC010;

// MenuItemFlags: the scripts' bits and the menu's own, per item.
inline constexpr uint32_t kItemDefined = 0x80000000u;
inline constexpr uint32_t kItemDisabled = 0x40000000u;
inline constexpr uint32_t kItemForcedLit = 0x8000000u;
inline constexpr uint32_t kItemForcedUnlit = 0x4000000u;
inline constexpr uint32_t kItemHovered = 0x2000;
inline constexpr uint32_t kItemLit = 0x800;    // the highlight was switched on in this step
inline constexpr uint32_t kItemUnlit = 0x400;  // set in every step in which kItemLit is not
inline constexpr uint32_t kItemStepBits = 0x8000 | kItemHovered | kItemLit;  // cleared at every run

// The Menu command's flags.
inline constexpr uint32_t kMenuHoverSound = 0x1;
inline constexpr uint32_t kMenuDecideSound = 0x2;
inline constexpr uint32_t kMenuCancelButton = 0x4;
inline constexpr uint32_t kMenuCancelButtonSound = 0x8;
inline constexpr uint32_t kMenuRectCancel = 0x10;
inline constexpr uint32_t kMenuRectCancelSound = 0x20;
inline constexpr uint32_t kMenuReleaseCancel = 0x40;
inline constexpr uint32_t kMenuReleaseCancelSound = 0x80;
inline constexpr uint32_t kMenuPoll = 0x8000;
// Results besides an item.
inline constexpr int32_t kMenuCancelled = -1;
inline constexpr int32_t kMenuNothingYet = -2;
inline constexpr int32_t kMenuPressedNothing = 255;  // the pressed item when a press found none

// The popup menus' flag word (word 0 of the header).
inline constexpr uint32_t kPopupEnabled = 0x80000000u;
inline constexpr uint32_t kPopupMenuOpen = 0x40000000u;
inline constexpr uint32_t kPopupHidesHigher = 0x08000000u;
inline constexpr uint32_t kPopupFreezesHigher = 0x04000000u;
inline constexpr uint32_t kPopupPauses = 0x02000000u;
inline constexpr uint32_t kPopupOnePerStep = 0x01000000u;
inline constexpr uint32_t kPopupMoveSound = 0x00400000u;
inline constexpr uint32_t kPopupCancelSound = 0x00200000u;
inline constexpr uint32_t kPopupDecideSound = 0x00100000u;
inline constexpr uint32_t kPopupActOnPress = 0x00010000u;
inline constexpr uint32_t kPopupWarpToDefault = 0x00002000u;
inline constexpr uint32_t kPopupPlaceAtMouse = 0x00001000u;
inline constexpr uint32_t kPopupSawCursorForced = 0x00000800u;
inline constexpr uint32_t kPopupSawOverlayOff = 0x00000200u;
inline constexpr uint32_t kPopupHoveredItems = 0x000000FFu;

// Header words.
inline constexpr int kPopupWordFlags = 0;
inline constexpr int kPopupWordItemCount = 1;
inline constexpr int kPopupWordDefaultItem = 2;
inline constexpr int kPopupWordOpenVoice = 3;
inline constexpr int kPopupWordCancelCommand = 4;
inline constexpr int kPopupWordCancelVoice = 5;
inline constexpr int kPopupWordDecideCommand = 6;  // + 2k
inline constexpr int kPopupWordDecideVoice = 7;    // + 2k
inline constexpr int kPopupWordSavedHideWord = 30;
inline constexpr int kPopupWordLastCommand = 31;
// Look words.
inline constexpr int kLookPicture = 0, kLookMask = 1, kLookChr = 2;
inline constexpr int kLookSourceX = 3, kLookSourceY = 4, kLookWidth = 5, kLookHeight = 6;
inline constexpr int kLookAnchorX = 7, kLookAnchorY = 8;
inline constexpr int kLookX = 9, kLookY = 10, kLookDepth = 11, kLookPriority = 12;

// A PopupCommand: bits 0-7 the operation, bits 8-15 the menu.
inline constexpr uint32_t kPopupClose = 0x00;
inline constexpr uint32_t kPopupOpenMenu = 0x01;
inline constexpr uint32_t kPopupCloseChain = 0xF0;
inline constexpr uint32_t kPopupQuitWithVoice = 0xF1;
inline constexpr uint32_t kPopupSaveThumbnail = 0xF2;
inline constexpr uint32_t kPopupQuit = 0xFF;
inline constexpr uint32_t PopupCommand(uint32_t operation, uint32_t menu) { return operation | (menu << 8); }

// PopupMenuControl's operations.
inline constexpr int32_t kPopupControlClearAll = 0;
inline constexpr int32_t kPopupControlWrite = 1;
inline constexpr int32_t kPopupControlRead = 2;
inline constexpr int32_t kPopupControlRemoveAll = 16;
inline constexpr int32_t kPopupControlCount = 17;
inline constexpr int32_t kPopupControlGet = 18;
inline constexpr int32_t kPopupControlInsert = 19;
inline constexpr int32_t kPopupControlReplace = 20;
inline constexpr int32_t kPopupControlRemove = 21;

// The system sounds, loaded on these channels at start-up, and the system
// voices' channel.
inline constexpr int32_t kMoveSoundChannel = 31;    // "SEcmove"
inline constexpr int32_t kDecideSoundChannel = 30;  // "SEok"
inline constexpr int32_t kCancelSoundChannel = 29;  // "SEcancel"
inline constexpr int32_t kMenuVoiceChannel = 7;
