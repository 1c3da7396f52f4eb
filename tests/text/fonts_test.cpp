// Font sets: face choice, FontCtrl, the fitting loops, font numbers, and the
// installed faces.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "progress/replay_words.h"
#include "progress/skip.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "platform/fonts.h"
#include "platform/text.h"
#include "script/operands.h"
#include "text/fonts.h"
#include "text/text_draw.h"
#include "text/text_render.h"
#include "text_fixture.h"

namespace {

using text_test::Face;
using text_test::FontsTest;
using text_test::Operands;
using text_test::Sjis;

// Turns the face index that BuildFonts left for this set and slot into a name, so the tables below
// can compare plain text. An index below 0 or past the accepted faces comes back as "-", which
// stands for no face chosen.
std::string ChosenName(int32_t set, int32_t slot) {
  int32_t j = Fonts.ChosenFaceTable[set][slot];
  if (j < 0 || j >= Fonts.FaceCount) return "-";
  return Fonts.FaceList[j].faceName;
}

// Each case starts from cleared tables, describes set 1, gives sets 2 to 5 a fixed search of their
// own, builds, and then looks at what set 1 got in size slot 4.
TEST_F(FontsTest, FaceChoice) {
  const std::vector<PlatformFace> faces = {
      Face("@Alpha Gothic"),
      Face("Alpha Gothic"),
      Face("Beta Mincho"),
      Face("Gamma Gothic"),
      Face("Prop Gothic", kFontTypeTrueType, 128, 0x02),  // proportional
      Face("Low Gothic", kFontTypeTrueType, 0),           // no Shift-JIS
      Face("Raster Gothic", 0),                           // not an outline face
      Face("Delta Sans"),
  };
  struct Case {
    const char* what;
    std::vector<const char*> candidates, exclusions;
    // A 0 ends the list while -1 is only passed over. With {2, 0, 5} set 5 would have supplied a
    // Gothic face, so "-" proves the search stopped at the 0; with {-1, 3, -1} set 3 is still
    // reached.
    std::vector<int32_t> fallbacks;  // of set 1
    int32_t enable = 1;
    int32_t height = 24, width = 12, weight = 400;
    std::string want;
    // The position in the fallback list that supplied the face, not the number of the set: {4, 3}
    // taking set 4's face gives 0, and {2, 3} going on to set 3 gives 1. It stays -1 when the set
    // found its own face or none was found.
    int32_t wantFallback = -1;
  } cases[] = {
      {"candidate rank over enumeration order", {"Mincho", "Gothic"}, {}, {}, 1, 24, 12, 400, "Beta Mincho"},
      {"first face in enumeration order", {"Gothic"}, {}, {}, 1, 24, 12, 400, "Alpha Gothic"},
      {"fragment anywhere in the name", {"ta Min"}, {}, {}, 1, 24, 12, 400, "Beta Mincho"},
      {"exclusion passes a face over", {"Gothic"}, {"Alpha"}, {}, 1, 24, 12, 400, "Gamma Gothic"},
      {"second exclusion counts too", {"Gothic"}, {"Zeta", "Gamma", ""}, {}, 1, 24, 12, 400, "Alpha Gothic"},
      {"rejected faces never chosen", {"Prop", "Low", "Raster", "@"}, {}, {}, 1, 24, 12, 400, "-"},
      {"case counts", {"gothic"}, {}, {}, 1, 24, 12, 400, "-"},
      {"empty first candidate ends the search", {"", "Gothic"}, {}, {}, 1, 24, 12, 400, "-"},
      {"fallback list 2, 0, 5 tries set 2 only", {}, {}, {2, 0, 5}, 1, 24, 12, 400, "-"},
      {"fallback list -1, 3 tries set 3", {}, {}, {-1, 3, -1}, 1, 24, 12, 400, "Delta Sans", 1},
      {"fallback list 4, 3 takes set 4's face", {}, {}, {4, 3}, 1, 24, 12, 400, "Beta Mincho", 0},
      {"fallback list 2, 3 goes on past set 2", {}, {}, {2, 3}, 1, 24, 12, 400, "Delta Sans", 1},
      {"disabled set has no face of its own", {"Gothic"}, {}, {}, 0, 24, 12, 400, "-"},
      {"disabled set still tries its fallbacks", {"Gothic"}, {}, {3}, 0, 24, 12, 400, "Delta Sans", 0},
      {"negative height", {"Gothic"}, {}, {}, 1, -1, 12, 400, "-"},
      {"negative width", {"Gothic"}, {}, {}, 1, 24, -1, 400, "-"},
      {"negative first weight", {"Gothic"}, {}, {}, 1, 24, 12, -1, "-"},
  };
  // Given once for all cases; the reset inside the loop clears the font tables, but the next build
  // still finds these faces.
  UseFaces(faces);
  for (const Case& c : cases) {
    ResetFontState();
    FontSetRecord& s = Fonts.FontSet[1];
    s.enable = c.enable;
    // The copies are unchecked, so a fragment added to the table has to fit the record's field,
    // which holds 127 bytes and the terminator.
    for (size_t i = 0; i < c.candidates.size(); ++i) std::strcpy(s.candidates[i], c.candidates[i]);
    for (size_t i = 0; i < c.exclusions.size(); ++i) std::strcpy(s.exclusions[i], c.exclusions[i]);
    for (size_t i = 0; i < c.fallbacks.size(); ++i) s.fallbacks[i] = c.fallbacks[i];
    // Set 2 finds no face, set 3 the sans face, set 4 the Mincho one, set 5 any Gothic one.
    for (int k = 2; k <= 5; ++k) Fonts.FontSet[k].enable = 1;
    std::strcpy(Fonts.FontSet[2].candidates[0], "Zeta");
    std::strcpy(Fonts.FontSet[3].candidates[0], "Sans");
    std::strcpy(Fonts.FontSet[4].candidates[0], "Mincho");
    std::strcpy(Fonts.FontSet[5].candidates[0], "Gothic");
    // Only the first weight is named; the remaining ones in the slot are zero by aggregate
    // initialisation.
    Fonts.FontSizeSlot[4] = {c.height, c.width, {c.weight}};
    BuildFonts();
    EXPECT_EQ(ChosenName(1, 4), c.want) << c.what;
    EXPECT_EQ(Fonts.FallbackChoiceTable[1][4], c.wantFallback) << c.what;
    // The fonts belong to the set that asked, whoever supplied the face.
    EXPECT_EQ(Fonts.FontHandleTable[1][4].normal != 0, c.want != "-") << c.what;
  }
  // Only accepted faces are in the list, in enumeration order.
  ASSERT_EQ(Fonts.FaceCount, 4);
  // Of the eight faces offered, the "@" one, the proportional one, the one without Shift-JIS and
  // the raster one drop out. That leaves Alpha, Beta, Gamma and Delta at 0 to 3, the numbers the
  // chosen-face table holds.
  EXPECT_STREQ(Fonts.FaceList[0].faceName, "Alpha Gothic");
  EXPECT_STREQ(Fonts.FaceList[3].faceName, "Delta Sans");
}

// The position of the matching candidate also selects the attributes and the weight. "Nothing" at
// 0 fails and "Mincho" at 1 matches, so CandidateAttributes[1] and the second weight, 700, apply
// rather than the 400 before it.
TEST_F(FontsTest, DescriptorTakesThePositionThatMatched) {
  UseFaces({Face("Alpha Gothic"), Face("Beta Mincho")});
  Fonts.FontSet[0].enable = 1;
  std::strcpy(Fonts.FontSet[0].candidates[0], "Nothing");
  std::strcpy(Fonts.FontSet[0].candidates[1], "Mincho");
  Fonts.CandidateAttributes[1] = 0x1000002;  // italic, rotation code 2
  Fonts.FontSizeSlot[3] = {20, 10, {400, 700}};
  BuildFonts();
  FontDescriptor d{};
  ASSERT_EQ(ChooseFace(&d, 0, 3), 1);
  EXPECT_EQ(d.weight, 700);
  EXPECT_EQ(d.italic, 1);
  // Rotation code 2 reaches the descriptor as an orientation of 1800, and escapement is left at 0.
  EXPECT_EQ(d.orientation, 1800);
  EXPECT_EQ(d.escapement, 0);
  EXPECT_EQ(d.charSet, 128);
  EXPECT_EQ(d.outPrecision, 7);
  EXPECT_EQ(d.clipPrecision, 32);
  EXPECT_EQ(d.quality, 2);
  EXPECT_STREQ(d.faceName, "Beta Mincho");
  EXPECT_EQ(d.slotWidth, 10);
  EXPECT_EQ(d.slotHeight, 20);
  // Reads the weight back from the font that was really made, so the choice is checked past the
  // descriptor as well.
  PlatformTextMetrics tm{};
  ASSERT_TRUE(PlatformGetTextMetrics(Fonts.FontHandleTable[0][3].normal, &tm));
  EXPECT_EQ(tm.weight, 700);
}

// One long sequence on shared tables: later blocks write over entries of earlier ones, and the
// final clearing is checked against values set at the start. Moving a block can change what the
// ones after it see.
TEST_F(FontsTest, FontCtrlOperations) {
  // For calls whose operands are all integers; calls with a string build their Operands in place,
  // because the string has to sit between the integers in the right order.
  auto run = [](std::initializer_list<int32_t> words) { Operands().Ints(words).Run(RunFontCtrl); };
  // 273, 274 with three names (the rest emptied), 275, 276, 277, 289, 305.
  for (int k = 0; k < kFontFragmentCount; ++k) std::strcpy(Fonts.FontSet[2].candidates[k], "old");
  run({0, 273, 2, 5});
  Operands().Ints({0, 274, 2}).Str("Gothic").Str("Mincho").Str("Sans").Run(RunFontCtrl);
  Operands().Ints({0, 275, 2}).Str("Bold").Run(RunFontCtrl);
  // Index 15 here, slot 31 and font number 63 below are the last valid ones of their tables; the
  // next test tries the first number past each.
  run({0, 276, 15, 0x1000001});
  run({0, 277, 2, 4, 0});
  run({0, 289, 31, 24, 12, 400, 700});
  run({0, 305, 63, 2, 31});
  const FontSetRecord& s = Fonts.FontSet[2];
  // The enable word is kept as given, 5, and not reduced to 1.
  EXPECT_EQ(s.enable, 5);
  EXPECT_STREQ(s.candidates[0], "Gothic");
  EXPECT_STREQ(s.candidates[2], "Sans");
  // These entries held "old" before the call, so finding them empty shows that 274 clears the
  // names it was not given.
  for (int k = 3; k < kFontFragmentCount; ++k) EXPECT_STREQ(s.candidates[k], "") << k;
  EXPECT_STREQ(s.exclusions[0], "Bold");
  EXPECT_EQ(Fonts.CandidateAttributes[15], 0x1000001);
  EXPECT_EQ(s.fallbacks[0], 4);
  // A 0 that was given is stored as 0, unlike the left-out entry after it, which becomes -1. The
  // two differ when the list is searched: 0 ends it, -1 is passed over.
  EXPECT_EQ(s.fallbacks[1], 0);
  EXPECT_EQ(s.fallbacks[2], -1);  // left out
  EXPECT_EQ(Fonts.FontSizeSlot[31].height, 24);
  EXPECT_EQ(Fonts.FontSizeSlot[31].weights[1], 700);
  // A left-out weight becomes 0, not -1 as a left-out fallback does.
  EXPECT_EQ(Fonts.FontSizeSlot[31].weights[2], 0);
  EXPECT_EQ(Fonts.FontMap[63].set, 2);
  EXPECT_EQ(Fonts.FontMap[63].slot, 31);

  // 306: pairs in order, a number past 63 skipped after its pair, left-out
  // pairs map to no font.
  run({0, 306, 62, 3, 1, 2, 3, 4, 5, 6});
  // Starting at 62 with a count of 3, the pairs are (1, 2) for 62, (3, 4) for 63 and (5, 6) for
  // 64, which has no entry and is dropped.
  EXPECT_EQ(Fonts.FontMap[62].set, 1);
  EXPECT_EQ(Fonts.FontMap[63].slot, 4);
  run({0, 306, 10, 3, 7, 8});
  EXPECT_EQ(Fonts.FontMap[10].set, 7);
  EXPECT_EQ(Fonts.FontMap[11].set, -1);
  EXPECT_EQ(Fonts.FontMap[12].slot, -1);
  run({0, 306, 20, 0, 9, 9});  // count 0 does nothing
  // Still the value from the reset: with a count of 0 neither the pair (9, 9) nor the "no font"
  // filling is written.
  EXPECT_EQ(Fonts.FontMap[20].set, 0);

  // 307: the worked example; divisor 0 ends the operation with a log line.
  run({0, 307, 10, 3, 0, 1, 1, 3, 4, 0, 1, 32});
  // For the k-th number from the first, the set is (start + k * step) / divisor % modulus from the
  // first four words after the count, and the slot is the same from the last four. Here the set is
  // k / 1 % 3, giving 0, 1, 2, and the slot is (4 + 0 * k) / 1 % 32, which stays 4.
  EXPECT_EQ(Fonts.FontMap[10].set, 0);
  EXPECT_EQ(Fonts.FontMap[11].set, 1);
  EXPECT_EQ(Fonts.FontMap[12].set, 2);
  for (int n = 10; n <= 12; ++n) EXPECT_EQ(Fonts.FontMap[n].slot, 4) << n;
  run({0, 307, -1, 3, -7, 1, 2, 5, 0, 0, 1, 32});  // negative remainders keep the dividend's sign
  // The numbers run -1, 0, 1, and -1 has no entry but still uses up k = 0. For number 0, (-7 + 1)
  // / 2 = -3 and -3 % 5 = -3; for number 1, (-7 + 2) / 2 = -2. Dividing has to come before the
  // remainder: -6 % 5 / 2 would give 0.
  EXPECT_EQ(Fonts.FontMap[0].set, -3);
  EXPECT_EQ(Fonts.FontMap[1].set, -2);
  log_.clear();
  run({0, 307, 30, 2, 0, 1, 0, 3, 4, 0, 1, 32});
  run({0, 307, 30, 2, 0, 1, 1, 3, 4, 0, 1, 0});
  EXPECT_EQ(Fonts.FontMap[30].set, 0);
  // The slot words of the first call are valid and would give 4, so a 0 here shows that the zero
  // divisor for the set stopped the whole entry from being written.
  EXPECT_EQ(Fonts.FontMap[31].slot, 0);
  EXPECT_NE(log_.find("divisor or modulus 0"), std::string::npos);

  // 545 with set -1 writes all 16 sets; 528 and 544.
  run({0, 545, 3, 7, -1, 42});
  for (int set = 0; set < kFontSetCount; ++set) EXPECT_EQ(Fonts.GlyphCellTable[3][7][set], 42) << set;
  // Naming one set changes that set alone; its neighbour, set 5, keeps the 42 from the call for
  // all sets.
  run({0, 545, 3, 7, 4, 9});
  EXPECT_EQ(Fonts.GlyphCellTable[3][7][4], 9);
  EXPECT_EQ(Fonts.GlyphCellTable[3][7][5], 42);
  // The operands 1 and 0 after the cell number select variants[2]; the six numbers after them fill
  // that variant in order, with 20 as its sourceY and 6 as its anchorY.
  run({0, 528, 255, 1, 0, 10, 20, 30, 40, 5, 6});
  EXPECT_EQ(Fonts.GlyphCell[255].variants[2].sourceY, 20);
  EXPECT_EQ(Fonts.GlyphCell[255].variants[2].anchorY, 6);
  // The key keeps at most three bytes, so "abcd" is stored as "abc".
  Operands().Ints({0, 544, 63}).Str("abcd").Ints({0x10000, 3}).Run(RunFontCtrl);
  EXPECT_STREQ(Fonts.GlyphTable[63].key, "abc");
  EXPECT_EQ(Fonts.GlyphTable[63].flags, 0x10000);
  EXPECT_EQ(Fonts.GlyphTable[63].width, 3);
  // Two characters of two bytes each make four bytes. Cutting at three would leave half of the
  // second, so the key keeps only the first.
  Operands().Ints({0, 544, 62}).Str(Sjis("あい")).Run(RunFontCtrl);
  EXPECT_EQ(std::string(Fonts.GlyphTable[62].key), Sjis("あ"));

  // 256 clears all but the enable words.
  run({0, 256});
  // The name s is a reference into Fonts, so these checks see the tables as the clearing left
  // them.
  EXPECT_EQ(s.enable, 5);
  EXPECT_STREQ(s.candidates[0], "");
  EXPECT_STREQ(s.exclusions[0], "");
  EXPECT_EQ(s.fallbacks[0], -1);
  EXPECT_EQ(Fonts.CandidateAttributes[15], 0);
  EXPECT_EQ(Fonts.FontSizeSlot[31].height, 0);
  // After 256 no font number has a font until 305, 306 or 307 maps it again. This differs from the
  // test reset, which leaves the map at set 0, slot 0.
  for (const FontMapEntry& e : Fonts.FontMap) EXPECT_EQ(e.set, -1);
  EXPECT_EQ(Fonts.GlyphCellTable[3][7][4], 9);  // the glyph tables are not font descriptions
}

// Each refused call uses the first number past a table or one below it, and the loops afterwards
// scan whole tables, so a write that strayed to a neighbouring entry would show too.
TEST_F(FontsTest, FontCtrlIndexesAndStrings) {
  // An index out of range does nothing from there on.
  Operands().Ints({0, 273, 16, 1}).Run(RunFontCtrl);
  Operands().Ints({0, 273, -1, 1}).Run(RunFontCtrl);
  Operands().Ints({0, 289, 32, 24, 12}).Run(RunFontCtrl);
  Operands().Ints({0, 305, 64, 1, 1}).Run(RunFontCtrl);
  Operands().Ints({0, 276, 16, 7}).Run(RunFontCtrl);
  Operands().Ints({0, 545, 64, 0, 0, 1}).Run(RunFontCtrl);
  Operands().Ints({0, 545, 0, 32, 0, 1}).Run(RunFontCtrl);
  Operands().Ints({0, 528, 256, 0, 0, 1}).Run(RunFontCtrl);
  Operands().Ints({0, 273}).Run(RunFontCtrl);  // required operand left out
  Operands().Ints({0, 99, 1}).Run(RunFontCtrl);  // unknown op
  for (const FontSetRecord& s : Fonts.FontSet) EXPECT_EQ(s.enable, 0);
  for (const FontMapEntry& e : Fonts.FontMap) EXPECT_EQ(e.set, 0);
  for (int32_t a : Fonts.CandidateAttributes) EXPECT_EQ(a, 0);
  EXPECT_EQ(Fonts.GlyphCellTable[0][0][0], 0);

  // Fragments over 127 bytes are cut at a whole character.
  std::string longName = "x";
  // One byte and 64 pairs make 129 bytes; the 127 that are kept are the "x" and 63 whole
  // characters.
  for (int k = 0; k < 64; ++k) longName += Sjis("あ");
  Operands().Ints({0, 274, 1}).Str(longName).Run(RunFontCtrl);
  EXPECT_EQ(std::string(Fonts.FontSet[1].candidates[0]), longName.substr(0, 127));

  // A glyph file name over 259 bytes is refused; one of 259 is taken.
  Operands().Ints({0, 512, 5}).Str(std::string(260, 'g')).Run(RunFontCtrl);
  EXPECT_EQ(Fonts.GlyphSurface.id, 0);
  EXPECT_NE(log_.find("refused"), std::string::npos);
  // Put in by hand so that the next call has something to clear: an accepted glyph file sets the
  // entry back to -1. A script therefore has to give 512 before the 545 calls that fill this
  // table.
  Fonts.GlyphCellTable[1][1][1] = 3;
  Operands().Ints({0, 512, 5}).Str(std::string(259, 'g')).Run(RunFontCtrl);
  EXPECT_EQ(Fonts.GlyphSurface.id, 5);
  EXPECT_EQ(std::strlen(Fonts.GlyphSurface.name), 259u);
  EXPECT_EQ(Fonts.GlyphCellTable[1][1][1], -1);
}

// FontCtrl does nothing while the guard's flag is set and the running context is the replay's own;
// with the flag cleared the same call goes through.
TEST_F(FontsTest, FontCtrlUnderTheReplayGuard) {
  ChrRecord replay{};
  ChrRecord* replayContext = &replay;
  int32_t skipFlags = 0x2;
  ChrRecord* const oldChr = VmState.contextChr;
  VmState.contextChr = &replay;
  // The guard is given addresses, not values, so clearing skipFlags below takes effect without
  // another call. The addresses are of locals, so the source must be put back before this test
  // returns.
  SetReplayGuardSource(&skipFlags, &replayContext);
  Operands().Ints({0, 273, 1, 1}).Run(RunFontCtrl);
  EXPECT_EQ(Fonts.FontSet[1].enable, 0);
  skipFlags = 0;
  Operands().Ints({0, 273, 1, 1}).Run(RunFontCtrl);
  EXPECT_EQ(Fonts.FontSet[1].enable, 1);
  SetReplayGuardSource(&SkipFlags, &ReplayContext);  // the page layer's words again
  VmState.contextChr = oldChr;
}

// A width is fitted by narrowing it, with the height left alone: the face that never fits ends at
// width 1 but still has heights 24 and 48. Width 511 is the largest that works, as 2 * 511 = 1022
// and 4 * 511 = 2044 stay just under the limits.
TEST_F(FontsTest, FittingLoopsOnTheBoxFont) {
  struct Case {
    int32_t h, w;
    bool neverFits;
    int32_t wantNormalWidth, wantDoubleWidth;  // 0: no font
  } cases[] = {
      {24, 12, false, 12, 24},
      {16, 7, false, 7, 14},
      {20, 511, false, 511, 1022},
      {20, 512, false, 0, 0},  // 4w >= 2048 and 2w >= 1024
      {24, 12, true, 1, 1},    // never fits: the loops stop at width 1
  };
  for (const Case& c : cases) {
    ResetFontState();
    UseFaces({Face("Box Gothic", kFontTypeTrueType, 128, 0x31, c.neverFits)});
    SimpleSet("Box", c.h, c.w);
    BuildFonts();
    const FontHandlePair& p = Fonts.FontHandleTable[0][0];
    PlatformTextMetrics tm{};
    if (c.wantNormalWidth) {
      ASSERT_TRUE(PlatformGetTextMetrics(p.normal, &tm)) << c.w;
      EXPECT_EQ(tm.aveCharWidth, c.wantNormalWidth) << c.w;
      EXPECT_EQ(tm.height, c.h) << c.w;
    } else {
      EXPECT_EQ(p.normal, 0) << c.w;
    }
    if (c.wantDoubleWidth) {
      ASSERT_TRUE(PlatformGetTextMetrics(p.doubleSize, &tm)) << c.w;
      EXPECT_EQ(tm.aveCharWidth, c.wantDoubleWidth) << c.w;
      EXPECT_EQ(tm.height, 2 * c.h) << c.w;
    } else {
      EXPECT_EQ(p.doubleSize, 0) << c.w;
    }
  }
  // A second build makes everything anew and leaks nothing.
  BuildFonts();
  BuildFonts();
  // A normal and a double-size font for the one slot in use. Had the earlier builds not released
  // theirs, the count would be higher.
  EXPECT_EQ(PlatformFontCount(), 2);
}

TEST_F(FontsTest, FontNumbers) {
  struct Case {
    // A negative number steps up from the base by whole groups of three: -1 and -2 add 0, -3 to -5
    // add 3, -6 adds 6. Numbers from 0 up are taken as they are, whatever the base.
    int32_t n, base, want;
  } cases[] = {{-1, 9, 9}, {-2, 9, 9}, {-3, 9, 12}, {-4, 9, 12}, {-5, 9, 12},
               {-6, 9, 15}, {-4, 6, 9}, {5, 9, 5},  {0, 9, 0},   {-3, 36, 39}};
  for (const Case& c : cases) EXPECT_EQ(ResolveFontNumber(c.n, c.base), c.want) << c.n << " " << c.base;
  // FontDefaults: groups of three; numbers past its 39 rows use the last row.
  struct Row {
    // Numbers 0 to 2 share a row's values and 3 starts the next group. A number below 0 uses the
    // first row, as one past the end uses the last.
    int32_t n, size, pitch;
  } rows[] = {{0, 6, 3}, {2, 6, 3}, {3, 8, 4}, {18, 24, 12}, {35, 90, 45}, {36, 120, 60}, {38, 120, 60},
              {39, 120, 60}, {63, 120, 60}, {-1, 6, 3}};
  for (const Row& r : rows) {
    EXPECT_EQ(FontDefaultsFor(r.n).size, r.size) << r.n;
    EXPECT_EQ(FontDefaultsFor(r.n).pitch, r.pitch) << r.n;
  }
  // Look-ups through the map: the map as set, {-1, -1}, outside the tables, no font.
  SimpleSet("Box");
  BuildFonts();
  // The three ways to have no font: mapped to nothing, a set past the last one (15), and a slot
  // that was never given a size. Number 0 keeps its reset mapping to set 0, slot 0, where the font
  // is.
  Fonts.FontMap[1] = {-1, -1};
  Fonts.FontMap[2] = {16, 0};
  Fonts.FontMap[3] = {0, 5};
  // Starts at 9 so that a value the look-up failed to write would be noticed.
  int32_t set = 9, slot = 9;
  EXPECT_NE(FontHandleFor(0, 1, &set, &slot), 0);
  EXPECT_EQ(set, 0);
  // The second argument picks one of the handle pair, so 1 and 2 give different fonts; both output
  // pointers may be null.
  EXPECT_NE(FontHandleFor(0, 2, nullptr, nullptr), FontHandleFor(0, 1, nullptr, nullptr));
  EXPECT_EQ(FontHandleFor(1, 1, &set, &slot), 0);
  // Set and slot are written even when no font is found, here and for number 3 below.
  EXPECT_EQ(set, -1);
  EXPECT_EQ(FontHandleFor(2, 1, nullptr, nullptr), 0);
  EXPECT_EQ(FontHandleFor(3, 1, &set, &slot), 0);
  EXPECT_EQ(slot, 5);
  EXPECT_EQ(FontHandleFor(64, 1, nullptr, nullptr), 0);
  EXPECT_EQ(FontHandleFor(-1, 1, nullptr, nullptr), 0);
}

// The installed faces: properties, not checksums. The font library is
// started as the engine starts it, on a thread of its own that the first
// use waits for.
class InstalledFonts : public ::testing::Test {
 protected:
  // Takes away the test faces and the box font, which are process-wide settings, so that
  // enumeration sees what is installed.
  void SetUp() override {
    PlatformUseTestFaces(nullptr);
    PlatformUseBoxFont(false);
    ResetFontState();
    PlatformWarmUpFonts();
  }
  void TearDown() override {
    ResetFontState();
    PlatformShutdownFonts();
  }
  // Looks for the exact ASCII name. The tests below skip without this face because their expected
  // names and ink depend on it.
  bool HaveIpaGothic() {
    std::vector<PlatformFace> faces;
    PlatformEnumerateFaces(&faces);
    for (const PlatformFace& f : faces)
      if (std::strcmp(f.faceName, "IPAGothic") == 0) return true;
    return false;
  }
};

TEST_F(InstalledFonts, EnumerationAndChoice) {
  if (!HaveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
  std::vector<PlatformFace> faces;
  PlatformEnumerateFaces(&faces);
  int gothic = -1, pgothic = -1, alias = -1, gothicCount = 0;
  for (size_t i = 0; i < faces.size(); ++i) {
    const std::string name = faces[i].faceName;
    // The comma keeps both actions under the if, so the count rises only for this name.
    if (name == "IPAGothic") gothic = static_cast<int>(i), ++gothicCount;
    if (name == "IPAPGothic") pgothic = static_cast<int>(i);
    if (name == Sjis("ＭＳ ゴシック")) alias = static_cast<int>(i);
  }
  ASSERT_GE(gothic, 0);
  EXPECT_EQ(gothicCount, 1) << "a file linked under a second name is listed once";
  EXPECT_TRUE(faces[gothic].pitchAndFamily & kFixedPitchBit);
  EXPECT_EQ(faces[gothic].charSet, 128);
  EXPECT_TRUE(faces[gothic].fontType & kFontTypeTrueType);
  if (pgothic >= 0) {
    EXPECT_FALSE(faces[pgothic].pitchAndFamily & kFixedPitchBit);
  }
  // Also fails when the alias was not listed, since -1 is less than any index.
  ASSERT_GT(alias, gothic) << "the Windows names follow the installed ones";

  // Names are compared as Shift-JIS bytes. The second fragment is also part of the third name, but
  // the Windows names come after the installed ones, so the installed face wins unless the full
  // Windows name is asked for.
  struct Case {
    std::string candidate, want;
  } cases[] = {
      {"Gothic", "IPAGothic"},
      {Sjis("ゴシック"), Sjis("IPAゴシック")},
      {Sjis("ＭＳ ゴシック"), Sjis("ＭＳ ゴシック")},
  };
  for (const Case& c : cases) {
    ResetFontState();
    Fonts.FontSet[0].enable = 1;
    std::strcpy(Fonts.FontSet[0].candidates[0], c.candidate.c_str());
    Fonts.FontSizeSlot[0] = {24, 12, {400}};
    BuildFonts();
    EXPECT_EQ(ChosenName(0, 0), c.want) << SjisToUtf8(c.candidate);
    PlatformTextMetrics tm{};
    ASSERT_TRUE(PlatformGetTextMetrics(Fonts.FontHandleTable[0][0].normal, &tm));
    EXPECT_EQ(tm.height, 24);
    EXPECT_LE(tm.maxCharWidth, 24);
    ASSERT_TRUE(PlatformGetTextMetrics(Fonts.FontHandleTable[0][0].doubleSize, &tm));
    EXPECT_EQ(tm.height, 48);
    EXPECT_LE(tm.maxCharWidth, 48);
  }
}

TEST_F(InstalledFonts, GlyphsAreTwoLevel) {
  if (!HaveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
  Fonts.FontSet[0].enable = 1;
  std::strcpy(Fonts.FontSet[0].candidates[0], "IPAGothic");
  Fonts.FontSizeSlot[0] = {24, 12, {400, 400}};
  BuildFonts();
  const int32_t font = Fonts.FontHandleTable[0][0].normal;
  ASSERT_NE(font, 0);
  // The background has its top byte set, while drawn pixels have it at 0, so ink, background and
  // anything else can be told apart exactly.
  std::vector<uint32_t> pixels(64 * 64, 0xFF00FF00u);
  PlatformPixels target{pixels.data(), 64, 64, 64};
  const uint32_t a = SjisCodePoint(0x82, 0xA0);  // あ
  EXPECT_EQ(a, 0x3042u);
  const int32_t advance = PlatformDrawGlyph(font, a, target, {0, 0, 64, 64}, 8, 8, 0x123456, nullptr);
  // A full-width character advances by two half-width units of 12. Drawn at (8, 8), its cell
  // therefore covers 8 to 31 both ways, the bounds checked below.
  EXPECT_EQ(advance, 24);
  int inked = 0, other = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint32_t p = pixels[y * 64 + x];
      if (p == 0x00123456u) {
        ++inked;
        EXPECT_TRUE(x >= 8 && x < 32 && y >= 8 && y < 32) << "ink outside the cell at " << x << "," << y;
      } else if (p != 0xFF00FF00u) {
        ++other;
      }
    }
  EXPECT_GT(inked, 40);
  EXPECT_EQ(other, 0) << "mono glyphs have two pixel values";

  // A box fills the character's advance by the cell height.
  std::fill(pixels.begin(), pixels.end(), 0xFF00FF00u);
  const uint32_t box = 0xABCDEF;
  // A box colour is passed by pointer, and null, as above, means no box. For a half-width letter
  // the box is 12 x 24, so (11, 23) is its last pixel, and (12, 23) and (0, 24) lie just outside.
  PlatformDrawGlyph(font, 'A', target, {0, 0, 64, 64}, 0, 0, 0x123456, &box);
  EXPECT_EQ(pixels[0], 0x00ABCDEFu);
  EXPECT_EQ(pixels[23 * 64 + 11], 0x00ABCDEFu);
  EXPECT_EQ(pixels[23 * 64 + 12], 0xFF00FF00u);
  EXPECT_EQ(pixels[24 * 64], 0xFF00FF00u);

  // Drawn at double size and halved by mode 17, the edges take values between.
  ResetGraphicsState();
  ASSERT_EQ(DXGLcreateSurf(6, 64, 64, kSurfDib), 1);
  DXGLfillRect(6, nullptr, 0xFFFFFFFFu);
  RenderTextParams p{};
  p.destSurface = 6;
  p.width = p.height = 32;
  p.spriteFlag = 1;
  p.advance = p.lineHeight = 24;
  p.doubleSize = 1;
  p.firstShadow = 0;
  // The last shadow lies before the first, so the range is empty and only the text itself is
  // drawn.
  p.lastShadow = -1;
  p.backgroundColour = -1;
  const CodeWord none{};
  ASSERT_EQ(RenderPrintf(p, "\x82\xA0", &none, 0), 1);
  std::set<uint32_t> values;
  const SurfRecord* surface = GetSurf(6);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      values.insert(reinterpret_cast<const uint32_t*>(surface->pixels + y * surface->pitch)[x]);
  // Background and ink alone would make two values; a third can only come from blending while
  // halving.
  EXPECT_GT(values.size(), 2u) << "smoothed edges";
  ResetGraphicsState();

  // Bold widens the strokes; a second build after a shutdown works.
  ResetFontState();
  PlatformShutdownFonts();
  Fonts.FontSet[0].enable = 1;
  std::strcpy(Fonts.FontSet[0].candidates[0], "IPAGothic");
  Fonts.FontSizeSlot[0] = {24, 12, {700}};
  BuildFonts();
  std::fill(pixels.begin(), pixels.end(), 0);
  // The same character at the same place and size as the first drawing, so the two ink counts can
  // be compared directly.
  PlatformDrawGlyph(Fonts.FontHandleTable[0][0].normal, a, target, {0, 0, 64, 64}, 8, 8, 0x123456, nullptr);
  int bold = 0;
  for (uint32_t p : pixels) bold += p == 0x00123456u;
  EXPECT_GT(bold, inked);
}

// One call that spreads a glyph over a list of offsets must leave exactly the pixels that separate
// drawings at each offset leave.
TEST_F(InstalledFonts, SpreadIsTheUnionOfCopies) {
  if (!HaveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
  // Sizes whose rows take one word and several; offsets of two rings at scale 2.
  for (int32_t height : {24, 160}) {
    PlatformFontRequest r{};
    r.height = height;
    r.width = height / 2;
    r.weight = 400;
    r.charSet = 128;
    std::strcpy(r.faceName, "IPAGothic");
    const int32_t font = PlatformCreateFont(r);
    ASSERT_NE(font, 0);
    std::vector<PlatformOffset> offsets;
    for (int i = 0; i < 24; ++i) offsets.push_back({2 * ShadowOffsetTable[i].dx, 2 * ShadowOffsetTable[i].dy});
    const int32_t size = height + 40;
    // A kana, a dense kanji, a Latin letter and a long bar, for differing widths and amounts of
    // ink.
    for (uint32_t cp : {0x3042u, 0x9B31u, 0x57u, 0x2015u}) {
      // Both pictures start alike and are not cleared between the two positions, so the second
      // comparison covers the first drawing as well.
      std::vector<uint32_t> spread(size * size, 1), copies(size * size, 1);
      PlatformPixels a{spread.data(), size, size, size}, b{copies.data(), size, size, size};
      // Near the top-left edge too, so the union is also cut.
      for (int32_t at : {10, -6}) {
        PlatformDrawGlyphSpread(font, cp, a, {0, 0, size, size}, at, at, 0x123456, offsets.data(),
                                static_cast<int>(offsets.size()), 99);
        for (const PlatformOffset& o : offsets)
          PlatformDrawGlyph(font, cp, b, {0, 0, size, size}, at + o.dx, at + o.dy, 0x123456, nullptr);
        EXPECT_EQ(spread, copies) << std::hex << cp << " at " << std::dec << at << ", height " << height;
      }
    }
    // This font was made directly and is in no font table, so the test has to release it itself.
    PlatformDeleteFont(font);
  }
}

// A single-byte character is passed as the lead with a trail of 0. A result of 0 means no code
// point, as for a lead byte followed by 0x20, which is not a valid trail.
TEST(ShiftJisTable, CodePoints) {
  struct Case {
    uint8_t lead, trail;
    uint32_t want;
  } cases[] = {
      {'A', 0, 'A'},      {0x5C, 0, 0x5C},    {0xB1, 0, 0xFF71},  // half-width katakana
      {0x82, 0xA0, 0x3042}, {0x88, 0x9F, 0x4E9C}, {0x81, 0x40, 0x3000},
      {0x82, 0x20, 0},    {0x82, 0xFD, 0},    {0xA0, 0, 0},  // no code point
      {0xFD, 0, 0},       {0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SjisCodePoint(c.lead, c.trail), c.want) << int(c.lead) << " " << int(c.trail);
  // And back.
  char b[2] = {};
  // The result is the number of bytes written, 0 when the character has no Shift-JIS form. No
  // terminator fits in the two-byte buffer, so the length is given when a string is made from it.
  EXPECT_EQ(CodePointToSjis('A', b), 1);
  EXPECT_EQ(b[0], 'A');
  EXPECT_EQ(CodePointToSjis(0x3042, b), 2);
  EXPECT_EQ(std::string(b, 2), "\x82\xA0");
  EXPECT_EQ(CodePointToSjis(0xFF71, b), 1);
  EXPECT_EQ(static_cast<uint8_t>(b[0]), 0xB1);
  EXPECT_EQ(CodePointToSjis(0x1F600, b), 0);
  EXPECT_EQ(CodePointToSjis(0x0E01, b), 0);  // Thai: not in code page 932
}

}  // namespace
