/*
 * Resets the fonts, then the drawing state, and zeroes both settings.
 */
#include "text/text_state.h"

#include "text/fonts.h"
#include "text/text_draw.h"

void ResetTextState() {
  ResetFontState();
  ResetTextDrawState();
  TextSizeSetting = 0;
  SmoothTextSetting = 0;
}
