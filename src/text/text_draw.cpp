/*
 * Draws runs of Shift-JIS or UTF-16 text into a message window's surface, along with the inline
 * glyph pictures and speaker name plates that go with them. The public entry points resolve a
 * canvas and hand the text to DrawRun with a classifier for its encoding. DrawRun lays down the
 * shadow copies first, then the main text, and both passes cut the run into Piece values. The
 * window holds the pen, fonts and styles, while TextDraw holds the palettes and the drawn extents.
 * Shadow walks must put the pen back, because the main pass starts from the same place and alone
 * leaves it moved.
 */
#include "text/text_draw.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/arith.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "platform/text.h"
#include "progress/replay_words.h"
#include "progress/skip.h"
#include "script/operands.h"
#include "script/vm.h"
#include "sound/voice_chr.h"
#include "text/escape_text.h"
#include "text/fonts.h"

TextDrawState TextDraw{};
// DrawTextRunN, DrawTextRunWideN and DrawNamePlate take their target from here and do nothing
// while its window is null.
CurrentMessageWindowRecord CurrentMessageWindow{};

namespace {

constexpr int32_t kHalfSizeMode = 17;
// Opaque pure green marks the transparent pixels of glyph pictures.
constexpr uint32_t kGlyphColourKey = 0xFF00FF00u;

// Builds square rings of radius 1 to 4 around the glyph. Ring r has 8r offsets, so the rings start
// at indices 0, 8, 24 and 48 and the total is 80. Each ring starts at (r, r), steps y down to -r,
// then x to -r, then y back up to r, and ends at (r-1, r). A range of 0 to 7 is therefore a
// one-pixel outline and 0 to 23 a two-pixel one. The order matters because styles select shadows
// by index range.
constexpr std::array<ShadowOffset, kShadowOffsetCount> BuildShadowOffsets() {
  std::array<ShadowOffset, kShadowOffsetCount> t{};
  int i = 0;
  for (int32_t r = 1; r <= 4; ++r) {
    for (int32_t y = r; y >= -r; --y) t[i++] = {r, y};
    for (int32_t x = r - 1; x >= -r; --x) t[i++] = {x, -r};
    for (int32_t y = -r + 1; y <= r; ++y) t[i++] = {-r, y};
    for (int32_t x = -r + 1; x <= r - 1; ++x) t[i++] = {x, r};
  }
  return t;
}
constexpr std::array<ShadowOffset, kShadowOffsetCount> kShadowOffsets = BuildShadowOffsets();
static_assert(kShadowOffsets[0].dx == 1 && kShadowOffsets[0].dy == 1);
static_assert(kShadowOffsets[7].dx == 0 && kShadowOffsets[7].dy == 1);
static_assert(kShadowOffsets[8].dx == 2 && kShadowOffsets[8].dy == 2);
static_assert(kShadowOffsets[79].dx == 3 && kShadowOffsets[79].dy == 4);

// Keeps the low 32 bits, so coordinate sums done in 64 bits wrap on overflow instead of hitting
// undefined signed arithmetic.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The pen step of a character `width` half-width units wide.
int32_t PenStep(int32_t advance, int32_t width, int32_t s) {
  // Rounds half an advance up before scaling, so a double-size run is exactly twice the normal
  // one. With advance 25, a half-width character steps 13 and a full-width one 25; at scale 2 they
  // step 26 and 50.
  return Wrap32((static_cast<int64_t>(advance) * width + 1) / 2 * s);
}

// Units below 0x100 and the half-width katakana block, 0xFF61 to 0xFF9F, take one column;
// ClassifyWide gives other single units two.
bool IsHalfWidthUnit(char16_t u) { return u < 0x100 || (u >= 0xFF61 && u <= 0xFF9F); }
bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// One character of a run: how many units it takes, how wide it is in
// half-width units, and what it draws (a code point, a glyph, or nothing).
struct Piece {
  size_t units;
  int32_t width;
  uint32_t codePoint;  // 0: draws no character
  int32_t glyph;       // >= 0: a special glyph instead
};

// What stays fixed while DrawRun handles one run. The advance is unscaled because PenStep applies
// s, but rubyAdvance and rubyLift already include it. The window and canvas are borrowed from the
// caller.
struct RunContext {
  MessageWindow* w;
  TextCanvas* canvas;
  int32_t s;
  int32_t font;
  int32_t set, slot;
  int32_t advance;
  int32_t rubyFont;
  bool rubyActive;
  int32_t rubyAdvance, rubyLift;
  uint32_t rubyCodes[kRubyMarkSize];
  int rubyCount;
};

// The colours of one pass over the run. The box flags say whether a background is painted behind
// the text and the ruby; the matching box colour counts only when its flag is set. The shadow flag
// also chooses which picture of a special glyph is drawn.
struct PassColours {
  bool shadow;
  uint32_t text;
  bool box;
  uint32_t boxColour;
  uint32_t ruby;
  bool rubyBox;
  uint32_t rubyBoxColour;
};

// Reads one piece at index i. A '#' takes the next byte as a glyph key, and when no glyph matches,
// that byte is drawn as a plain character. A backslash makes the next byte literal. Either one as
// the last byte of the run falls through and is drawn as itself. Each return consumes at least one
// unit, which is what lets the walking loops end.
Piece ClassifyAnsi(const uint8_t* t, size_t i, size_t len, int32_t set, int32_t slot) {
  const uint8_t b = t[i];
  const bool next = i + 1 < len;
  if (b == '#' && next) {
    const char key[2] = {static_cast<char>(t[i + 1]), '\0'};
    const int32_t g = FindGlyph(key, set, slot);
    if (g >= 0) return {2, Fonts.GlyphTable[g].width, 0, g};
    return {2, 1, SjisCodePoint(t[i + 1], 0), -1};
  }
  if (b == '\\' && next) return {2, 1, SjisCodePoint(t[i + 1], 0), -1};
  if (IsSjisLead(b)) {
    if (next) return {2, 2, SjisCodePoint(b, t[i + 1]), -1};
    return {1, 1, 0, -1};  // a cut character draws nothing
  }
  return {1, 1, SjisCodePoint(b, 0), -1};
}

// A lone surrogate becomes 0, so it draws nothing but still takes up its width.
uint32_t UnitCodePoint(char16_t u) { return IsHighSurrogate(u) || IsLowSurrogate(u) ? 0 : u; }

Piece ClassifyWide(const char16_t* t, size_t i, size_t len, int32_t set, int32_t slot) {
  const char16_t u = t[i];
  const bool next = i + 1 < len;
  if (u == u'#' && next) {
    const char16_t key[2] = {t[i + 1], 0};
    const int32_t g = FindGlyphWide(key, set, slot);
    if (g >= 0) return {2, Fonts.GlyphTable[g].width, 0, g};
    return {2, 1, UnitCodePoint(t[i + 1]), -1};
  }
  if (u == u'\\' && next) return {2, 1, UnitCodePoint(t[i + 1]), -1};
  if (IsHighSurrogate(u)) {
    if (!next) return {1, 1, 0, -1};
    const char16_t low = t[i + 1];
    // Joins a surrogate pair: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    uint32_t cp = IsLowSurrogate(low) ? 0x10000u + ((u - 0xD800u) << 10) + (low - 0xDC00u) : 0;
    return {2, 2, cp, -1};
  }
  return {1, IsHalfWidthUnit(u) ? 1 : 2, UnitCodePoint(u), -1};
}

// The pixels of a surface id again after a glyph picture was drawn (the
// picture's load may have replaced surfaces).
bool SurfacePixels(int32_t surfaceId, PlatformPixels* out);

// On failure the pixels are cleared instead of left stale, and the drawing helpers test for that
// null pointer.
void RefreshCanvas(TextCanvas& canvas) {
  if (canvas.surfaceId < 0) return;
  if (!SurfacePixels(canvas.surfaceId, &canvas.pixels)) canvas.pixels = PlatformPixels{};
}

PlatformRect WholeOf(const PlatformPixels& p) { return PlatformRect{0, 0, p.width, p.height}; }

void DrawCode(const TextCanvas& canvas, int32_t font, uint32_t cp, int32_t x, int32_t y, uint32_t colour, bool box,
              uint32_t boxColour) {
  if (!font || cp == 0 || !canvas.pixels.pixels) return;
  PlatformDrawGlyph(font, cp, canvas.pixels, WholeOf(canvas.pixels), x, y, colour, box ? &boxColour : nullptr);
}

// Draws the window's ruby mark above one piece; WalkRun calls it for every piece, so the mark
// repeats over each character. It is centred by the width of a single ruby advance: a step of 24
// and a ruby advance of 8 start the mark at x + 8. Further codes of the mark continue from the
// value PlatformDrawGlyph returns.
void DrawRubyMark(const RunContext& c, const PassColours& p, int32_t x, int32_t y, int32_t width) {
  int32_t mx = Wrap32(static_cast<int64_t>(x) + (static_cast<int64_t>(PenStep(c.w->font.advance, width, c.s)) -
                                                  c.rubyAdvance) / 2);
  const int32_t my = WrapSub(y, c.rubyLift);
  for (int k = 0; k < c.rubyCount; ++k) {
    if (!c.canvas->pixels.pixels) break;
    const uint32_t box = p.rubyBoxColour;
    mx = WrapAdd(mx, PlatformDrawGlyph(c.rubyFont, c.rubyCodes[k], c.canvas->pixels, WholeOf(c.canvas->pixels), mx,
                                       my, p.ruby, p.rubyBox ? &box : nullptr));
  }
}

// Draws the run once and moves the pen past it. The local x may carry a shadow offset, while
// w.penX moves by the same steps without it. The pen and column advance even when a piece draws
// nothing or the canvas has no pixels, so layout does not depend on drawing succeeding.
template <class Unit, class Classify>
void WalkRun(RunContext& c, const Unit* text, size_t len, int32_t x, int32_t y, const PassColours& p,
             Classify classify) {
  MessageWindow& w = *c.w;
  for (size_t i = 0; i < len;) {
    const Piece piece = classify(text, i, len, c.set, c.slot);
    i += piece.units;
    if (c.rubyActive) DrawRubyMark(c, p, x, y, piece.width);
    if (piece.glyph >= 0) {
      DrawGlyph(c.canvas->surfaceId, x, y, piece.glyph, c.set, c.slot, p.shadow ? 1 : 0, c.s == 2 ? 1 : 0, p.text);
      RefreshCanvas(*c.canvas);
    } else {
      DrawCode(*c.canvas, c.font, piece.codePoint, x, y, p.text, p.box, p.boxColour);
    }
    const int32_t step = PenStep(c.advance, piece.width, c.s);
    x = WrapAdd(x, step);
    w.penX = WrapAdd(w.penX, step);
    w.column = WrapAdd(w.column, piece.width);
  }
}

// The outline fast path: every copy of the shadow pass in one colour, with
// nothing else drawn in it, is the union of the glyph at every offset.
template <class Unit, class Classify>
void WalkRunSpread(RunContext& c, const Unit* text, size_t len, int32_t x, int32_t y, uint32_t colour,
                   const PlatformOffset* offsets, int count, uint32_t key, Classify classify) {
  // Pieces are classified and stepped as in WalkRun, but a special glyph would draw nothing here,
  // so DrawRun checks with RunHasGlyph before choosing this path.
  MessageWindow& w = *c.w;
  for (size_t i = 0; i < len;) {
    const Piece piece = classify(text, i, len, c.set, c.slot);
    i += piece.units;
    if (piece.codePoint)
      PlatformDrawGlyphSpread(c.font, piece.codePoint, c.canvas->pixels, WholeOf(c.canvas->pixels), x, y, colour,
                              offsets, count, key);
    const int32_t step = PenStep(c.advance, piece.width, c.s);
    x = WrapAdd(x, step);
    w.penX = WrapAdd(w.penX, step);
    w.column = WrapAdd(w.column, piece.width);
  }
}

template <class Unit, class Classify>
bool RunHasGlyph(const Unit* text, size_t len, int32_t set, int32_t slot, Classify classify) {
  for (size_t i = 0; i < len;) {
    const Piece piece = classify(text, i, len, set, slot);
    if (piece.glyph >= 0) return true;
    i += piece.units;
  }
  return false;
}

// Widens the extents by the pen position where the run starts, so it has to run before the main
// walk moves the pen. Values are divided by the scale, which keeps normal and double-size text in
// the same units. firstLineX is the leftmost start on the topmost line seen; a higher line
// replaces it outright.
void WidenBefore(TextExtentsRecord& e, const MessageWindow& w, const RunContext& c) {
  const int32_t px = w.penX / c.s, py = w.penY / c.s;
  if (c.rubyActive) e.top = std::min(e.top, Wrap32((static_cast<int64_t>(w.penY) - c.rubyLift) / c.s));
  e.left = std::min(e.left, px);
  if (py < e.firstLineY) {
    e.firstLineY = py;
    e.firstLineX = px;
  } else if (py == e.firstLineY) {
    e.firstLineX = std::min(e.firstLineX, px);
  }
}

// The counterpart for the end of the run, called once the main walk has moved the pen. A lower
// line bottom replaces lastLineEndX, while an equal one keeps the larger end.
void WidenAfter(TextExtentsRecord& e, const MessageWindow& w, const RunContext& c) {
  const int32_t px = w.penX / c.s;
  const int32_t bottom = WrapAdd(w.penY / c.s, w.font.lineHeight);
  e.right = std::max(e.right, px);
  e.bottom = std::max(e.bottom, bottom);
  if (bottom > e.lastLineBottom) {
    e.lastLineBottom = bottom;
    e.lastLineEndX = px;
  } else if (bottom == e.lastLineBottom) {
    e.lastLineEndX = std::max(e.lastLineEndX, px);
  }
}

// Draws one run in both passes. Shadow walks restore the pen and leave the extents alone, so the
// extents record the main text only. An empty run draws nothing and skips the extents, since its
// pen position would otherwise widen them.
template <class Unit, class Classify>
void DrawRun(MessageWindow& w, TextCanvas& canvas, const Unit* text, size_t len, Classify classify) {
  RunContext c{};
  c.w = &w;
  c.canvas = &canvas;
  c.s = canvas.scale == 2 ? 2 : 1;
  c.font = FontHandleFor(w.font.fontNumber, c.s, &c.set, &c.slot);
  c.advance = w.font.advance;
  if (w.rubyMark[0]) {
    int32_t rubySet, rubySlot;
    c.rubyFont = FontHandleFor(w.rubyFont.fontNumber, c.s, &rubySet, &rubySlot);
    c.rubyAdvance = Wrap32(static_cast<int64_t>(w.rubyFont.advance) * c.s);
    c.rubyLift = Wrap32(static_cast<int64_t>(w.rubyFont.lineHeight) * c.s);
    // Without a ruby font handle the mark is skipped, and it does not raise the top of the extents
    // either.
    c.rubyActive = c.rubyFont != 0;
    const size_t n = strnlen(w.rubyMark, kRubyMarkSize);
    for (size_t i = 0; i < n && c.rubyCount < kRubyMarkSize;) {
      const uint8_t b = static_cast<uint8_t>(w.rubyMark[i]);
      if (IsSjisLead(b) && i + 1 < n) {
        c.rubyCodes[c.rubyCount++] = SjisCodePoint(b, static_cast<uint8_t>(w.rubyMark[i + 1]));
        i += 2;
      } else {
        // A lead byte with no second byte is stored as code 0.
        c.rubyCodes[c.rubyCount++] = IsSjisLead(b) ? 0 : SjisCodePoint(b, 0);
        ++i;
      }
    }
  }
  const int32_t originX = canvas.sourceX, originY = canvas.sourceY;

  // Shadow pass.
  if ((w.windowFlags & kWindowFlagShadow) && w.style.firstShadow >= 0) {
    // Both ends are capped at 79 so that the table lookups stay in range. A last index below the
    // first leaves the loops nothing to draw.
    const int32_t first = std::min(w.style.firstShadow, kShadowOffsetCount - 1);
    const int32_t last = std::min(w.style.lastShadow, kShadowOffsetCount - 1);
    if (w.style.lastShadow >= kShadowOffsetCount || w.style.firstShadow >= kShadowOffsetCount)
      DebugLog(0, kLogScript, "Shadow range %d to %d cut to 0 to 79\n", w.style.firstShadow, w.style.lastShadow);
    PassColours p{};
    p.shadow = true;
    p.text = TextColour(w.style.shadowColour);
    p.box = w.style.backgroundColour != kNoBackground;
    if (p.box) p.boxColour = TextColour(w.style.backgroundColour);
    p.ruby = TextColour(w.rubyStyle.shadowColour);
    p.rubyBox = w.rubyStyle.backgroundColour != kNoBackground;
    if (p.rubyBox) p.rubyBoxColour = TextColour(w.rubyStyle.backgroundColour);
    const int32_t column = w.column, line = w.line, penX = w.penX, penY = w.penY;
    // The spread path needs at least two copies and a pass that is a single colour throughout. A
    // background box would cover neighbouring copies, and ruby or glyph pictures are drawn by
    // other means, so in those cases the run is walked once for each offset.
    const bool spread = last > first && !p.box && !c.rubyActive && c.font && canvas.pixels.pixels &&
                        !RunHasGlyph(text, len, c.set, c.slot, classify);
    if (spread) {
      PlatformOffset offsets[kShadowOffsetCount];
      int count = 0;
      for (int32_t i = first; i <= last; ++i)
        offsets[count++] = {ShadowOffsetTable[i].dx * c.s, ShadowOffsetTable[i].dy * c.s};
      // The offset list follows entirely from first, last and the scale, so equal keys mean equal
      // lists. A range of 0 to 7 at scale 1 gives 0x10700.
      const uint32_t key = static_cast<uint32_t>(first) | static_cast<uint32_t>(last) << 8 |
                           static_cast<uint32_t>(c.s) << 16;
      WalkRunSpread(c, text, len, WrapAdd(originX, w.penX), WrapAdd(originY, w.penY), p.text, offsets, count, key,
                    classify);
      w.column = column, w.line = line, w.penX = penX, w.penY = penY;
    } else {
      for (int32_t i = first; i <= last; ++i) {
        const int32_t x = Wrap32(static_cast<int64_t>(originX) + w.penX + ShadowOffsetTable[i].dx * c.s);
        const int32_t y = Wrap32(static_cast<int64_t>(originY) + w.penY + ShadowOffsetTable[i].dy * c.s);
        WalkRun(c, text, len, x, y, p, classify);
        // Each copy must start from the same pen; without this the copies would trail along the
        // line.
        w.column = column, w.line = line, w.penX = penX, w.penY = penY;
      }
    }
  }

  // Main pass; transparent when the shadow pass is on, so the shadow stays seen.
  if (len > 0) {
    WidenBefore(TextDraw.TextExtents, w, c);
    WidenBefore(TextDraw.PageTextExtents, w, c);
  }
  const bool transparent = (w.windowFlags & kWindowFlagShadow) != 0;
  PassColours p{};
  p.text = TextColour(w.style.colour);
  p.box = !transparent && w.style.backgroundColour != kNoBackground;
  if (p.box) p.boxColour = TextColour(w.style.backgroundColour);
  p.ruby = TextColour(w.rubyStyle.colour);
  p.rubyBox = !transparent && w.rubyStyle.backgroundColour != kNoBackground;
  if (p.rubyBox) p.rubyBoxColour = TextColour(w.rubyStyle.backgroundColour);
  WalkRun(c, text, len, WrapAdd(originX, w.penX), WrapAdd(originY, w.penY), p, classify);
  if (len > 0) {
    WidenAfter(TextDraw.TextExtents, w, c);
    WidenAfter(TextDraw.PageTextExtents, w, c);
  }
}

// The first Shift-JIS byte of a code point (0 when it has none).
uint8_t FirstSjisByte(uint32_t cp) {
  char bytes[2];
  return CodePointToSjis(cp, bytes) ? static_cast<uint8_t>(bytes[0]) : 0;
}

// Gives null for an id out of range as well as for an empty slot, so callers can pass -1.
SurfRecord* QuietSurf(int32_t id) { return id >= 0 && id < kSurfaceCount ? Graphics.SurfTable[id] : nullptr; }

// Succeeds only for a ready, non-Direct surface with 32-bit pixels and a pitch that covers a full
// row. The pitch handed out counts pixels, not bytes. On failure *out is left untouched, which is
// why RefreshCanvas does the clearing.
bool SurfacePixels(int32_t id, PlatformPixels* out) {
  SurfRecord* rec = QuietSurf(id);
  if (!rec || !SurfReady(rec) || SurfStoreOf(*rec) == SurfStore::Direct || !rec->pixels || rec->bytesPerPixel != 4 ||
      rec->pitch < rec->width * 4)
    return false;
  *out = PlatformPixels{reinterpret_cast<uint32_t*>(rec->pixels), rec->width, rec->height, rec->pitch / 4};
  return true;
}

// When the window has no chr record, the canvas keeps surface -1 and null pixels. The callers go
// on regardless: nothing is drawn, but the pen and the extents still move.
bool PrepareCanvas(int32_t windowId, TextCanvas* out) {
  *out = TextCanvas{};
  out->surfaceId = -1;
  out->scale = 1;
  ChrRecord* chr = ChrAt(windowId);
  if (!chr) return false;
  out->scale = TextScaleOf(chr);
  out->sourceX = chr->sourceX;
  out->sourceY = chr->sourceY;
  out->surfaceId = chr->sourceSurface;
  // Text goes into a DIB section: a picture of another kind is made again as
  // one, keyed. Only script surfaces are remade; the device's are not.
  SurfRecord* rec = QuietSurf(out->surfaceId);
  if (rec && SurfStoreOf(*rec) != SurfStore::Dib && out->surfaceId < kScriptSurfaceLimit) {
    if (DXGLcreateSurf(out->surfaceId, rec->width, rec->height, kSurfDib))
      DXGLfillRect(out->surfaceId, nullptr, chr->colourKey);
  }
  // Looks the surface up by id again, because rec may be out of date once the surface has been
  // remade.
  RefreshCanvas(*out);
  return true;
}

}  // namespace

// The table other code can reach. Its entries are constant expressions taken from kShadowOffsets,
// so it is filled before any dynamic initialisation and holds the values checked by the assertions
// above.
const ShadowOffset ShadowOffsetTable[kShadowOffsetCount] = {
#define S(i) kShadowOffsets[i]
    S(0),  S(1),  S(2),  S(3),  S(4),  S(5),  S(6),  S(7),  S(8),  S(9),  S(10), S(11), S(12), S(13),
    S(14), S(15), S(16), S(17), S(18), S(19), S(20), S(21), S(22), S(23), S(24), S(25), S(26), S(27),
    S(28), S(29), S(30), S(31), S(32), S(33), S(34), S(35), S(36), S(37), S(38), S(39), S(40), S(41),
    S(42), S(43), S(44), S(45), S(46), S(47), S(48), S(49), S(50), S(51), S(52), S(53), S(54), S(55),
    S(56), S(57), S(58), S(59), S(60), S(61), S(62), S(63), S(64), S(65), S(66), S(67), S(68), S(69),
    S(70), S(71), S(72), S(73), S(74), S(75), S(76), S(77), S(78), S(79),
#undef S
};

// The palettes are zeroed too, so TextColour gives 0 for every number until they are filled again.
void ResetTextDrawState() {
  std::memset(&TextDraw, 0, sizeof TextDraw);
  CurrentMessageWindow = CurrentMessageWindowRecord{};
}

// Looks a number up in the active palette and drops the top byte, leaving 24 bits of colour. A
// number out of range logs and gives 0, while an invalid active table quietly falls back to the
// normal one.
uint32_t TextColour(int32_t number) {
  if (number < 0 || number >= kTextPaletteColours) {
    DebugLog(0, kLogScript, "Colour number %d outside 0 to 255 reads 0\n", number);
    return 0;
  }
  int32_t table = TextDraw.ActiveTextPalette;
  if (table < 0 || table >= kTextPaletteTables) table = kPaletteNormal;
  return TextDraw.TextPalette[table][number] & 0x00FFFFFFu;
}

// Gives 2 only for a record whose extDrawMode is 18 while SmoothTextOff is clear; a null record
// gives 1. Fonts, steps, shadow offsets and glyph pictures all follow this factor.
int32_t TextScaleOf(const ChrRecord* chr) {
  return chr && chr->extDrawMode == kHalfSizeMode + 1 && !TextDraw.SmoothTextOff ? 2 : 1;
}

// Makes a canvas straight from a surface id, with its origin at 0, 0. Unlike PrepareCanvas it does
// not remake the surface as a DIB, so an unsuitable surface just gives null pixels.
TextCanvas TextCanvasOn(int32_t surfaceId, int32_t scale) {
  TextCanvas c{{}, surfaceId, 0, 0, scale};
  RefreshCanvas(c);
  return c;
}

void DrawTextRunOn(MessageWindow& w, TextCanvas& canvas, const char* text, size_t len) {
  // The bytes are viewed as unsigned so that values from 0x80 up compare correctly as lead bytes.
  DrawRun(w, canvas, reinterpret_cast<const uint8_t*>(text), len, ClassifyAnsi);
}

void DrawTextRunWideOn(MessageWindow& w, TextCanvas& canvas, const char16_t* text, size_t len) {
  DrawRun(w, canvas, text, len, ClassifyWide);
}

// The length is in bytes and no terminator is needed, so part of a longer string can be drawn.
void DrawTextRunN(const char* text, size_t len) {
  MessageWindow* w = CurrentMessageWindow.window;
  if (!w || !text) return;
  TextCanvas canvas;
  PrepareCanvas(w->windowId, &canvas);
  DrawTextRunOn(*w, canvas, text, len);
}

void DrawTextRun(const char* text) {
  if (text) DrawTextRunN(text, std::strlen(text));
}

void DrawTextRunWideN(const char16_t* text, size_t len) {
  MessageWindow* w = CurrentMessageWindow.window;
  if (!w || !text) return;
  TextCanvas canvas;
  PrepareCanvas(w->windowId, &canvas);
  DrawTextRunWideOn(*w, canvas, text, len);
}

void DrawTextRunWide(const char16_t* text) {
  if (!text) return;
  size_t n = 0;
  while (text[n]) ++n;
  DrawTextRunWideN(text, n);
}

// Compares only the first byte of the key. The lowest-numbered glyph that has a cell for this slot
// and set wins, so a glyph absent from the current font is passed over. Returns -1 when there is
// no match.
int32_t FindGlyph(const char* text, int32_t set, int32_t slot) {
  if (!text || !text[0]) return -1;
  if (set < 0 || set >= kFontSetCount || slot < 0 || slot >= kFontSlotCount) return -1;
  for (int32_t g = 0; g < kGlyphCount; ++g) {
    const GlyphTableEntry& e = Fonts.GlyphTable[g];
    if (e.key[0] && e.key[0] == text[0] && Fonts.GlyphCellTable[g][slot][set] >= 0) return g;
  }
  return -1;
}

int32_t FindGlyphWide(const char16_t* text, int32_t set, int32_t slot) {
  if (!text || !text[0]) return -1;
  uint32_t cp = text[0];
  if (IsHighSurrogate(text[0])) {
    cp = IsLowSurrogate(text[1]) ? 0x10000u + ((text[0] - 0xD800u) << 10) + (text[1] - 0xDC00u) : 0;
  } else if (IsLowSurrogate(text[0])) {
    cp = 0;
  }
  // Glyph keys are stored as bytes, so the character is reduced to its first Shift-JIS byte. One
  // without a Shift-JIS form gives an empty key, which FindGlyph answers with -1.
  const char key[2] = {static_cast<char>(FirstSjisByte(cp)), '\0'};
  return FindGlyph(key, set, slot);
}

// Copies a special glyph's picture from the shared glyph surface through a temporary chr record.
// Bad indices and glyphs without a cell return without drawing.
void DrawGlyph(int32_t surface, int32_t x, int32_t y, int32_t glyph, int32_t set, int32_t slot, int32_t shadowPass,
               int32_t doubleSize, uint32_t colour) {
  // Script surfaces, and the renderers' scratch picture that stands in for
  // surface 0 there.
  const bool target = (surface >= 0 && surface < kScriptSurfaceLimit) || surface == kTextScratchSurface;
  if (!target || glyph < 0 || glyph >= kGlyphCount || set < 0 || set >= kFontSetCount ||
      slot < 0 || slot >= kFontSlotCount)
    return;
  const int32_t cell = Fonts.GlyphCellTable[glyph][slot][set];
  if (cell < 0) return;
  if (cell >= kGlyphCellCount) {
    DebugLog(0, kLogScript, "Glyph %d: cell %d outside 0 to 255\n", glyph, cell);
    return;
  }
  RestoreGlyphSurface();
  // The four variants are ordered normal main, normal shadow, double main, double shadow; a
  // double-size shadow is therefore 2 + 1 = 3.
  const GlyphCellVariant& v = Fonts.GlyphCell[cell].variants[2 * (doubleSize != 0) + (shadowPass != 0)];
  // A record of our own: the running contexts and the table stay untouched.
  ChrRecord g = NewChrRecord();
  g.destSurface = surface;
  g.sourceSurface = Fonts.GlyphSurface.id;
  g.sourceX = v.sourceX;
  g.sourceY = v.sourceY;
  g.sourceWidth = v.width;
  g.sourceHeight = v.height;
  g.anchorX = v.anchorX;
  g.anchorY = v.anchorY;
  g.x = x;
  g.y = y;
  g.colourKey = kGlyphColourKey;
  g.shown = 1;
  const int32_t own = shadowPass ? kGlyphOwnColoursShadow : kGlyphOwnColoursMain;
  // Unless the glyph keeps its own colours in this pass, it is toned with the text colour.
  if (!(Fonts.GlyphTable[glyph].flags & own)) {
    g.tone = 0;
    g.toneColour = colour & 0x00FFFFFFu;
  }
  // Fetched after RestoreGlyphSurface, since loading the picture may replace surface records.
  const SurfRecord* ds = QuietSurf(surface);
  if (!ds) return;
  const GfxRect whole{0, 0, ds->width, ds->height};
  const int index = FindClipRect(-1, whole);
  g.clipIndex = index < 0 ? 0 : index;
  DrawChrRecord(surface, g, &whole);
}

// The test for a marker of 0 or more keeps two equal negative values from counting as a match.
int IsMarkedReplay() {
  return (SkipFlags & kSkipFlagReplay) && ReplayContext && ReplayContext == VmState.contextChr && ReplayMarker >= 0 &&
                 ReplayMarker == ReplaySlot
             ? 1
             : 0;
}

namespace {

struct Measure {
  int32_t width;   // scaled
  int32_t bytes;
  int32_t lastBytes;
};

// Adds up the width a name will take, using the same rounding as PenStep. With advance 24 at scale
// 1, one double-byte character and one single byte give width 36, bytes 3 and lastBytes 1.
Measure MeasureName(const char* s, int32_t advance, int32_t scale) {
  Measure m{0, 0, 0};
  for (size_t i = 0; s[i];) {
    const bool pair = IsSjisLead(static_cast<uint8_t>(s[i])) && s[i + 1];
    const int64_t step = pair ? static_cast<int64_t>(advance) * scale : (static_cast<int64_t>(advance) + 1) / 2 * scale;
    m.width = Wrap32(m.width + step);
    m.lastBytes = pair ? 2 : 1;
    i += m.lastBytes;
    m.bytes += m.lastBytes;
  }
  return m;
}

}  // namespace

// Draws a speaker's name, with its ruby above when the selector is odd, by temporarily restyling
// the current window. The whole window is restored at the end apart from the pen. Without a
// window, a valid selector or a speaker record it returns early and leaves the pen alone.
void DrawNamePlate(int32_t kind, int32_t selector, int32_t character, int32_t flags, int32_t x, int32_t y,
                   int32_t fontNumber, int32_t colour, int32_t shadowCode, int32_t penMode, int32_t dx, int32_t dy) {
  MessageWindow* w = CurrentMessageWindow.window;
  if (!w) return;
  // Names are stored in pairs, the name at an even index and its ruby right after it: selectors 2
  // and 3 both use entries 2 and 3.
  const int32_t index = 2 * (selector / 2);
  if (index < 0 || index + 1 >= kVoiceNameCount) {
    DebugLog(0, kLogScript, "Name plate: name selector %d outside 0 to 7\n", selector);
    return;
  }
  const VoiceChrRecordData* speaker = FindVoiceChr(character);
  if (!speaker) return;
  char name[kVoiceNameSize + 1], ruby[kVoiceNameSize + 1];
  CopySjisBoundedN(name, sizeof name, speaker->names[index], strnlen(speaker->names[index], kVoiceNameSize));
  CopySjisBoundedN(ruby, sizeof ruby, speaker->names[index + 1], strnlen(speaker->names[index + 1], kVoiceNameSize));
  ChrRecord* chr = ChrAt(w->windowId);
  const int32_t s = TextScaleOf(chr);
  // The caller's window, put back once the plate is drawn.
  const MessageWindow a = *w;
  if (name[0]) {
    const int v = flags & kPlateFaceVariant;
    const FaceLayout& layout = w->faceLayout;
    if (flags & kPlateFacePath) {
      // On this path the layout gives an absolute pen position, while the other path moves the
      // current pen by x and y.
      w->penX = WrapMul(layout.faceX[v], s);
      w->penY = WrapMul(layout.faceY[v], s);
      int32_t plateColour = layout.plateColour[v];
      if (plateColour < 0 && speaker->style[0] >= 0) plateColour = speaker->style[0];
      // Three signed bytes: shadow colour, first offset, last offset. For example 0x000700FF means
      // colour -1, which falls back to the speaker's own if that is set, with offsets 0 to 7.
      const int32_t packed = layout.plateShadow[v];
      int32_t shadow = static_cast<int8_t>(packed & 0xFF);
      if (shadow < 0 && speaker->style[1] >= 0) shadow = speaker->style[1];
      w->font = FontSpec{ResolveFontNumber(layout.plateFont[v], Fonts.DefaultFontBase), layout.plateWidth[v],
                         layout.plateHeight[v], layout.plateAdvance[v], layout.plateLineHeight[v]};
      w->style.colour = w->rubyStyle.colour = plateColour;
      w->style.shadowColour = w->rubyStyle.shadowColour = shadow;
      w->style.firstShadow = static_cast<int8_t>((packed >> 8) & 0xFF);
      w->style.lastShadow = static_cast<int8_t>((packed >> 16) & 0xFF);
    } else {
      w->penX = WrapAdd(w->penX, WrapMul(x, s));
      w->penY = WrapAdd(w->penY, WrapMul(y, s));
      w->font = FontSpec{ResolveFontNumber(fontNumber, Fonts.DefaultFontBase), layout.plateWidth[v],
                         layout.plateHeight[v], layout.plateAdvance[v], layout.plateLineHeight[v]};
      w->style.colour = w->rubyStyle.colour = colour;
      w->style.shadowColour = w->rubyStyle.shadowColour = shadowCode;
    }
    // The window with the plate's style and pen set; it is copied back before the ruby and again
    // before the name, because drawing moves the pen.
    const MessageWindow b = *w;
    const int32_t advance = b.font.advance, rubyAdvance = b.rubyFont.advance;
    Measure n = MeasureName(name, advance, s);
    Measure r = MeasureName(ruby, rubyAdvance, s);
    const int32_t pw = layout.faceWidth[v];
    int32_t nameAdvance = advance, rubyStep = rubyAdvance, nameOffset = 0, rubyOffset = 0;
    auto div = [](int64_t a, int64_t d) { return d == 0 ? int64_t{0} : a / d; };
    // Widens the longer of the two texts to the plate width when its advance is small enough. For
    // three full-width characters at advance 24 on a plate of 200, the limit is 2 * ((200 + 24) /
    // 8) = 56, so the width becomes 200. The second test reads n.width after the first may have
    // changed it, so their order matters.
    if (flags & kPlateFitWidth) {
      if (n.width >= r.width && advance < 2 * div(pw + (4 - n.lastBytes) * static_cast<int64_t>(advance) / 2,
                                                   n.bytes - n.lastBytes + 4))
        n.width = WrapMul(pw, s);
      if (n.width < r.width && rubyAdvance < 2 * div(pw + (4 - r.lastBytes) * static_cast<int64_t>(rubyAdvance) / 2,
                                                     r.bytes - r.lastBytes + 2))
        r.width = WrapMul(pw, s);
    }
    if (n.width >= r.width) {
      if (r.bytes >= 3) {
        // Spreads the ruby so that its last character ends level with the name. For a name 96 wide
        // and four full-width ruby characters of advance 12, the step is 2 * 84 / 6 = 28, and
        // three steps plus the last 12 make 96.
        rubyStep = Wrap32(div(2 * (static_cast<int64_t>(n.width / s) - rubyAdvance), r.bytes - 2));
      } else {
        // One character has no gaps to spread, so it is centred instead: (96 - 12) / 2 = 42.
        rubyOffset = Wrap32((static_cast<int64_t>(n.width) - static_cast<int64_t>(rubyAdvance) * s) / 2);
        rubyStep = 0;
      }
    } else if (n.bytes >= 3) {
      // The same spreading with the roles swapped, used when the ruby is the wider text.
      nameAdvance = Wrap32(div(2 * (static_cast<int64_t>(r.width / s) - advance), n.bytes - 2));
    } else {
      nameOffset = Wrap32((static_cast<int64_t>(r.width) - static_cast<int64_t>(advance) * s) / 2);
      nameAdvance = 0;
    }
    if (flags & kPlateCentred) {
      // Both offsets get the same shift, which keeps the ruby aligned with the name. The plate
      // width is unscaled, so it is multiplied by s first.
      const int32_t centre = Wrap32((static_cast<int64_t>(pw) * s - n.width) / 2);
      nameOffset = WrapAdd(nameOffset, centre);
      rubyOffset = WrapAdd(rubyOffset, centre);
    }
    char escaped[kEscapedTextMax + 1];
    if (selector % 2 != 0) {
      *w = b;
      w->penX = WrapAdd(b.penX, rubyOffset);
      w->penY = Wrap32(static_cast<int64_t>(b.penY) -
                       static_cast<int64_t>(FontDefaultsFor(b.rubyFont.fontNumber).size) * s);
      w->font = FontSpec{b.rubyFont.fontNumber, b.rubyFont.width, b.rubyFont.height, rubyStep, b.rubyFont.lineHeight};
      w->style.colour = b.rubyStyle.colour;
      // DrawTextRun treats '#' and backslash as escapes, so both texts go through
      // EscapeMessageText before being drawn.
      EscapeMessageText(escaped, sizeof escaped, ruby);
      DrawTextRun(escaped);
    }
    *w = b;
    w->penX = WrapAdd(b.penX, nameOffset);
    w->font.advance = nameAdvance;
    EscapeMessageText(escaped, sizeof escaped, name);
    DrawTextRun(escaped);
    if (chr) chr->changed = 1;
  }
  int32_t penX = a.penX, penY = a.penY;
  // With bit 0 set the pen carries on from the end of the name; otherwise it returns to where the
  // caller had it. It must be read before the window is restored.
  if (penMode & 1) penX = w->penX, penY = w->penY;
  *w = a;
  // dx and dy are added as they are, without the scale that x and y get, and they apply even when
  // the name is empty.
  w->penX = WrapAdd(penX, dx);
  w->penY = WrapAdd(penY, dy);
}
