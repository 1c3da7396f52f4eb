/*
 * Keeps the hide words and page-wait table as plain globals, with a search that stops at the first
 * waiting entry.
 */
#include "text/text_view.h"

#include "text/text_draw.h"

int32_t MessageHideState = 0;
int32_t CursorHideWord = 0;
PageWaitView MessageWindowWaits[kMessageWindowCount];

int FindWaitingWindowCursor(int32_t* kind, int32_t* x, int32_t* y) {
  for (const PageWaitView& w : MessageWindowWaits) {
    if (!w.waiting) continue;
    // Null outputs are skipped; when no window waits, none is written.
    if (kind) *kind = w.cursorKind;
    if (x) *x = w.cursorX;
    if (y) *y = w.cursorY;
    return 1;
  }
  return 0;
}

int32_t SmoothTextOffNow() { return TextDraw.SmoothTextOff; }

void ResetTextView() {
  MessageHideState = 0;
  CursorHideWord = 0;
  for (PageWaitView& w : MessageWindowWaits) w = PageWaitView{};
}
