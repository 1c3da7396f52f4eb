// What the layers below the message windows read of them: the hide words
// and the page-wait state the composition draws the page-wait icon from,
// and the smooth-text word the Chr command CAdjMsg fits a window by. The
// storage is the message layer's record (text/message_state.h).
#pragma once
#include <cstdint>

// Non-zero while the message windows are hidden: the request that hid them.
extern int32_t& MessageHideState;
// Byte 0 hides the software cursor, byte 1 (bits 8 to 15) the page-wait
// icon, byte 2 keeps the page waits waiting and blocks the skip hot keys.
extern int32_t& CursorHideWord;

inline constexpr int kMessageWindowCount = 32;

// The first window (in table order) whose waiting flag is set: 1 with its
// cursor kind and position, 0 when none waits.
int FindWaitingWindowCursor(int32_t* kind, int32_t* x, int32_t* y);

// 1 while smooth text is off (text drawn at its own size, not at double
// size and halved).
int32_t SmoothTextOffNow();

// The message layer's record back to a fresh process: no window, none
// waiting, nothing hidden.
void ResetTextView();
