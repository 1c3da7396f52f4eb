/*
 * Turns font descriptions given by scripts into platform fonts and finds them again by font
 * number. RunFontCtrl fills the shared Fonts record; BuildFonts then lists the installed faces,
 * lets ChooseFace pick one for each set and size slot, and has CreateSlotFonts make a normal and a
 * double-size font. FontHandleFor goes from a font number through FontMap to such a pair.
 * Descriptions must be stored before the build that is to use them, since storing them makes no
 * font. The special-glyph surface is loaded and released apart from the fonts.
 */
#include "text/fonts.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/arith.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "graphics/graphics_state.h"
#include "graphics/picture.h"
#include "graphics/surface.h"
#include "platform/fonts.h"
#include "script/operands.h"

int32_t TextSizeSetting = 0;
int32_t SmoothTextSetting = 0;
FontState Fonts{};

namespace {

// A fitting loop never asks for a width below this.
constexpr int32_t kMinTrialWidth = 1;

// These checks take 64-bit values so that sums of operands can be tested before they are narrowed.
bool SetInRange(int64_t v) { return v >= 0 && v < kFontSetCount; }
bool SlotInRange(int64_t v) { return v >= 0 && v < kFontSlotCount; }
bool NumberInRange(int64_t v) { return v >= 0 && v < kFontNumberCount; }

// Operand fetches that tell whether the operand was given.
bool TakeNumber(OperandCursor* c, int32_t* out) {
  const CodeWord* w = NextOperandWord(c);
  if (!w) return false;
  ReadNumberOperand(*w, out);
  return true;
}
bool TakeString(OperandCursor* c, char* out, size_t cap) {
  const CodeWord* w = NextOperandWord(c);
  if (!w) return false;
  OperandWordAsString(*w, out, cap);
  return true;
}

// Stores strings up to the first missing or empty one and clears the rest. The list therefore has
// no gaps, which ChooseFace relies on when it stops at the first empty entry.
void SetFragments(char (*list)[kFontFragmentSize], OperandCursor* c) {
  int k = 0;
  for (; k < kFontFragmentCount; ++k) {
    char text[kFontFragmentSize] = "";
    if (!TakeString(c, text, sizeof text) || text[0] == '\0') break;
    std::memcpy(list[k], text, sizeof text);
  }
  for (; k < kFontFragmentCount; ++k) std::memset(list[k], 0, kFontFragmentSize);
}

// Clears descriptions only: existing fonts, the face list and each set's enable value stay.
// Fallbacks become -1, which BuildFonts skips, and map entries become -1, which FontHandleFor
// treats as no font.
void ClearFontDescriptions() {
  for (FontSetRecord& s : Fonts.FontSet) {
    std::memset(s.candidates, 0, sizeof s.candidates);
    std::memset(s.exclusions, 0, sizeof s.exclusions);
    for (int32_t& f : s.fallbacks) f = -1;
  }
  std::memset(Fonts.CandidateAttributes, 0, sizeof Fonts.CandidateAttributes);
  std::memset(Fonts.FontSizeSlot, 0, sizeof Fonts.FontSizeSlot);
  for (FontMapEntry& e : Fonts.FontMap) e = {-1, -1};
}

// Maps a run of font numbers by formula: entry k gets set (v2 + k*v3) / v4 % v5 and slot (v6 +
// k*v7) / v8 % v9. With v2 to v5 as 0, 1, 3, 8 and v6 to v9 as 0, 1, 1, 3, six numbers get sets 0,
// 0, 0, 1, 1, 1 and slots 0, 1, 2, 0, 1, 2.
void MapSeries(OperandCursor* c) {
  int32_t v[10] = {};
  for (int32_t& x : v)
    if (!TakeNumber(c, &x)) {
      DebugLog(0, kLogScript, "FontCtrl 307: operands missing; nothing mapped\n");
      return;
    }
  const int32_t first = v[0], count = v[1];
  if (count <= 0) return;
  // Refused before the loop, because a division or remainder by 0 is undefined.
  if (v[4] == 0 || v[5] == 0 || v[8] == 0 || v[9] == 0) {
    DebugLog(0, kLogScript, "FontCtrl 307: divisor or modulus 0 (%d, %d, %d, %d); nothing mapped\n", v[4], v[5], v[8],
             v[9]);
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    const int32_t n = WrapAdd(first, k);
    if (!NumberInRange(n)) continue;
    const int32_t set = DefinedRem(DefinedDiv(WrapAdd(v[2], WrapMul(k, v[3])), v[4]), v[5]);
    const int32_t slot = DefinedRem(DefinedDiv(WrapAdd(v[6], WrapMul(k, v[7])), v[8]), v[9]);
    // The set and slot are stored unchecked; FontHandleFor tests them at each use.
    Fonts.FontMap[n] = {set, slot};
  }
}

void SetGlyphSurface(OperandCursor* c) {
  int32_t id = Fonts.GlyphSurface.id;
  TakeNumber(c, &id);
  // Read long enough to tell a name that does not fit from one that does.
  char name[1024];
  // Starts from the present name, so that a call without a name operand keeps it.
  std::memcpy(name, Fonts.GlyphSurface.name, kGlyphFileNameSize);
  name[kGlyphFileNameSize - 1] = '\0';
  TakeString(c, name, sizeof name);
  if (std::strlen(name) >= static_cast<size_t>(kGlyphFileNameSize)) {
    DebugLog(0, kLogScript, "FontCtrl 512: glyph file name over %d bytes refused\n", kGlyphFileNameSize - 1);
    return;
  }
  // Id and name change only after the length check, so a refused name leaves the old pair whole.
  Fonts.GlyphSurface.id = id;
  std::memcpy(Fonts.GlyphSurface.name, name, std::strlen(name) + 1);
  // RestoreGlyphSurface skips a surface that already exists, so the one under this id must go
  // first for the new file to be loaded.
  ReleaseGlyphSurface();
  RestoreGlyphSurface();
  // Cells and glyph entries describe places in the picture, so they are dropped with it, and
  // scripts must define them after this operation.
  std::memset(Fonts.GlyphCell, 0, sizeof Fonts.GlyphCell);
  std::memset(Fonts.GlyphTable, 0, sizeof Fonts.GlyphTable);
  for (auto& glyph : Fonts.GlyphCellTable)
    for (auto& slot : glyph)
      for (int32_t& cell : slot) cell = -1;
}

}  // namespace

// Rows come in threes with equal values, so a step of 3 in the font number goes to the next size.
const FontDefaultsRow FontDefaults[kFontDefaultsRows] = {
    {6, 3},   {6, 3},   {6, 3},   {8, 4},   {8, 4},   {8, 4},   {10, 5},  {10, 5},  {10, 5},  {12, 6},
    {12, 6},  {12, 6},  {16, 8},  {16, 8},  {16, 8},  {20, 10}, {20, 10}, {20, 10}, {24, 12}, {24, 12},
    {24, 12}, {30, 15}, {30, 15}, {30, 15}, {40, 20}, {40, 20}, {40, 20}, {60, 30}, {60, 30}, {60, 30},
    {80, 40}, {80, 40}, {80, 40}, {90, 45}, {90, 45}, {90, 45}, {120, 60}, {120, 60}, {120, 60},
};

int32_t ResolveFontNumber(int32_t n, int32_t base) {
  if (n >= 0) return n;
  // Division drops the fraction toward zero, so negative numbers count up from the base in steps
  // of 3. With base 10, -1 and -2 give 10, -3 to -5 give 13 and -6 gives 16.
  return WrapSub(base, WrapMul(3, n / 3));
}

const FontDefaultsRow& FontDefaultsFor(int32_t n) {
  if (n < 0) return FontDefaults[0];
  // Numbers past the table take its last, largest row.
  return FontDefaults[n < kFontDefaultsRows ? n : kFontDefaultsRows - 1];
}

int32_t FontHandleFor(int32_t fontNumber, int32_t scale, int32_t* set, int32_t* slot) {
  // Both outputs are set to -1 first, so a caller sees "no font" on each early return.
  if (set) *set = -1;
  if (slot) *slot = -1;
  if (!NumberInRange(fontNumber)) {
    DebugLog(0, kLogScript, "Font number %d outside 0 to 63: drawn without a font\n", fontNumber);
    return 0;
  }
  const FontMapEntry& e = Fonts.FontMap[fontNumber];
  // An unmapped number gives 0 without a log line, unlike a number outside the map.
  if (!SetInRange(e.set) || !SlotInRange(e.slot)) return 0;
  if (set) *set = e.set;
  if (slot) *slot = e.slot;
  const FontHandlePair& p = Fonts.FontHandleTable[e.set][e.slot];
  // Any scale other than 2 takes the normal font. The handle can still be 0 with set and slot
  // reported, when no font was made for them.
  return scale == 2 ? p.doubleSize : p.normal;
}

void ResetFontState() {
  // Must come before the clearing, which would otherwise lose the font handles and the face list
  // without freeing them.
  DeleteAllFonts();
  std::memset(static_cast<void*>(&Fonts), 0, sizeof Fonts);
  Fonts.FaceList = nullptr;
}

int FaceNameContains(const char* name, const char* fragment) {
  // An empty fragment is turned away because strstr finds an empty string in every name, which
  // would make it match each face.
  if (!name || !fragment || !name[0] || !fragment[0]) return 0;
  return std::strstr(name, fragment) != nullptr ? 1 : 0;
}

void FreeFaceList() {
  delete[] Fonts.FaceList;
  Fonts.FaceList = nullptr;
  Fonts.FaceCount = 0;
}

void EnumerateFaces() {
  // Emptied first, so that finding no face or running out of memory leaves a null list with a
  // count of 0.
  FreeFaceList();
  std::vector<PlatformFace> faces;
  PlatformEnumerateFaces(&faces);
  size_t count = 0;
  // Used both to count and to fill, so the two passes agree and the array is filled exactly. A
  // leading "@" is how Windows marks the vertical-writing form of a face.
  auto accepted = [](const PlatformFace& f) {
    return (f.fontType & kFontTypeTrueType) && f.charSet >= kCharSetShiftJis && f.faceName[0] != '@' &&
           (f.pitchAndFamily & kFixedPitchBit);
  };
  for (const PlatformFace& f : faces) count += accepted(f);
  if (count == 0) return;
  FaceRecord* list = new (std::nothrow) FaceRecord[count];
  if (!list) {
    DebugLog(0, kLogScript, "EnumerateFaces: no memory for %zu faces\n", count);
    return;
  }
  size_t k = 0;
  for (const PlatformFace& f : faces) {
    if (!accepted(f)) continue;
    FaceRecord& r = list[k++];
    r.height = f.height;
    r.width = f.width;
    r.escapement = f.escapement;
    r.orientation = f.orientation;
    r.weight = f.weight;
    r.italic = f.italic;
    r.underline = f.underline;
    r.strikeOut = f.strikeOut;
    r.charSet = f.charSet;
    r.outPrecision = f.outPrecision;
    r.clipPrecision = f.clipPrecision;
    r.quality = f.quality;
    r.pitchAndFamily = f.pitchAndFamily;
    // The length is bounded because the platform's name may fill its array without a NUL.
    CopySjisBoundedN(r.faceName, sizeof r.faceName, f.faceName, strnlen(f.faceName, sizeof f.faceName));
    // The array comes from new without initial values and FillFontDescriptor copies the name field
    // as a block, so the bytes after the name are cleared.
    std::memset(r.faceName + std::strlen(r.faceName), 0, sizeof r.faceName - std::strlen(r.faceName));
  }
  Fonts.FaceList = list;
  Fonts.FaceCount = static_cast<int32_t>(count);
}

void FillFontDescriptor(FontDescriptor* d, int32_t i, int32_t slot, int32_t j) {
  const FontSizeSlotRecord& s = Fonts.FontSizeSlot[slot];
  const FaceRecord& face = Fonts.FaceList[j];
  // Attributes and weights go by the candidate's position i in its list. The attributes are shared
  // by all sets, so position 1 means the same in each of them.
  const uint32_t attributes = static_cast<uint32_t>(Fonts.CandidateAttributes[i]);
  d->height = s.height;
  d->width = s.width;
  d->escapement = 0;
  switch (attributes & 0xFF) {
    // Orientation is in tenths of a degree, so 900 is a quarter turn.
    case 1: d->orientation = 900; break;
    case 2: d->orientation = 1800; break;
    case 3: d->orientation = 2700; break;
    default: d->orientation = 0; break;
  }
  d->weight = s.weights[i];
  d->italic = (attributes & kCandidateItalicBit) ? 1 : 0;
  d->underline = 0;
  d->strikeOut = 0;
  d->charSet = face.charSet;
  d->outPrecision = 7;
  d->clipPrecision = 32;
  d->quality = 2;
  d->pitchAndFamily = face.pitchAndFamily;
  std::memcpy(d->faceName, face.faceName, sizeof d->faceName);
  d->slotWidth = s.width;
  d->slotHeight = s.height;
}

// Returns an index into FaceList, or -1 with the descriptor untouched. The order of candidates
// counts before the order of faces: with candidates "A", "B" and faces "B1", "A1", the result is
// "A1". The caller must have filled the face list.
int32_t ChooseFace(FontDescriptor* d, int32_t set, int32_t slot) {
  if (!SetInRange(set) || !SlotInRange(slot)) return -1;
  const FontSizeSlotRecord& s = Fonts.FontSizeSlot[slot];
  if (s.height < 0 || s.width < 0 || s.weights[0] < 0) return -1;
  const FontSetRecord& fs = Fonts.FontSet[set];
  for (int i = 0; i < kFontFragmentCount; ++i) {
    if (fs.enable == 0 || fs.candidates[i][0] == '\0') return -1;
    for (int32_t j = 0; j < Fonts.FaceCount; ++j) {
      const char* name = Fonts.FaceList[j].faceName;
      if (!FaceNameContains(name, fs.candidates[i])) continue;
      bool excluded = false;
      for (int x = 0; x < kFontFragmentCount && fs.exclusions[x][0]; ++x)
        if (FaceNameContains(name, fs.exclusions[x])) excluded = true;
      // A match with an exclusion drops this face only; the search goes on with the next face and
      // then the next candidate.
      if (excluded) continue;
      FillFontDescriptor(d, i, slot, j);
      return j;
    }
  }
  return -1;
}

namespace {

// Height and width come from the caller instead of the descriptor, because FitFont tries several
// sizes of one face.
PlatformFontRequest RequestFrom(const FontDescriptor& d, int32_t height, int32_t width) {
  PlatformFontRequest r{};
  r.height = height;
  r.width = width;
  r.escapement = d.escapement;
  r.orientation = d.orientation;
  r.weight = d.weight;
  r.italic = static_cast<uint8_t>(d.italic);
  r.underline = static_cast<uint8_t>(d.underline);
  r.strikeOut = static_cast<uint8_t>(d.strikeOut);
  r.charSet = static_cast<uint8_t>(d.charSet);
  r.outPrecision = static_cast<uint8_t>(d.outPrecision);
  r.clipPrecision = static_cast<uint8_t>(d.clipPrecision);
  r.quality = static_cast<uint8_t>(d.quality);
  r.pitchAndFamily = static_cast<uint8_t>(d.pitchAndFamily);
  std::memcpy(r.faceName, d.faceName, sizeof r.faceName);
  r.faceName[sizeof r.faceName - 1] = '\0';
  return r;
}

// Narrows the width until the widest glyph fits `limit` pixels; stops at the
// smallest trial width, where a face that never fits keeps its last font.
int32_t FitFont(const FontDescriptor& d, int64_t height, int64_t width, int32_t step, int64_t limit) {
  int32_t font = 0;
  // Each round deletes the font of the round before, so one trial font exists at a time and the
  // last one passes to the caller. If the metrics cannot be read, the loop ends with the font as
  // it is. Later rounds ask for the height that the previous font reported.
  for (;;) {
    PlatformDeleteFont(font);
    font = PlatformCreateFont(RequestFrom(d, static_cast<int32_t>(height), static_cast<int32_t>(width)));
    PlatformTextMetrics tm{};
    if (!PlatformGetTextMetrics(font, &tm)) break;
    if (tm.maxCharWidth <= limit || width <= kMinTrialWidth) break;
    height = tm.height;
    width = width - step < kMinTrialWidth ? kMinTrialWidth : width - step;
  }
  return font;
}

}  // namespace

void CreateSlotFonts(const FontDescriptor& d, int32_t set, int32_t slot) {
  if (!SetInRange(set) || !SlotInRange(slot)) return;
  FontHandlePair& p = Fonts.FontHandleTable[set][slot];
  PlatformDeleteFont(p.normal);
  PlatformDeleteFont(p.doubleSize);
  // Cleared before the checks below, so a description without a size or face does not leave
  // deleted handles in the table.
  p = {0, 0};
  if (d.height <= 0 || d.width <= 0 || d.faceName[0] == '\0') return;
  const int64_t h = Fonts.FontSizeSlot[slot].height, w = Fonts.FontSizeSlot[slot].width;
  // Starts wider than the slot and narrows until the widest glyph is at most twice the requested
  // width. A slot 24 high and 12 wide starts the normal font at width 18 with limit 24, and the
  // double one at width 36 with limit 48. Slots of width 512 or more get neither font.
  if (4 * w < 2048) p.doubleSize = FitFont(d, 2 * h, 2 * w + 12, 2, 4 * w);
  if (2 * w < 1024) p.normal = FitFont(d, h, w + 6, 1, 2 * w);
}

void DeleteAllFonts() {
  for (auto& set : Fonts.FontHandleTable)
    for (FontHandlePair& p : set) {
      if (p.normal) PlatformDeleteFont(p.normal);
      if (p.doubleSize) PlatformDeleteFont(p.doubleSize);
      // Zeroed handles keep a later call, or a rebuild of the slot, from deleting the same font
      // twice.
      p = {0, 0};
    }
  FreeFaceList();
}

void BuildFonts() {
  // Frees the old face list along with the fonts; EnumerateFaces must then refill it before
  // ChooseFace can find anything.
  DeleteAllFonts();
  EnumerateFaces();
  for (int32_t s = 0; s < kFontSetCount; ++s) {
    for (int32_t t = 0; t < kFontSlotCount; ++t) {
      Fonts.ChosenFaceTable[s][t] = -1;
      Fonts.FallbackChoiceTable[s][t] = -1;
      FontDescriptor d{};
      int32_t face = ChooseFace(&d, s, t);
      if (face < 0) {
        for (int k = 0; k < kFontFragmentCount; ++k) {
          const int32_t entry = Fonts.FontSet[s].fallbacks[k];
          // An entry of 0 ends the list, while -1 and other numbers outside the sets are passed
          // over. For -1, 1, 0 only set 1 is tried, and a face found there is recorded as choice
          // 1, the position in the list. Set 0 can therefore not serve as a fallback.
          if (entry == 0) break;
          if (entry < 1 || entry >= kFontSetCount) continue;
          face = ChooseFace(&d, entry, t);
          if (face >= 0) {
            Fonts.FallbackChoiceTable[s][t] = k;
            break;
          }
        }
      }
      Fonts.ChosenFaceTable[s][t] = face;
      // The fonts go under the set that asked, even if a fallback set supplied the face.
      if (face >= 0) CreateSlotFonts(d, s, t);
    }
  }
}

// The special-glyph surface is one that scripts name (1 to 999); the device's
// own surfaces are never replaced or destroyed through it.
static bool GlyphSurfaceIdUsable(int32_t id) { return id > 0 && id < 1000; }

void RestoreGlyphSurface() {
  const int32_t id = Fonts.GlyphSurface.id;
  // A surface that is already there is kept, so repeated calls do not reload the file.
  if (!GlyphSurfaceIdUsable(id) || Graphics.SurfTable[id]) return;
  DXGLloadSurf(id, Fonts.GlyphSurface.name, 0, -1);
}

// The id and name stay in the record, so RestoreGlyphSurface can load the same picture again.
void ReleaseGlyphSurface() {
  const int32_t id = Fonts.GlyphSurface.id;
  if (GlyphSurfaceIdUsable(id) && Graphics.SurfTable[id]) DXGLdestroySurf(id);
}

// Index operands are checked before anything is written, and a missing or bad one ends the
// operation without a change. In a replay nothing is changed at all.
void RunFontCtrl(OperandCursor* c) {
  int32_t var = 0, op = -1;
  GetNumberParam(c, &var);
  GetNumberParam(c, &op);
  if (ReplayGuard()) return;
  switch (op) {
    case kFontCtrlBuild:
      // Changes to sets, attributes, fallbacks and size slots show only after this operation runs;
      // map changes take effect at once, as the map is read at each look-up.
      BuildFonts();
      break;
    case kFontCtrlClear:
      ClearFontDescriptions();
      break;
    case kFontCtrlEnable: {
      int32_t set = -1, enable = 0;
      if (!TakeNumber(c, &set) || !SetInRange(set)) break;
      GetNumberParam(c, &enable);
      Fonts.FontSet[set].enable = enable;
      break;
    }
    case kFontCtrlCandidates:
    case kFontCtrlExclusions: {
      int32_t set = -1;
      if (!TakeNumber(c, &set) || !SetInRange(set)) break;
      SetFragments(op == kFontCtrlCandidates ? Fonts.FontSet[set].candidates : Fonts.FontSet[set].exclusions, c);
      break;
    }
    case kFontCtrlAttributes: {
      int32_t position = -1, word = 0;
      if (!TakeNumber(c, &position) || position < 0 || position >= kCandidatePositions) break;
      if (!TakeNumber(c, &word)) break;
      Fonts.CandidateAttributes[position] = word;
      break;
    }
    case kFontCtrlFallbacks: {
      int32_t set = -1;
      if (!TakeNumber(c, &set) || !SetInRange(set)) break;
      for (int32_t& f : Fonts.FontSet[set].fallbacks) {
        // Preset to -1 because BuildFonts skips that value, while a 0 would end the list.
        f = -1;
        GetNumberParam(c, &f);
      }
      break;
    }
    case kFontCtrlSizeSlot: {
      int32_t slot = -1;
      if (!TakeNumber(c, &slot) || !SlotInRange(slot)) break;
      // Built apart and stored whole, so no size or weight of the slot's former description
      // remains.
      FontSizeSlotRecord r{};
      GetNumberParam(c, &r.height);
      GetNumberParam(c, &r.width);
      for (int32_t& w : r.weights) GetNumberParam(c, &w);
      Fonts.FontSizeSlot[slot] = r;
      break;
    }
    case kFontCtrlMap: {
      int32_t n = -1;
      FontMapEntry e{-1, -1};
      if (!TakeNumber(c, &n) || !NumberInRange(n)) break;
      GetNumberParam(c, &e.set);
      GetNumberParam(c, &e.slot);
      Fonts.FontMap[n] = e;
      break;
    }
    case kFontCtrlMapList: {
      int32_t first = 0, count = 0;
      if (!TakeNumber(c, &first) || !TakeNumber(c, &count)) break;
      // Counts in 64 bits, so that the first number plus k cannot overflow.
      for (int64_t k = 0; k < count; ++k) {
        const int64_t n = static_cast<int64_t>(first) + k;
        // Ends the loop at the first missing pair. With first 62, count 4 and one pair given, 62
        // takes the pair and 63 is set to no font; 64 and 65 lie outside the map.
        if (c->nextOperand >= c->operandCount) {
          // The pairs left out map the rest to no font, as their defaults say.
          const int64_t last = static_cast<int64_t>(first) + count - 1;
          for (int64_t m = n < 0 ? 0 : n; m <= last && m < kFontNumberCount; ++m) Fonts.FontMap[m] = {-1, -1};
          break;
        }
        FontMapEntry e{-1, -1};
        GetNumberParam(c, &e.set);
        GetNumberParam(c, &e.slot);
        // A pair for a number outside the map is fetched all the same, so the pairs after it stay
        // in step.
        if (NumberInRange(n)) Fonts.FontMap[n] = e;
      }
      break;
    }
    case kFontCtrlMapSeries:
      MapSeries(c);
      break;
    case kFontCtrlGlyphSurface:
      SetGlyphSurface(c);
      break;
    case kFontCtrlGlyphCell: {
      int32_t cell = -1, dbl = 0, shadow = 0;
      if (!TakeNumber(c, &cell) || cell < 0 || cell >= kGlyphCellCount) break;
      if (!TakeNumber(c, &dbl) || !TakeNumber(c, &shadow)) break;
      // The variants are plain, shadow, double and double shadow, at 0 to 3; any nonzero operand
      // counts as set.
      GlyphCellVariant& v = Fonts.GlyphCell[cell].variants[2 * (dbl != 0) + (shadow != 0)];
      GetNumberParam(c, &v.sourceX);
      GetNumberParam(c, &v.sourceY);
      GetNumberParam(c, &v.width);
      GetNumberParam(c, &v.height);
      GetNumberParam(c, &v.anchorX);
      GetNumberParam(c, &v.anchorY);
      break;
    }
    case kFontCtrlGlyph: {
      int32_t glyph = -1;
      if (!TakeNumber(c, &glyph) || glyph < 0 || glyph >= kGlyphCount) break;
      GlyphTableEntry& e = Fonts.GlyphTable[glyph];
      char key[kGlyphKeySize];
      std::memcpy(key, e.key, sizeof key);
      key[kGlyphKeySize - 1] = '\0';
      if (TakeString(c, key, sizeof key)) {
        // Clears the whole old key first, so that no bytes of a longer one stay behind a shorter
        // new key.
        std::memset(e.key, 0, sizeof e.key);
        std::memcpy(e.key, key, std::strlen(key));
      }
      GetNumberParam(c, &e.flags);
      GetNumberParam(c, &e.width);
      break;
    }
    case kFontCtrlGlyphCellMap: {
      int32_t glyph = -1, slot = -1, set = -1, cell = -1;
      if (!TakeNumber(c, &glyph) || glyph < 0 || glyph >= kGlyphCount) break;
      if (!TakeNumber(c, &slot) || !SlotInRange(slot)) break;
      if (!TakeNumber(c, &set) || !TakeNumber(c, &cell)) break;
      if (SetInRange(set)) {
        Fonts.GlyphCellTable[glyph][slot][set] = cell;
      } else {
        // A set number outside the range, such as -1, gives the cell to every set of this glyph
        // and slot.
        for (int32_t& v : Fonts.GlyphCellTable[glyph][slot]) v = cell;
      }
      break;
    }
    case kFontCtrlReleaseGlyphs:
      ReleaseGlyphSurface();
      break;
    case kFontCtrlDeleteFonts:
      DeleteAllFonts();
      break;
    default:
      break;
  }
}
