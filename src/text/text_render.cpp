/*
 * Expands a printf-like format in Shift-JIS or UTF-16, draws the result line by line on a scratch
 * surface and puts the drawn part on a destination surface. The three Render functions format into
 * a stack buffer and hand it to RenderLines, which draws through a temporary message window and
 * reads the drawn extents back from TextDraw. The UTF-16 formatter lays out %c and %s itself but
 * sends numeric conversions through the Shift-JIS formatter. While RenderLines draws, it changes
 * the shared smooth-text and font-base values, and it restores them afterwards.
 */
#include "text/text_render.h"

#include <algorithm>
#include <cstring>

#include "base/sjis.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_numbers.h"
#include "graphics/surface.h"
#include "platform/text.h"
#include "script/operands.h"
#include "text/fonts.h"
#include "text/message_window.h"
#include "text/text_draw.h"

namespace {

constexpr FormatGrammar kRenderGrammar = {kRenderCountLimit, true};

class CodeWordArgs : public FormatArgs {
 public:
  // A null word list gives a count of 0, whatever count says.
  CodeWordArgs(const CodeWord* words, int count) : words_(words), count_(words ? count : 0) {}
  int Count() const override { return count_; }
  bool Number(int i, int32_t* out) const override { return OperandWordAsNumber(words_[i], out); }
  bool String(int i, char* out, size_t cap) const override { return OperandWordAsString(words_[i], out, cap); }

 private:
  const CodeWord* words_;
  int count_;
};

// The index is ignored, since FormatWideNumber formats a piece with one conversion and one value.
class OneNumber : public FormatArgs {
 public:
  explicit OneNumber(int32_t v) : v_(v) {}
  int Count() const override { return 1; }
  bool Number(int, int32_t* out) const override {
    *out = v_;
    return true;
  }
  bool String(int, char*, size_t) const override { return false; }

 private:
  int32_t v_;
};

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Joins surrogate pairs: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
// without its partner is kept as a code point of its own.
std::u32string ToCodePoints(const char16_t* s, size_t n) {
  std::u32string out;
  for (size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (IsHigh(s[i]) && i + 1 < n && IsLow(s[i + 1])) {
      c = 0x10000 + ((s[i] - 0xD800u) << 10) + (s[i + 1] - 0xDC00u);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

// Appends UTF-16 units up to a capacity, never half a surrogate pair.
struct WideWriter {
  // Needs room for cap + 1 units, because Finish writes the terminator at out[len] and len can
  // reach cap.
  char16_t* out;
  size_t cap;  // units of text that fit
  size_t len = 0;
  void Put(const char16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const bool pair = IsHigh(s[i]) && i + 1 < n && IsLow(s[i + 1]);
      if (len + (pair ? 2 : 1) > cap) {
        len = cap;  // full: nothing after this fits either
        return;
      }
      out[len++] = s[i];
      if (pair) out[len++] = s[++i];
    }
  }
  void Pad(char16_t c, int64_t n) {
    for (int64_t i = 0; i < n && len < cap; ++i) out[len++] = c;
  }
  void PutCodePoints(const std::u32string& s) {
    for (char32_t c : s) {
      if (c >= 0x10000) {
        const char16_t pair[2] = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                  static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        Put(pair, 2);
      } else {
        const char16_t u = static_cast<char16_t>(c);
        Put(&u, 1);
      }
    }
  }
  // A high surrogate can end the text when a %c or a literal supplied it alone, so it is dropped
  // before the terminator is written.
  size_t Finish() {
    if (len > 0 && IsHigh(out[len - 1])) --len;
    out[len] = 0;
    return len;
  }
};

// Leaves p after the digits and gives 0 when there are none. Clamping at each digit keeps a long
// run from overflowing: "5000" goes 5, 50, 500, 1024.
int32_t ReadWideCount(const char16_t*& p) {
  int64_t v = 0;
  while (*p >= u'0' && *p <= u'9') {
    v = std::min<int64_t>(v * 10 + (*p - u'0'), kRenderCountLimit);
    ++p;
  }
  return static_cast<int32_t>(v);
}

}  // namespace

size_t FormatRenderText(char* out, size_t cap, const char* format, const FormatArgs& args) {
  return FormatScriptText(out, cap, format ? format : "", args, &kRenderGrammar);
}

size_t FormatRenderPrintf(char* out, size_t cap, const char* format, const CodeWord* words, int count) {
  return FormatScriptText(out, cap, format ? format : "", CodeWordArgs(words, count), &kRenderGrammar);
}

// Goes to Shift-JIS, through the shared formatter and back. The return value counts Shift-JIS
// bytes, so it is not the length of out. With cap 0 nothing is written, not even a terminator.
size_t FormatWideNumber(char16_t* out, size_t cap, const char16_t* piece, size_t pieceLength, int32_t argument) {
  if (cap == 0) return 0;
  const std::string sjis = Utf32ToSjis(ToCodePoints(piece, pieceLength));
  char format[256];
  CopySjisBoundedN(format, sizeof format, sjis.data(), sjis.size());
  char result[256];
  const size_t n = FormatScriptText(result, sizeof result, format, OneNumber(argument), &kRenderGrammar);
  WideWriter w{out, cap - 1};
  w.PutCodePoints(SjisToUtf32(std::string(result, n)));
  w.Finish();
  return n;
}

// Copies the text before the first %, then takes one conversion per turn together with the literal
// text up to the next %. Each turn therefore starts with p on a % or on the terminator.
size_t FormatRenderTextWide(char16_t* out, size_t cap, const char16_t* format, const WideFormatArgs& args) {
  if (cap == 0) return 0;
  WideWriter w{out, cap - 1};
  const char16_t* p = format ? format : u"";
  const char16_t* start = p;
  while (*p && *p != u'%') ++p;
  w.Put(start, static_cast<size_t>(p - start));
  int next = 0;
  while (*p == u'%') {
    const char16_t* piece = p++;
    if (*p == u'%') {
      const char16_t* literal = ++p;
      while (*p && *p != u'%') ++p;
      w.Put(u"%", 1);
      w.Put(literal, static_cast<size_t>(p - literal));
      continue;
    }
    bool left = false;
    if (*p == u'-') left = true, ++p;
    if (*p == u'#') ++p;
    if (*p == u'0') ++p;
    // One leading zero was skipped as a flag, so "%05d" passes, but a second zero ("%00d") or a
    // precision that starts with zero ("%.0d") marks the conversion as dropped. Its letter then
    // becomes '0', which falls to the default case.
    bool dropped = *p == u'0';
    const int32_t width = ReadWideCount(p);
    int32_t precision = -1;
    if (*p == u'.') {
      ++p;
      dropped |= *p == u'0';
      precision = ReadWideCount(p);
    }
    const char16_t letter = dropped ? u'0' : *p;
    // A format that ends inside a conversion leaves p on the terminator, so it must not step
    // further.
    if (*p) ++p;
    const char16_t* literal = p;
    while (*p && *p != u'%') ++p;
    const size_t literalLength = static_cast<size_t>(p - literal);
    std::u16string body;
    switch (letter) {
      case u'd': case u'i': case u'u': case u'x': case u'X': {
        int32_t v = 0;
        const bool have = next < args.Count() && args.Number(next, &v);
        // The argument is used up even when it can't be read, which keeps later conversions on
        // their own arguments. The literal text after a failed conversion is lost with it.
        ++next;
        if (!have) continue;
        char16_t text[kRenderWideUnits];
        FormatWideNumber(text, sizeof text / sizeof text[0], piece, static_cast<size_t>(p - piece), v);
        // Counted here because FormatWideNumber returns bytes: a double-byte character is two
        // bytes there but one unit here.
        size_t n = 0;
        while (text[n]) ++n;
        w.Put(text, n);
        continue;  // the literal text went through the piece
      }
      case u'c': {
        int32_t v = 0;
        const bool have = next < args.Count() && args.Number(next, &v);
        ++next;
        if (!have) continue;
        // A zero character leaves the body empty, yet the padding and the literal text are still
        // written.
        if ((v & 0xFFFF) != 0) body.push_back(static_cast<char16_t>(v & 0xFFFF));
        break;
      }
      case u's': {
        const bool have = next < args.Count() && args.String(next, &body);
        ++next;
        if (!have) continue;
        const size_t end = body.find(u'\0');
        if (end != std::u16string::npos) body.resize(end);
        // Precision counts UTF-16 units. With one letter and then a surrogate pair, a precision of
        // 2 would split the pair, so the cut moves back to 1.
        if (precision >= 0 && static_cast<size_t>(precision) < body.size()) {
          size_t cut = static_cast<size_t>(precision);
          if (cut > 0 && IsHigh(body[cut - 1])) --cut;
          body.resize(cut);
        }
        break;
      }
      default:
        continue;  // dropped with its literal text, taking no argument
    }
    // Width counts units too: width 5 with a body of 3 gives 2 pads. They are spaces even when the
    // 0 flag was given.
    const int64_t pad = width > static_cast<int64_t>(body.size()) ? width - static_cast<int64_t>(body.size()) : 0;
    if (!left) w.Pad(u' ', pad);
    w.Put(body.data(), body.size());
    if (left) w.Pad(u' ', pad);
    w.Put(literal, literalLength);
  }
  return w.Finish();
}

namespace {

constexpr uint32_t kScratchKey = 0xFF00FF00u;  // the scratch picture's background
constexpr int32_t kHalfSizeExtMode = 17 + 1;   // the sprite's extended mode 17

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }
// A lead byte in last place counts as one, so the line scan can't run past the end of the text.
size_t UnitSize(const char* t, size_t i, size_t len) {
  return IsSjisLead(static_cast<uint8_t>(t[i])) && i + 1 < len ? 2 : 1;
}
size_t UnitSize(const char16_t* t, size_t i, size_t len) {
  return t[i] >= 0xD800 && t[i] <= 0xDBFF && i + 1 < len ? 2 : 1;
}
void DrawLine(MessageWindow& w, TextCanvas& c, const char* t, size_t n) { DrawTextRunOn(w, c, t, n); }
void DrawLine(MessageWindow& w, TextCanvas& c, const char16_t* t, size_t n) { DrawTextRunWideOn(w, c, t, n); }

// Keeps the low 32 bits, so oversized script values wrap instead of overflowing: 2147483647 * 2
// becomes -2.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Returns 0 without drawing for an empty or oversized area, or when the destination is the scratch
// surface, which is created and destroyed here.
template <class Unit>
int RenderLines(const RenderTextParams& p, const Unit* text, size_t len) {
  const int32_t s = p.doubleSize ? 2 : 1;
  const int64_t areaW = static_cast<int64_t>(p.width) * s, areaH = static_cast<int64_t>(p.height) * s;
  if (p.destSurface == kTextScratchSurface || areaW <= 0 || areaH <= 0 || areaW > kMaxSurfaceSide ||
      areaH > kMaxSurfaceSide)
    return 0;
  // Every path below must reach the restore at the end; a return in between would leave the
  // message windows with these temporary values.
  const int32_t savedSmooth = TextDraw.SmoothTextOff, savedBase = Fonts.DefaultFontBase;
  TextDraw.SmoothTextOff = p.doubleSize ? 0 : 1;
  Fonts.DefaultFontBase = TextSizeSetting;
  int result = 0;
  if (DXGLcreateSurf(kTextScratchSurface, static_cast<int32_t>(areaW), static_cast<int32_t>(areaH), kSurfDib)) {
    DXGLfillRect(kTextScratchSurface, nullptr, kScratchKey);
    MessageWindow w;
    std::memset(&w, 0, sizeof w);
    const int32_t n = ResolveFontNumber(p.fontNumber, TextSizeSetting);
    w.font.fontNumber = n;
    w.font.advance = p.advance < 0 ? FontDefaultsFor(n).pitch : p.advance;
    w.font.lineHeight = p.lineHeight < 0 ? FontDefaultsFor(n).size : p.lineHeight;
    // Half the advance, rounded up: 25 gives 13.
    w.font.width = (w.font.advance + 1) / 2;
    w.font.height = w.font.lineHeight;
    w.style = TextStyle{p.colour, p.backgroundColour, p.shadowColour, 0, 0, p.firstShadow, p.lastShadow};
    // A negative first index, or one above the last, turns the shadow pass off.
    w.windowFlags = 0 <= p.firstShadow && p.firstShadow <= p.lastShadow ? kWindowFlagShadow : 0;
    // The offsets are in unscaled window units, so they are added before scaling: pen 10 with a
    // plate offset of 4 at scale 2 starts at 28.
    w.penX = Wrap32((static_cast<int64_t>(TextDraw.NamePlateOffset.x) + TextDraw.ReplayTextOffset.x + p.penX) * s);
    w.penY = Wrap32((static_cast<int64_t>(TextDraw.NamePlateOffset.y) + TextDraw.ReplayTextOffset.y + p.penY) * s);
    // Starts as an empty box at the pen, in unscaled units. This must come before the first
    // DrawLine, because the extents read after the loop decide what is put on the destination.
    TextExtentsRecord& e = TextDraw.PageTextExtents;
    e.left = e.right = e.firstLineX = e.lastLineEndX = w.penX / s;
    e.top = e.bottom = e.firstLineY = e.lastLineBottom = w.penY / s;

    TextCanvas canvas = TextCanvasOn(kTextScratchSurface, s);
    size_t i = 0;
    for (;;) {
      size_t j = i;
      while (j < len && !IsLineEnd(text[j])) j += UnitSize(text, j, len);
      if (j > len) j = len;
      DrawLine(w, canvas, text + i, j - i);
      if (j >= len) break;
      // The offsets apply to the first line only.
      w.penX = Wrap32(static_cast<int64_t>(p.penX) * s);
      // Moves on from the current pen, so unlike x, the vertical offset is not taken out again.
      w.penY = Wrap32(static_cast<int64_t>(w.penY) + static_cast<int64_t>(w.font.lineHeight) * s);
      // Two different line-end characters, such as CR LF, make one break; two equal ones make two,
      // with an empty line between.
      const bool pair = j + 1 < len && IsLineEnd(text[j + 1]) && text[j + 1] != text[j];
      i = j + (pair ? 2 : 1);
    }

    const int64_t w0 = e.firstLineX, h0 = e.firstLineY, w1 = e.lastLineEndX, h1 = e.lastLineBottom;
    // With empty extents nothing is put on the destination and the result stays 0.
    if (w1 > w0 && h1 > h0) {
      if (p.spriteFlag) {
        ChrRecord c = NewChrRecord();
        c.destSurface = p.destSurface;
        c.x = p.x;
        c.y = p.y;
        c.sourceSurface = kTextScratchSurface;
        c.sourceWidth = Wrap32((w1 - w0) * s);
        c.sourceHeight = Wrap32((h1 - h0) * s);
        // Double size is halved by mode 17; single-size text is the whole
        // area (mode 17 would show only its top-left quarter).
        c.extDrawMode = s == 2 ? kHalfSizeExtMode : 0;
        // Keeps the scratch background out of the sprite.
        c.colourKey = kScratchKey;
        c.shown = 1;
        DrawChrRecord(p.destSurface, c, nullptr);
      } else {
        // Extents and position are both scaled here: at scale 2, x extents 10 to 50 put at x 5
        // copy columns 20 to 100 to 10 to 90.
        const GfxRect from{Wrap32(w0 * s), Wrap32(h0 * s), Wrap32(w1 * s), Wrap32(h1 * s)};
        const int32_t dx = Wrap32(static_cast<int64_t>(p.x) * s), dy = Wrap32(static_cast<int64_t>(p.y) * s);
        const GfxRect to{dx, dy, Wrap32(static_cast<int64_t>(dx) + (w1 - w0) * s),
                         Wrap32(static_cast<int64_t>(dy) + (h1 - h0) * s)};
        DXGLcopyRect(kTextScratchSurface, &from, p.destSurface, &to, kNoColourKey);
      }
      result = 1;
    }
    DXGLdestroySurf(kTextScratchSurface);
  }
  TextDraw.SmoothTextOff = savedSmooth;
  Fonts.DefaultFontBase = savedBase;
  return result;
}

}  // namespace

int RenderText(const RenderTextParams& params, const char* format, const FormatArgs& args) {
  char text[kRenderTextSize];
  const size_t n = FormatRenderText(text, sizeof text, format, args);
  return RenderLines(params, text, n);
}

int RenderTextWide(const RenderTextParams& params, const char16_t* format, const WideFormatArgs& args) {
  char16_t text[kRenderWideUnits];
  // The capacity is in units; sizeof text would be twice as much.
  const size_t n = FormatRenderTextWide(text, kRenderWideUnits, format, args);
  return RenderLines(params, text, n);
}

int RenderPrintf(const RenderTextParams& params, const char* format, const CodeWord* words, int count) {
  char text[kRenderTextSize];
  const size_t n = FormatRenderPrintf(text, sizeof text, format, words, count);
  return RenderLines(params, text, n);
}

void RunSPrintf(OperandCursor* cursor) {
  int32_t v[13] = {};
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  char format[kRenderTextSize] = "";
  GetStringParam(cursor, format, sizeof format);
  CodeWord args[16] = {};
  int count = 0;
  while (count < 16 && cursor->nextOperand < cursor->operandCount) GetRawParam(cursor, &args[count++]);
  // Comes after the operands are read, so the cursor moves on the same way whether or not the text
  // is drawn.
  if (ReplayGuard()) return;
  RenderTextParams p{};
  p.destSurface = v[0];
  p.width = v[1];
  p.height = v[2];
  p.x = v[3];
  p.y = v[4];
  p.spriteFlag = 1;
  p.fontNumber = v[5];
  p.advance = v[6];
  p.lineHeight = v[7];
  // A 200 by 50 area is drawn at 400 by 100 and halved by the sprite.
  p.doubleSize = 1;
  p.colour = v[8];
  p.firstShadow = v[9];
  p.lastShadow = v[10];
  p.shadowColour = v[11];
  p.backgroundColour = v[12];
  RenderPrintf(p, format, args, count);
}
