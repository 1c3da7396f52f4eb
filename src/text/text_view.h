// What the layers below the message windows read of them: the hide words
// and the page-wait state the composition draws the page-wait icon from.
// Until the message windows are built these are plain data words.
#pragma once
#include <cstdint>

// Non-zero while the message windows are hidden (byte 0 also hides the
// software cursor).
extern int32_t MessageHideState;
// Byte 0 hides the software cursor, byte 1 (bits 8 to 15) the page-wait icon.
extern int32_t CursorHideWord;

inline constexpr int kMessageWindowCount = 32;
// The page-wait fields of each message window: waiting at a page wait, the
// wait cursor's kind and position.
struct PageWaitView {
  int32_t waiting;
  int32_t cursorKind;
  int32_t cursorX, cursorY;
};
extern PageWaitView MessageWindowWaits[kMessageWindowCount];

// The first window (in table order) whose waiting flag is set: 1 with its
// cursor kind and position, 0 when none waits.
int FindWaitingWindowCursor(int32_t* kind, int32_t* x, int32_t* y);

// 1 while smooth text is off (text drawn at its own size, not at double
// size and halved): the Chr command CAdjMsg fits a window's Chr by it.
int32_t SmoothTextOffNow();

// Back to no window waiting and nothing hidden.
void ResetTextView();
