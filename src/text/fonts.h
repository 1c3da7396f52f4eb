// Font sets and fonts: which installed faces the scripts' font numbers draw
// with, the fonts made for every set and size slot, and the special glyphs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/font_lifecycle.h"

// Global value 31: the text size setting that font selection starts from.
extern int32_t TextSizeSetting;
// Despite its name, 1 when smooth (double-size, halved) text is OFF: it is
// the value the text escapes load into SmoothTextOff. Global value 32 and
// register 9 hold the opposite sense (1 = smooth text on).
extern int32_t SmoothTextSetting;

inline constexpr int kFontSetCount = 16;
inline constexpr int kFontSlotCount = 32;
inline constexpr int kFontNumberCount = 64;
inline constexpr int kFontFragmentCount = 16;
inline constexpr int kFontFragmentSize = 128;  // 127 bytes and a NUL
inline constexpr int kCandidatePositions = 16;
inline constexpr int kFontDefaultsRows = 39;
inline constexpr int kGlyphCount = 64;
inline constexpr int kGlyphCellCount = 256;
inline constexpr int kGlyphKeySize = 4;           // 3 bytes and a NUL
inline constexpr int kGlyphFileNameSize = 260;    // 259 bytes and a NUL
inline constexpr uint32_t kCandidateItalicBit = 0x1000000;

// FontCtrl operations.
enum : int32_t {
  kFontCtrlBuild = 0,
  kFontCtrlClear = 256,
  kFontCtrlEnable = 273,
  kFontCtrlCandidates = 274,
  kFontCtrlExclusions = 275,
  kFontCtrlAttributes = 276,
  kFontCtrlFallbacks = 277,
  kFontCtrlSizeSlot = 289,
  kFontCtrlMap = 305,
  kFontCtrlMapList = 306,
  kFontCtrlMapSeries = 307,
  kFontCtrlGlyphSurface = 512,
  kFontCtrlGlyphCell = 528,
  kFontCtrlGlyph = 544,
  kFontCtrlGlyphCellMap = 545,
  kFontCtrlReleaseGlyphs = 767,
  kFontCtrlDeleteFonts = 65535,
};

struct FontSetRecord {
  int32_t enable;  // 0: the set yields no face
  char candidates[kFontFragmentCount][kFontFragmentSize];
  char exclusions[kFontFragmentCount][kFontFragmentSize];
  int32_t fallbacks[kFontFragmentCount];  // 0 ends the list; outside 1-15 passed over
};

struct FontSizeSlotRecord {
  int32_t height;
  int32_t width;  // of one half-width cell
  int32_t weights[kCandidatePositions];
};

// An accepted installed face as the enumeration delivers it (60 bytes).
struct FaceRecord {
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet;
  uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
  char faceName[32];
};
static_assert(sizeof(FaceRecord) == 60, "a face record is 60 bytes");
static_assert(offsetof(FaceRecord, charSet) == 23 && offsetof(FaceRecord, faceName) == 28);

struct FontHandlePair {
  int32_t normal;      // platform font handle, 0 = none
  int32_t doubleSize;
};

struct FontMapEntry {
  int32_t set, slot;
};

struct GlyphSurfaceRecord {
  int32_t id;  // 0 or less: none
  char name[kGlyphFileNameSize];
};

struct GlyphTableEntry {
  char key[kGlyphKeySize];  // only the first byte is matched; empty matches nothing
  int32_t flags;            // bit 0 main pass, bit 16 shadow pass: own colours
  int32_t width;            // pen advance in half-width units
};
inline constexpr int32_t kGlyphOwnColoursMain = 0x1;
inline constexpr int32_t kGlyphOwnColoursShadow = 0x10000;

struct GlyphCellVariant {
  int32_t sourceX, sourceY, width, height, anchorX, anchorY;
};
struct GlyphCellRecord {
  GlyphCellVariant variants[4];  // 2 x double + shadow
};

// The working record a font is made from.
struct FontDescriptor {
  int32_t height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet;
  int32_t outPrecision, clipPrecision, quality, pitchAndFamily;
  char faceName[32];
  int32_t slotWidth, slotHeight;
};

struct FontDefaultsRow {
  int32_t size;   // A: line height and size
  int32_t pitch;  // B = A / 2: advance
};
extern const FontDefaultsRow FontDefaults[kFontDefaultsRows];

// Everything of the font layer; zero at program start.
struct FontState {
  FontSetRecord FontSet[kFontSetCount];
  int32_t CandidateAttributes[kCandidatePositions];
  FontSizeSlotRecord FontSizeSlot[kFontSlotCount];
  FaceRecord* FaceList;  // heap, FaceCount records
  int32_t FaceCount;
  int32_t ChosenFaceTable[kFontSetCount][kFontSlotCount];
  int32_t FallbackChoiceTable[kFontSetCount][kFontSlotCount];
  FontHandlePair FontHandleTable[kFontSetCount][kFontSlotCount];
  FontMapEntry FontMap[kFontNumberCount];
  int32_t DefaultFontBase;
  GlyphSurfaceRecord GlyphSurface;
  GlyphTableEntry GlyphTable[kGlyphCount];
  GlyphCellRecord GlyphCell[kGlyphCellCount];
  int32_t GlyphCellTable[kGlyphCount][kFontSlotCount][kFontSetCount];
};
extern FontState Fonts;

// Deletes every font, frees the face list and zeroes the whole state.
void ResetFontState();

struct OperandCursor;
void RunFontCtrl(OperandCursor* cursor);

void EnumerateFaces();
void FreeFaceList();
int32_t ChooseFace(FontDescriptor* out, int32_t set, int32_t slot);
void FillFontDescriptor(FontDescriptor* out, int32_t position, int32_t slot, int32_t face);
void CreateSlotFonts(const FontDescriptor& descriptor, int32_t set, int32_t slot);
int FaceNameContains(const char* name, const char* fragment);
void RestoreGlyphSurface();

// A negative font number counts from base: base - 3 x trunc(n / 3).
int32_t ResolveFontNumber(int32_t n, int32_t base);
// The FontDefaults row of a font number; numbers past the table use its last
// row, negative ones its first.
const FontDefaultsRow& FontDefaultsFor(int32_t fontNumber);

// The font that font number n draws with at text scale 1 or 2 (the
// double-size font), through the FontMap; 0 when the number, the map entry or
// the slot has none. set and slot (optional) receive the map entry when it
// is inside the tables, else -1.
int32_t FontHandleFor(int32_t fontNumber, int32_t scale, int32_t* set, int32_t* slot);
