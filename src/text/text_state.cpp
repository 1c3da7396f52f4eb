#include "text/text_state.h"

#include "text/fonts.h"
#include "text/text_draw.h"
#include "text/text_view.h"

void ResetTextState() {
  ResetFontState();
  ResetTextDrawState();
  ResetTextView();
  TextSizeSetting = 0;
  SmoothTextSetting = 0;
}
