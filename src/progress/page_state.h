// What lower subsystems read and write of the current page and of a running
// page replay, through this one narrow header of the page layer: whether the
// page was read before, its page word and flags, its voice, the name-plate
// word of its text, and what the replay of an earlier page keeps per page.
#pragma once
#include <cstdint>

// 1 when the current page had been read before (the page start sets it), 0
// after IPageReset or while no page has started.
int32_t CurrentPageRead();

// The auto-mode wait in milliseconds after a page not read before (0) and
// after one read before (1); set by the user-settings exchange.
extern int32_t (&AutoWaitTime)[2];

// The page id in bits 0 to 27 and the page kind in bits 28 to 31; -1 while
// no page is current.
inline constexpr int32_t kPageWordNone = -1;
inline constexpr int32_t kPageWordIdMask = 0x0FFFFFFF;
inline constexpr int kPageWordKindShift = 28;
extern int32_t& PageWord;
// The page flags of the current page (the page word's id); 0 without one.
int32_t CurrentPageFlags();
// PageFlags bits 8 to 11: the page-wait cursor's kind.
inline constexpr int32_t kPageFlagsCursorKindMask = 0xF00;
inline constexpr int kPageFlagsCursorKindShift = 8;

// The first voice of the page {track, character, number, volume} and
// whether it was recorded (0: the next voice of the page is).
inline constexpr int kPageVoiceWords = 4;
extern int32_t (&PageVoice)[kPageVoiceWords];
extern int32_t& PageVoiceSet;

// The name-plate word of the page: 0 until the first page starts; bit 0x20
// a speaker was set on the page, bit 0x40 its plate was drawn.
extern int32_t& NamePlateFlags;
inline constexpr int32_t kNamePlateSpeakerSet = 0x20;
inline constexpr int32_t kNamePlateDrawn = 0x40;

// A replay: the window it draws into and the kind of the replayed page, and
// per page of the replay (0 to 127) the two text rectangles and the voice
// it had (track -1: none).
inline constexpr int kReplaySlotCount = 128;
extern int32_t& ReplayWindowId;
extern int32_t& ReplayPageKind;
extern int32_t (&WindowRects)[kReplaySlotCount][2][4];
extern int32_t (&ReplayVoices)[kReplaySlotCount][kPageVoiceWords];
