// Formatted text printed into any surface outside the message windows: what
// the surface command SPrintf asks of the text layer.
#pragma once
#include <cstdint>

#include "script/code_word.h"

// The fixed arguments of the renderers.
struct RenderTextParams {
  int32_t destSurface;
  int32_t penX, penY;        // where the first line starts in the drawn area, unscaled
  int32_t x, y;              // where the drawn area goes on the destination
  int32_t width, height;     // of the scratch area, unscaled
  int32_t spriteFlag;        // non-zero: put on by drawing a sprite (halves double size); 0: copied
  int32_t fontNumber;        // negative: relative to the text size setting
  int32_t advance;           // negative: the font number's default pitch
  int32_t lineHeight;        // negative: its default size
  int32_t doubleSize;        // non-zero: drawn at text scale 2
  int32_t colour;
  int32_t firstShadow, lastShadow;  // a shadow pass when 0 <= first <= last
  int32_t shadowColour;
  int32_t backgroundColour;  // -1: none
};

// The script's format with the operand words after it, drawn line by line
// into a scratch surface and put on the destination. 1 when something was
// put on the destination, else 0.
int RenderPrintf(const RenderTextParams& params, const char* format, const CodeWord* words, int count);
