// Random runs through the text drawing and random formats through the
// renderers, on the box font. The first bytes set the window
// (flags, shadow range, pen, scale, ruby mark, glyph keys), the rest is the
// text. Nothing may crash or write outside the picture.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/graphics_numbers.h"
#include "graphics/surface.h"
#include "platform/fonts.h"
#include "script/registers.h"
#include "text/fonts.h"
#include "text/message_window.h"
#include "text/text_draw.h"
#include "text/text_render.h"

namespace {

// Hands the renderers raw input bytes as arguments: argument i is the four bytes at 4 * i, read as
// a number or, by String, as a register number. Neither method checks i, so callers must keep it
// below Count(), which is 3 for the 12 header bytes.
class FuzzArgs : public FormatArgs {
 public:
  FuzzArgs(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  int Count() const override { return static_cast<int>(n_ / 4 > 16 ? 16 : n_ / 4); }
  bool Number(int i, int32_t* out) const override {
    std::memcpy(out, d_ + 4 * i, 4);
    return true;
  }
  // The text comes from the register file's own bytes, four per register, so a long string runs on
  // through the registers that follow. strncpy adds no terminator when it fills cap - 1 bytes,
  // hence the explicit one.
  bool String(int i, char* out, size_t cap) const override {
    int32_t reg;
    std::memcpy(&reg, d_ + 4 * i, 4);
    if (reg < 0 || reg >= kRegisterCount || cap == 0) return false;
    std::strncpy(out, reinterpret_cast<const char*>(RegisterFile) + 4 * reg, cap - 1);
    out[cap - 1] = '\0';
    return true;
  }

 private:
  const uint8_t* d_;
  size_t n_;
};

class FuzzWideArgs : public WideFormatArgs {
 public:
  FuzzWideArgs(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  int Count() const override { return static_cast<int>(n_ / 4 > 16 ? 16 : n_ / 4); }
  bool Number(int i, int32_t* out) const override {
    std::memcpy(out, d_ + 4 * i, 4);
    return true;
  }
  // Two UTF-16 units taken unchecked, so lone surrogates and embedded zeros can reach the
  // renderer.
  bool String(int i, std::u16string* out) const override {
    out->assign(reinterpret_cast<const char16_t*>(d_ + 4 * i), 2);
    return true;
  }

 private:
  const uint8_t* d_;
  size_t n_;
};

void SetUpFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  // Static so that the pointer handed over stays valid after this call returns.
  static std::vector<PlatformFace> faces(1);
  std::strcpy(faces[0].faceName, "Box");
  faces[0].fontType = kFontTypeTrueType;
  faces[0].charSet = 128;
  faces[0].pitchAndFamily = 1;
  PlatformUseTestFaces(&faces);
  Fonts.FontSet[0].enable = 1;
  std::strcpy(Fonts.FontSet[0].candidates[0], "Box");
  Fonts.FontSizeSlot[0] = {12, 6, {400}};
  Fonts.FontSizeSlot[1] = {6, 3, {400}};
  Fonts.FontMap[1] = {0, 1};
  BuildFonts();
  for (int g = 0; g < 4; ++g) {
    // The keys '#', backslash, 'x' and 0x82, a Shift-JIS lead byte on its own, get the widths -1,
    // 0, 1 and 2.
    Fonts.GlyphTable[g].key[0] = static_cast<char>("#\\x\x82"[g]);
    Fonts.GlyphTable[g].width = g - 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpFonts();
  // Bytes 0 to 11 are read below without further checks, several of them for more than one
  // setting; the text after them may be empty.
  if (size < 12) return 0;
  MessageWindow w{};
  w.windowFlags = data[0] & 1;
  w.style = {data[1] % 4, (data[1] & 0x80) ? 2 : -1, 3, 0, 0, static_cast<int8_t>(data[2]), static_cast<int8_t>(data[3])};
  w.font = {data[4] % 3 == 2 ? 70 : data[4] % 3, 6, 12, static_cast<int8_t>(data[5]), 12};
  w.rubyFont = {1, 3, 6, 6, 6};
  // A signed byte times 3 spans -384 to 381, which can put the pen off the 40 by 30 picture on
  // either side.
  w.penX = static_cast<int8_t>(data[6]) * 3;
  w.penY = static_cast<int8_t>(data[7]) * 3;
  if (data[8] & 1) std::memcpy(w.rubyMark, data + 9, 2);
  TextDraw.ActiveTextPalette = data[8] >> 5;
  std::vector<uint32_t> pixels(40 * 30, 0xFF00FF00u);
  TextCanvas canvas{{pixels.data(), 40, 30, 40}, -1, data[10] % 8, data[11] % 8, (data[8] & 2) ? 2 : 1};
  const size_t rest = size - 12;
  // The run in a block of its own size, so reads past it trap.
  std::vector<char> text(data + 12, data + size);
  DrawTextRunOn(w, canvas, text.data(), rest);
  std::vector<char16_t> wide(rest / 2);
  // Copied because data + 12 need not be aligned for char16_t. An odd last byte is dropped: 5
  // bytes give 2 units.
  if (!wide.empty()) std::memcpy(wide.data(), data + 12, wide.size() * 2);
  DrawTextRunWideOn(w, canvas, wide.data(), wide.size());

  // The same bytes as a format (terminated) with the header as arguments.
  std::string format(text.begin(), text.end());
  char out[kRenderTextSize];
  const size_t n = FormatRenderText(out, sizeof out, format.c_str(), FuzzArgs(data, 12));
  // The result must be the length without the terminator; testing it first keeps out[n] inside the
  // buffer.
  if (n >= sizeof out || out[n] != '\0') abort();
  std::u16string wideFormat(wide.begin(), wide.end());
  char16_t wideOut[kRenderWideUnits];
  const size_t m = FormatRenderTextWide(wideOut, kRenderWideUnits, wideFormat.c_str(), FuzzWideArgs(data, 12));
  if (m >= kRenderWideUnits || wideOut[m] != 0) abort();

  // And the renderers onto a small surface, both ways, at both sizes.
  static bool surface = DXGLcreateSurf(3, 48, 32, kSurfDib) == 1;
  // Creation is tried just once, so after a failure every later input ends here too.
  if (!surface) return 0;
  RenderTextParams p{};
  p.destSurface = 3;
  p.penX = static_cast<int8_t>(data[6]) / 4;
  p.penY = static_cast<int8_t>(data[7]) / 4;
  p.x = static_cast<int8_t>(data[10]) / 2;
  p.y = static_cast<int8_t>(data[11]) / 2;
  p.width = data[9] % 64;
  p.height = data[2] % 48;
  p.spriteFlag = data[8] & 4;
  // The remainder keeps the sign, so this runs from -3 to 3: -5 gives -1.
  p.fontNumber = static_cast<int8_t>(data[4]) % 4;
  p.advance = static_cast<int8_t>(data[5]);
  p.lineHeight = static_cast<int8_t>(data[3]);
  p.doubleSize = data[8] & 2;
  p.colour = data[1] % 4;
  p.firstShadow = static_cast<int8_t>(data[2]) % 30;
  p.lastShadow = static_cast<int8_t>(data[3]) % 30;
  p.backgroundColour = (data[1] & 0x40) ? 3 : -1;
  RenderText(p, format.c_str(), FuzzArgs(data, 12));
  RenderTextWide(p, wideFormat.c_str(), FuzzWideArgs(data, 12));
  if (GetSurf(kTextScratchSurface)) abort();  // the scratch picture never stays
  return 0;
}
