// Formatted text printed into any surface outside the message windows (the
// surface command SPrintf, the text-entry fields).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/code_word.h"
#include "script/reg_commands.h"

// The fixed arguments of every renderer.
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

// The formatted text is at most this many bytes (UTF-16: units) less one.
inline constexpr size_t kRenderTextSize = 4096;
inline constexpr size_t kRenderWideUnits = kRenderTextSize / 2;
// Widths and precisions above this count as this.
inline constexpr int32_t kRenderCountLimit = 1024;

// The arguments of a UTF-16 format, taken in order.
class WideFormatArgs {
 public:
  virtual ~WideFormatArgs() = default;
  virtual int Count() const = 0;
  virtual bool Number(int index, int32_t* out) const = 0;
  virtual bool String(int index, std::u16string* out) const = 0;
};

// The formatting steps alone: the text the renderers draw.
size_t FormatRenderText(char* out, size_t cap, const char* format, const FormatArgs& args);
size_t FormatRenderTextWide(char16_t* out, size_t cap, const char16_t* format, const WideFormatArgs& args);
// One numeric conversion piece (a conversion and its literal text) formatted
// through the Shift-JIS formatter: at most 255 bytes each way. Returns the
// length of the Shift-JIS result; out (cap units) gets the UTF-16 form.
size_t FormatWideNumber(char16_t* out, size_t cap, const char16_t* piece, size_t pieceLength, int32_t argument);
// The formatted text of a script's format and the operand words after it.
size_t FormatRenderPrintf(char* out, size_t cap, const char* format, const CodeWord* words, int count);

// Format, draw line by line into a scratch surface, put on the destination.
// 1 when something was put on the destination, else 0.
int RenderText(const RenderTextParams& params, const char* format, const FormatArgs& args);
int RenderTextWide(const RenderTextParams& params, const char16_t* format, const WideFormatArgs& args);
int RenderPrintf(const RenderTextParams& params, const char* format, const CodeWord* words, int count);

// The surface command SPrintf: surface, width, height, x, y, font, advance,
// line height, colour, first and last shadow index, shadow colour,
// background, format and up to 16 arguments, drawn at double size and put on
// by a sprite (halved).
struct OperandCursor;
void RunSPrintf(OperandCursor* cursor);
