// Installed fonts, fonts made to a size, and glyphs drawn into 32-bit
// pictures, in the two levels the text layer draws with (no smoothing: smooth
// text is drawn at double size and halved by the half-size draw mode).
//
// Two peers sit behind this header: fontconfig and FreeType for the installed
// Japanese faces, and a box font whose glyphs are filled rectangles, so that
// tests and headless runs get pixels that can be worked out by hand. A test can
// also give the face list itself.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window.h"

inline constexpr uint32_t kFontTypeTrueType = 0x4;  // outline face (TrueType or CFF)
inline constexpr uint8_t kCharSetShiftJis = 128;
inline constexpr uint8_t kFixedPitchBit = 0x1;
inline constexpr int kFaceNameSize = 32;

// One enumerated face name, as a font enumeration delivers it.
struct PlatformFace {
  uint32_t fontType;
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet;
  uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
  char faceName[kFaceNameSize];  // Shift-JIS, NUL-terminated
  // Test faces only: the box font of this face is wider than any width asked
  // (its widest glyph never fits the cell).
  bool boxNeverFits;
};

// Every face name the installed Japanese fonts carry, in a fixed order (by
// file, face index, name order), then the stand-ins for the Windows faces that
// scripts name. Starts the font library on first use.
void PlatformEnumerateFaces(std::vector<PlatformFace>* out);
// Starts the font library on a thread of its own, so that its set-up runs
// while the window opens; the first use waits for it, and so does
// PlatformFinishFontWarmUp (every run calls it before it ends).
void PlatformWarmUpFonts();
void PlatformFinishFontWarmUp();

// What a font is made from: the values of a logical font.
struct PlatformFontRequest {
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet;
  uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
  char faceName[kFaceNameSize];
};

struct PlatformTextMetrics {
  int32_t height;        // the cell
  int32_t ascent;        // cell top to baseline
  int32_t descent;
  int32_t aveCharWidth;
  int32_t maxCharWidth;  // the widest advance
  int32_t weight;
};

// A font handle above 0, or 0 when no font could be made.
int32_t PlatformCreateFont(const PlatformFontRequest& request);
void PlatformDeleteFont(int32_t font);
int PlatformGetTextMetrics(int32_t font, PlatformTextMetrics* out);  // 1 or 0
// Live fonts (tests check that nothing leaks).
int32_t PlatformFontCount();

// A 32-bit picture, bytes blue, green, red, alpha; pitch in pixels.
struct PlatformPixels {
  uint32_t* pixels;
  int32_t width, height, pitch;
};

// Draws the glyph of a code point with its cell's top-left at (x, y) (the
// baseline at y + ascent). Drawn pixels get the colour (0x00RRGGBB) with
// alpha 0, as a text output leaves them. With box, the character's own
// advance by the font's height is filled first with *box (alpha 0 too). All
// of it is clipped to clip and to the picture. Returns the advance.
// Glyphs are cached per font and code point: a cached glyph allocates nothing.
int32_t PlatformDrawGlyph(int32_t font, uint32_t codePoint, const PlatformPixels& target, PlatformRect clip,
                          int32_t x, int32_t y, uint32_t colour, const uint32_t* box);

struct PlatformOffset {
  int32_t dx, dy;
};
// The same glyph drawn at every offset in one colour, no box: the union of
// the copies, cached per font, code point and key (the caller's name for the
// offset list; one key must always mean the same offsets).
void PlatformDrawGlyphSpread(int32_t font, uint32_t codePoint, const PlatformPixels& target, PlatformRect clip,
                             int32_t x, int32_t y, uint32_t colour, const PlatformOffset* offsets, int count,
                             uint32_t key);

// Ends the font library; every font must have been deleted. The next
// enumeration starts it again.
void PlatformShutdownFonts();

// Headless seam: while on, fonts are box fonts (the face list stays the
// installed one). A box font of height h and width w (w 0: h / 2) has the
// metrics height h, ascent h - h / 5, max width 2w (or never fitting), and
// draws every character as its advance (w half-width, 2w otherwise) by h,
// inset one pixel on each side.
void PlatformUseBoxFont(bool on);
bool PlatformUsesBoxFont();
// Test seam: the face list is the test's (an empty one counts; null ends it);
// fonts made meanwhile are box fonts. Kept by copy.
void PlatformUseTestFaces(const std::vector<PlatformFace>* faces);
