#include "text/text_view.h"

#include "base/reset.h"
#include "text/message_state.h"
#include "text/text_draw.h"

MessageLayerState MessageLayer;
int32_t& MessageHideState = MessageLayer.MessageHideState;
int32_t& CursorHideWord = MessageLayer.CursorHideWord;

int FindWaitingWindowCursor(int32_t* kind, int32_t* x, int32_t* y) {
  for (const MessageWindow& w : MessageLayer.MessageWindowTable) {
    if (!w.waiting) continue;
    if (kind) *kind = w.cursorKind;
    if (x) *x = w.cursorX;
    if (y) *y = w.cursorY;
    return 1;
  }
  return 0;
}

int32_t SmoothTextOffNow() { return TextDraw.SmoothTextOff; }

void ResetTextView() { ResetRecord(MessageLayer); }
