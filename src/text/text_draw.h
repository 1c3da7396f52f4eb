// Text drawing into the picture of a message window: runs of Shift-JIS or
// UTF-16 text at the window's pen, with shadow or outline passes, an auto-ruby
// mark, special glyph pictures, the extents of what was drawn, and name plates.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/fonts.h"
#include "text/message_window.h"

struct ChrRecord;

inline constexpr int kTextPaletteTables = 7;
inline constexpr int kTextPaletteColours = 256;
inline constexpr int kShadowOffsetCount = 80;

struct ShadowOffset {
  int32_t dx, dy;
};

// 80 offsets in rings around the text: ring r (1 to 4) holds 8r entries from
// index 4r(r - 1), starting at (r, r) and running clockwise on screen. 0 to 0
// is a drop shadow, 0 to 7 a one-pixel outline, 0 to 23 a two-pixel one.
extern const ShadowOffset ShadowOffsetTable[kShadowOffsetCount];

// In message-window units (unscaled): the bounding box and the text flow.
struct TextExtentsRecord {
  int32_t left, top, right, bottom;
  int32_t firstLineX, firstLineY, lastLineEndX, lastLineBottom;
};

// Palette tables (the page commands switch the active one).
enum : int32_t {
  kPaletteNormal = 0,
  kPaletteChoiceTaken = 1,
  kPaletteChoiceMarked = 2,
  kPaletteReplay = 3,
  kPaletteReplayOtherChoice = 4,
  kPaletteMarkedReplay = 5,
  kPaletteMarkedReplayOtherChoice = 6,
};

// Name-plate flags.
inline constexpr int32_t kPlateFaceVariant = 0x1;
inline constexpr int32_t kPlateFacePath = 0x10;
inline constexpr int32_t kPlateCentred = 0x1000000;
inline constexpr int32_t kPlateFitWidth = 0x2000000;

struct TextOffset {
  int32_t x, y;
};

struct TextDrawState {
  uint32_t TextPalette[kTextPaletteTables][kTextPaletteColours];  // 0x00RRGGBB
  int32_t ActiveTextPalette;
  TextExtentsRecord TextExtents;
  TextExtentsRecord PageTextExtents;
  // 1 while smooth text is off: double-size windows draw at single size and
  // the half-size mode copies instead of halving.
  int32_t SmoothTextOff;
  // Shifts of message text in window units, added where the pen is placed:
  // replayed text in the backlog, and the text after a name plate.
  TextOffset ReplayTextOffset;
  TextOffset NamePlateOffset;
};
extern TextDrawState TextDraw;
void ResetTextDrawState();

// The colour of a colour number in the active table: 0 outside 0-255 (logged).
uint32_t TextColour(int32_t number);

// 2 when the window Chr halves its picture (extended mode 17) and smooth text
// is on; else 1 (also without a Chr).
int32_t TextScaleOf(const ChrRecord* windowChr);

// Draws a run into the current message window's picture at its pen and moves
// the pen. Without a window nothing happens; without its Chr, its surface or
// the font, the pen and the extents move as if the text had been drawn.
void DrawTextRun(const char* text);
void DrawTextRunN(const char* text, size_t length);
void DrawTextRunWide(const char16_t* text);
void DrawTextRunWideN(const char16_t* text, size_t length);

// The first glyph whose key begins with the text's first byte and that has a
// cell for (set, slot); -1 when none or for an empty text.
int32_t FindGlyph(const char* text, int32_t set, int32_t slot);
int32_t FindGlyphWide(const char16_t* text, int32_t set, int32_t slot);

// One special glyph picture onto surface 0 to 999 (or the renderers' scratch
// picture), tinted with colour
// (0x00RRGGBB) unless its flag for the pass keeps its own colours.
void DrawGlyph(int32_t surface, int32_t x, int32_t y, int32_t glyph, int32_t set, int32_t slot, int32_t shadowPass,
               int32_t doubleSize, uint32_t colour);

// A character's name (string 2 x trunc(selector / 2) of its voice record)
// with its ruby as a name plate; the window keeps its state but for the
// extents.
void DrawNamePlate(int32_t kind, int32_t selector, int32_t character, int32_t flags, int32_t x, int32_t y,
                   int32_t fontNumber, int32_t colour, int32_t shadowCode, int32_t penMode, int32_t dx, int32_t dy);

// 1 while a page replay runs in the running context and the page drawn is
// the marked one.
int IsMarkedReplay();

// Where a run is drawn: the pixels of the window's surface (null pixels:
// nothing is drawn), its id for glyph pictures, the window Chr's source
// position and the text scale.
struct TextCanvas {
  PlatformPixels pixels;
  int32_t surfaceId;
  int32_t sourceX, sourceY;
  int32_t scale;
};
// A canvas on a surface (no pixels when it has none that can be written),
// from its top-left corner.
TextCanvas TextCanvasOn(int32_t surfaceId, int32_t scale);
// The drawing itself, on a given canvas and window.
void DrawTextRunOn(MessageWindow& window, TextCanvas& canvas, const char* text, size_t length);
void DrawTextRunWideOn(MessageWindow& window, TextCanvas& canvas, const char16_t* text, size_t length);
