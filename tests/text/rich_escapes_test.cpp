// The escapes of colours, ruby, names, faces and name plates, voices and
// stand pictures, one logic step per handler call, on the box font.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game_folder.h"
#include "message_test_fixture.h"
#include "platform/audio.h"
#include "platform/image_codec.h"
#include "platform/process.h"
#include "progress/global_save.h"
#include "progress/page_state.h"
#include "resources/fbx.h"
#include "script/chr_scripts.h"
#include "sound/sound.h"
#include "sound/sound_commands.h"
#include "sound/voice_chr.h"
#include "text/fonts.h"

namespace {

using message_test::Call;
using message_test::kInk;
using message_test::kKey;
using message_test::kTextSurface;
using message_test::MessageTest;
using message_test::Ops;
using message_test::Step;
using message_test::Waits;
using text_test::Diff;
using text_test::GameFolder;
using text_test::VoiceWav;
using text_test::Picture;
using text_test::Sjis;

// This differs from kInk, so a glyph drawn in the wrong style shows in the comparison of pictures.
constexpr uint32_t kRubyInk = 0x445566;
constexpr int32_t kRubyFont = 9;  // set 0, slot 1: cells 12 high, half-width 6

// The field is cleared first, so a short name keeps nothing of a longer one. At most
// kVoiceNameSize - 1 bytes are copied, which leaves the NUL in place.
void SetName(int chr, int selector, const std::string& name) {
  std::memset(VoiceChrRecord[chr].names[selector], 0, kVoiceNameSize);
  std::memcpy(VoiceChrRecord[chr].names[selector], name.data(), std::min<size_t>(name.size(), kVoiceNameSize - 1));
}

// The message fixture with a ruby font of its own: main text 24 high with
// half-width boxes of 12 and advance 24, ruby 12 high with boxes of 6 and
// advance 12, lifted by the 12 of its number's defaults.
class RichTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    Fonts.FontSizeSlot[1] = {12, 6, {400}};
    Fonts.FontMap[kRubyFont] = {0, 1};
    // The base SetUp has already built the fonts, but without slot 1, so they are built again once
    // the ruby's slot and number are set.
    BuildFonts();
    TextDraw.TextPalette[0][2] = kRubyInk;
    Call(RunEscMdr, {2, kRubyFont, 6, 12, 12, 12});
    Call(RunEscColF, {0x200, -1});  // the ruby without a background box
    // The two commands above set defaults, and \e makes them the window's current font and style.
    // Without it the first ruby would be drawn with the old ones.
    Call(RunEscE);
    std::memset(VoiceChrRecord, 0, sizeof VoiceChrRecord);
  }
  void TearDown() override {
    std::memset(VoiceChrRecord, 0, sizeof VoiceChrRecord);
    MessageTest::TearDown();
  }
  void Clear() { DXGLfillRect(kTextSurface, nullptr, kKey); }
  uint32_t RunStrings(RunHandler h, const std::string& a, const std::string& b) {
    Ops ops;
    ops.Str(a).Str(b);
    return Step(ops, h);
  }
  // A pixel that differs from the key colour counts as drawn. The result means something only if
  // Clear() ran before the command.
  bool SurfaceDrawn() {
    const Picture p = SurfacePicture();
    for (uint32_t px : p.pixels)
      if (px != kKey) return true;
    return false;
  }
};

// The shorter text is centred over the longer or spread across it. Centring puts it at half the
// difference: one base character of 24 under a ruby of 48 starts at (48 - 24) / 2 = 12. Spreading
// adds to the advance: three of 24 under 96 get 12 more each, so they stand at 0, 36 and 72 and
// the last one ends at 96.
TEST_F(RichTest, RubyIsCentredOrSpreadOverTheLongerText) {
  ASSERT_EQ(FontDefaultsFor(kRubyFont).size, 12);
  auto repeat = [](const char* utf8, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Sjis(utf8);
    return s;
  };
  struct Case {
    const char* what;
    std::string base, ruby;
    std::vector<int> baseX;  // unscaled, from the pen
    bool baseFull;
    std::vector<int> rubyX;
    bool rubyFull;
    int width;  // the pen's step
  };
  const std::vector<int> four = {0, 12, 24, 36};
  // In the last case the true centre of a 12-wide "A" under 48 would be 18. It stands at 12, the
  // place of a full-width character, while the two letters of "AB" are measured at 12 each and
  // come to 12 and 24.
  const Case cases[] = {
      {"one character under four", Sjis("漢"), repeat("か", 4), {12}, true, four, true, 48},
      {"four under one", repeat("漢", 4), Sjis("か"), {0, 24, 48, 72}, true, {42}, true, 96},
      {"six base bytes spread under a longer ruby", repeat("漢", 3), repeat("か", 8), {0, 36, 72}, true,
       {0, 12, 24, 36, 48, 60, 72, 84}, true, 96},
      {"a six-byte ruby spread over a longer base", repeat("漢", 4), repeat("か", 3), {0, 24, 48, 72}, true,
       {0, 42, 84}, true, 96},
      {"two single-byte characters centred with their own advance", "AB", repeat("か", 4), {12, 24}, false, four,
       true, 48},
      {"and such a ruby over a longer base", repeat("漢", 4), "ab", {0, 24, 48, 72}, true, {42, 48}, false, 96},
      {"one single byte keeps the formula", "A", repeat("か", 4), {12}, false, four, true, 48},
  };
  // All places and sizes are multiplied by s, so one table serves both modes. The pen is kept in
  // the scaled units too, and starts at 10 * s.
  for (int s : {1, 2}) {
    chr_->extDrawMode = s == 2 ? 18 : 0;  // the half-size mode: text at double size
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (s == 2 ? " at double size" : ""));
      Clear();
      W().penX = 10 * s;
      W().penY = 40 * s;
      // The mark is cleared first, so the 1 found afterwards was set by this command.
      chr_->changed = 0;
      RunStrings(RunEscRuby, c.base, c.ruby);
      Picture want(400, 200);
      for (int x : c.baseX) want.Glyph((10 + x) * s, 40 * s, (c.baseFull ? 24 : 12) * s, 24 * s, kInk);
      // The ruby stands at 40 - 12 = 28, its own 12 above the line of the base text.
      for (int x : c.rubyX) want.Glyph((10 + x) * s, 28 * s, (c.rubyFull ? 12 : 6) * s, 12 * s, kRubyInk);
      EXPECT_EQ(Diff(SurfacePicture(), want), "");
      // The pen moves by the width of the longer of the two texts, whichever it is.
      EXPECT_EQ(W().penX, (10 + c.width) * s);
      EXPECT_EQ(W().penY, 40 * s);
      EXPECT_EQ(W().font.advance, 24) << "the advance comes back";
      EXPECT_EQ(W().style.colour, 1) << "and the main colour";
      EXPECT_EQ(chr_->changed, 1);
    }
  }
}

TEST_F(RichTest, RubyMarkAndLongOperands) {
  Ops ops;
  ops.Str(Sjis("●◆"));
  Step(ops, RunEscRubyMark);
  EXPECT_EQ(std::string(W().rubyMark), Sjis("●")) << "the first character";
  Ops off;
  off.Str("");
  Step(off, RunEscRubyMark);
  EXPECT_EQ(W().rubyMark[0], '\0');
  // 300 bytes with a double-byte character across byte 255: cut before it.
  std::string base = std::string(254, 'A') + Sjis("漢") + std::string(44, 'B');
  Clear();
  W().penX = 0;
  RunStrings(RunEscRuby, base, "r");
  // The pen ends at 3048 on a surface 400 wide, so the measure does not stop at the edge of the
  // picture.
  EXPECT_EQ(W().penX, 254 * 12) << "254 half-width characters measured, the cut one not";
}

TEST_F(RichTest, ColourEscapes) {
  // The values are chosen so that a result tells its source: 1 to 4 come from the defaults, 9 and
  // the twenties from the current main style, 19 and the thirties from the current ruby style.
  // Smaller numbers such as 5 to 8 are the operands.
  const TextStyle defMain{1, -1, 3, -1, -1, 0, 0}, defRuby{2, -1, 4, -1, -1, 0, 0};
  const TextStyle curMain{9, 21, 22, 23, 24, 0, 0}, curRuby{19, 31, 32, 33, 34, 0, 0};
  struct Case {
    const char* what;
    RunHandler h;
    std::vector<int32_t> ops;
    TextStyle wantDef, want, wantDefRuby, wantRuby;
  };
  // In \ColF( the low byte of the mask picks the main colours and the next byte the ruby's, and
  // the values are taken colour by colour, main first. Mask 0x1818 with 40, 41, 42, 43 gives the
  // main style 40 and 42 and the ruby 41 and 43. With 0xC101 the ruby's value 6 is taken but
  // changes neither of its styles.
  const Case cases[] = {
      {"\\Shadow( sets both main styles", RunEscShadow, {5, 1, 8}, {1, -1, 5, -1, -1, 1, 8}, {9, 21, 5, 23, 24, 1, 8},
       defRuby, curRuby},
      {"\\ShadowR( both ruby styles", RunEscShadowR, {6, 0, 7}, defMain, curMain, {2, -1, 6, -1, -1, 0, 7},
       {19, 31, 6, 33, 34, 0, 7}},
      {"\\Col( text only", RunEscCol, {7}, defMain, {7, 21, 22, 23, 24, 0, 0}, defRuby, curRuby},
      {"\\Col( negative: the defaults", RunEscCol, {-1, -1}, defMain, {1, 21, 22, 23, 24, 0, 0}, defRuby,
       {2, 31, 32, 33, 34, 0, 0}},
      {"\\Col( with ruby", RunEscCol, {7, 8}, defMain, {7, 21, 22, 23, 24, 0, 0}, defRuby, {8, 31, 32, 33, 34, 0, 0}},
      {"\\ColS( ruby follows the text, the shadow the current", RunEscColS, {7}, defMain,
       {7, 21, 22, 23, 24, 0, 0}, defRuby, {7, 31, 22, 33, 34, 0, 0}},
      {"\\ColS( all four", RunEscColS, {7, 8, 10, 11}, defMain, {7, 21, 8, 23, 24, 0, 0}, defRuby,
       {10, 31, 11, 33, 34, 0, 0}},
      {"\\ColS( negatives take the defaults", RunEscColS, {-1, -1, -1, -1}, defMain, {1, 21, 3, 23, 24, 0, 0},
       defRuby, {2, 31, 4, 33, 34, 0, 0}},
      {"\\ColF( 0x101: text 5 and ruby text 6", RunEscColF, {0x101, 5, 6}, {5, -1, 3, -1, -1, 0, 0},
       {5, 21, 22, 23, 24, 0, 0}, {6, -1, 4, -1, -1, 0, 0}, {6, 31, 32, 33, 34, 0, 0}},
      {"\\ColF( bit 6 keeps the current", RunEscColF, {0x41, 5}, {5, -1, 3, -1, -1, 0, 0}, curMain, defRuby,
       curRuby},
      {"\\ColF( bit 7 keeps the default", RunEscColF, {0x81, 5}, defMain, {5, 21, 22, 23, 24, 0, 0}, defRuby,
       curRuby},
      {"\\ColF( below -1: the current from the default", RunEscColF, {0x1, -2}, defMain, {1, 21, 22, 23, 24, 0, 0},
       defRuby, curRuby},
      {"\\ColF( a colour without its value keeps its own", RunEscColF, {0x7, 5}, {5, -1, 3, -1, -1, 0, 0},
       {5, 21, 22, 23, 24, 0, 0}, defRuby, curRuby},
      {"\\ColF( main then ruby for each colour", RunEscColF, {0x404, 5, 6}, {1, -1, 5, -1, -1, 0, 0},
       {9, 21, 5, 23, 24, 0, 0}, {2, -1, 6, -1, -1, 0, 0}, {19, 31, 6, 33, 34, 0, 0}},
      {"\\ColF( the ruby's keep bits", RunEscColF, {0xC101, 5, 6}, {5, -1, 3, -1, -1, 0, 0},
       {5, 21, 22, 23, 24, 0, 0}, defRuby, curRuby},
      {"\\ColF( the fourth and fifth colours", RunEscColF, {0x1818, 40, 41, 42, 43}, {1, -1, 3, 40, 42, 0, 0},
       {9, 21, 22, 40, 42, 0, 0}, {2, -1, 4, 41, 43, 0, 0}, {19, 31, 32, 41, 43, 0, 0}},
  };
  // The whole record is compared, so a change to a field that the case does not mention fails as
  // well.
  auto same = [](const TextStyle& a, const TextStyle& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All four styles are set again for each case, because a command may write to two or four of
    // them.
    W().defaultStyle = defMain;
    W().style = curMain;
    W().defaultRubyStyle = defRuby;
    W().rubyStyle = curRuby;
    Ops ops;
    for (int32_t v : c.ops) ops.Int(v);
    Step(ops, c.h);
    EXPECT_TRUE(same(W().defaultStyle, c.wantDef));
    EXPECT_TRUE(same(W().style, c.want));
    EXPECT_TRUE(same(W().defaultRubyStyle, c.wantDefRuby));
    EXPECT_TRUE(same(W().rubyStyle, c.wantRuby));
  }
  // \FontCol( sets one colour number in all seven tables.
  Call(RunEscFontCol, {7, 10, 11, 12, 13, 14, 15, 16});
  for (int k = 0; k < kTextPaletteTables; ++k) EXPECT_EQ(TextDraw.TextPalette[k][7], static_cast<uint32_t>(10 + k));
  log_.clear();
  // 256 is one past the last colour number. Entry 255 still being 0 below shows that the number is
  // refused and not clamped.
  Call(RunEscFontCol, {256, 1, 1, 1, 1, 1, 1, 1});
  Call(RunEscFontCol, {-1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_NE(log_.find("colour number 256"), std::string::npos);
  EXPECT_EQ(TextDraw.TextPalette[0][255], 0u);
  // From now on the text has its colour: colour number 7 of table 0.
  TextDraw.TextPalette[0][7] = 0x00C04020;
  W().style.colour = 7;
  Clear();
  // With the pen at the corner the half-width box covers 0 to 12 across and 0 to 24 down, so pixel
  // (5, 5) lies inside it.
  W().penX = W().penY = 0;
  Ops a;
  a.Str("A");
  Step(a, RunMsgOut);
  EXPECT_EQ(Pixel(5, 5), 0x00C04020u);
}

// The "#" in the first name tells a name from message text: MsgOut would take "#B" as one
// character, but a name counts all three, so the pen goes from 10 to 10 + 36 = 46.
TEST_F(RichTest, NamesAreDrawnAndCopied) {
  SetName(3, 0, "A#B");
  SetName(3, 1, Sjis("えーびー"));
  // \Name(: drawn as it stands (the "#" literally), measured as stored.
  Clear();
  W().penX = 10;
  W().penY = 40;
  Call(RunEscName, {0, 3});
  Picture want(400, 200);
  for (int i = 0; i < 3; ++i) want.Glyph(10 + 12 * i, 40, 12, 24, kInk);
  EXPECT_EQ(Diff(SurfacePicture(), want), "");
  EXPECT_EQ(W().penX, 46);
  EXPECT_EQ(W().font.advance, 24);
  // \NameR(: name 0 under name 1 as its ruby (B 36 < R 48: the base is spread).
  Clear();
  W().penX = 10;
  Call(RunEscNameR, {0, 3});
  // The ruby has four characters of 12, which is 48 and more than the 36 of the base, so the pen
  // goes to 10 + 48.
  EXPECT_EQ(W().penX, 58);
  // A selector outside 0 to 7 (the ruby of 7 is 8) reads an empty name.
  SetName(3, 7, "G");
  Clear();
  W().penX = 10;
  Call(RunEscName, {8, 3});
  EXPECT_EQ(W().penX, 10);
  EXPECT_FALSE(SurfaceDrawn());
  // The base is selector 7, which exists, and the ruby would be selector 8, which does not. The
  // one letter still moves the pen by 12.
  Call(RunEscNameR, {7, 3});
  EXPECT_EQ(W().penX, 22) << "\"G\" with an empty ruby";
  Call(RunEscName, {0, 128});
  EXPECT_EQ(W().penX, 22) << "a character outside 0 to 127";

  // \NameGet(: into registers, cut at a whole character.
  struct Case {
    const char* what;
    std::string name;
    int32_t reg, cells;
    std::string want;  // the bytes from the register on, NUL included; empty: nothing written
  };
  // A cell is one 4-byte register, so two cells hold seven bytes and the NUL. In the lead-range
  // case the trail byte 0x9F could itself begin a character. Working back from the end would
  // misread it, so the cut has to be found by walking from the start of the name.
  const Case cases[] = {
      {"a ten-byte name in two registers keeps seven and a NUL", "ABCDEFGHIJ", 300, 2, std::string("ABCDEFG\0", 8)},
      {"a shorter name goes whole", "AB", 300, 2, std::string("AB\0", 3)},
      {"a character across the end is cut", "ABCDEF" + Sjis("あ"), 300, 2, std::string("ABCDEF\0\0", 8)},
      {"a trail byte in the lead range stays with its lead", "ABC" + Sjis("ぁぁ") + "X", 300, 2,
       "ABC" + Sjis("ぁぁ") + std::string(1, '\0')},
      {"no registers", "AB", 300, 0, ""},
      {"negative cells", "AB", 300, -3, ""},
      {"past register 4999", "ABCDEFGH", 4999, 2, ""},
      {"a negative register", "AB", -1, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No name here contains 0x7F, so a byte with this value was not written.
    std::memset(RegisterFile, 0x7F, sizeof RegisterFile);
    SetName(3, 2, c.name);
    Call(RunEscNameGet, {2, 3, c.reg, c.cells});
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(RegisterFile);
    // A refused copy must leave the whole register file alone, not just the registers that were
    // named.
    if (c.want.empty()) {
      for (int r = 0; r < kRegisterCount; ++r) ASSERT_EQ(RegisterFile[r], 0x7F7F7F7F) << r;
      continue;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 4 * c.reg, c.want.size()), c.want);
    EXPECT_EQ(bytes[4 * c.reg + c.want.size()], 0x7F) << "nothing past the copy";
  }
  std::memset(RegisterFile, 0, sizeof RegisterFile);
}

class FaceTest : public RichTest {
 protected:
  static constexpr int32_t kFaceSurface = 40, kFaceChr = 41;
  void SetUp() override {
    RichTest::SetUp();
    // face03: a picture of 4 x 2 cells of 96 x 96.
    std::vector<uint8_t> bgra(384 * 192 * 4, 0xFF), png;
    ASSERT_TRUE(PlatformPngEncode(bgra.data(), 384 * 4, 384, 192, false, &png));
    folder_.Write("Graph/face03.FBX", EncodeFbx(png.data(), png.size(), "PNG"));
    face_ = CreateChr(kFaceChr);
    // Layout 1 has a picture: surface 40, Chr 41, cells of 96 x 96 in four columns, anchor (5, 6),
    // and the text's origin at (120, 10).
    Init(1, {kFaceSurface, kFaceChr, 96, 96, 4, 5, 6, 120, 10, -1, -100, -1, -1, -1, -1, -1, -100, -1, -1, -1, -1,
             0, 0, 100, 100, 100, 1, 18, 12, 24, 24, 28, 0});
    // Layout 0 has -1 for surface and Chr, so it shows no picture. Its origin x of 16 and its
    // colour 1 differ from layout 1, which lets the tests see when a face fell back to it.
    Init(0, {-1, -1, 0, 0, 0, 0, 0, 16, 4, 1, -100, -1, -1, -1, -1, 2, -100, -1, -1, -1, -1, 0, 0, 0, 0, 0, 1, 18,
             12, 24, 24, 28, 0});
    // These are the speaker's text and shadow colours. Layout 1 brings none of its own, so they
    // should show through it.
    VoiceChrRecord[3].style[0] = 6;
    VoiceChrRecord[3].style[1] = 7;
    VoiceChrRecord[3].face = 0x80;
    SetName(3, 0, "Ann");
    NamePlateFlags = 1;  // a page has started
  }
  // The variant goes in first, then the values in their order, as operands of a single call.
  void Init(int32_t variant, const std::vector<int32_t>& values) {
    Ops ops;
    ops.Int(variant);
    for (int32_t v : values) ops.Int(v);
    Step(ops, RunEscFaceInit);
  }
  GameFolder folder_;
  ChrRecord* face_ = nullptr;
};

TEST_F(FaceTest, AFaceCellItsLayoutAndItsFallback) {
  // Cell 7 in four columns is column 7 % 4 = 3 and row 7 / 4 = 1, so its corner is at (288, 96).
  Call(RunEscFace, {3, 7});
  EXPECT_EQ(face_->sourceX, 288);
  EXPECT_EQ(face_->sourceY, 96);
  EXPECT_EQ(face_->sourceWidth, 96);
  EXPECT_EQ(face_->sourceHeight, 96);
  EXPECT_EQ(face_->anchorX, 5);
  EXPECT_EQ(face_->anchorY, 6);
  EXPECT_EQ(face_->changed, 1);
  ASSERT_NE(GetSurf(kFaceSurface), nullptr);
  EXPECT_EQ(GetSurf(kFaceSurface)->width, 384);
  const FaceLayout& l = W().faceLayout;
  // The cached file and the last cell are kept per layout, here in the places of layout 1.
  EXPECT_EQ(l.cachedFaceFile[1], 3);
  EXPECT_EQ(l.lastFaceCell[1], 7);
  EXPECT_EQ(W().originX, 120);
  EXPECT_EQ(W().originY, 10);
  EXPECT_EQ(W().defaultStyle.colour, 6) << "the speaker's colour under a layout without one";
  EXPECT_EQ(W().defaultStyle.shadowColour, 7);
  EXPECT_EQ(W().style.shadowColour, 7) << "the shadow at once; the rest at the next \\e";
  EXPECT_EQ(W().defaultRubyStyle.shadowColour, 7);
  EXPECT_EQ(FaceSelection[0], 3);
  EXPECT_EQ(FaceSelection[1], 7);
  EXPECT_EQ(NamePlateFlags & 0x22, 0x22);

  // The same face again loads nothing: a mark on the picture stays.
  reinterpret_cast<uint32_t*>(GetSurf(kFaceSurface)->pixels)[0] = 0x12345678;
  // Cell 2 lies in the first row at 2 * 96 = 192, so the source rectangle moves while the loaded
  // picture is used again.
  Call(RunEscFace, {3, 2});
  EXPECT_EQ(reinterpret_cast<uint32_t*>(GetSurf(kFaceSurface)->pixels)[0], 0x12345678u);
  EXPECT_EQ(face_->sourceX, 192);
  EXPECT_EQ(face_->sourceY, 0);

  // A cell beyond the picture falls back to face 0 with the old face as
  // the second value; layout 0 has no picture.
  Call(RunEscFace, {3, 9});
  // Cell 9 is in row 2, whose top of 192 is already the height of the picture.
  EXPECT_EQ(W().originX, 16);
  EXPECT_EQ(W().defaultStyle.colour, 1) << "layout 0's own colour";
  EXPECT_EQ(FaceSelection[0], 0);
  EXPECT_EQ(FaceSelection[1], 3);

  // A cell whose rectangle wraps round 32 bits into the picture is still
  // outside it: 44739243 rows of 96 lie 2^32 + 32 down.
  Init(1, {kFaceSurface, kFaceChr, 96, 96, 1, 5, 6, 120, 10, -1, -100, -1, -1, -1, -1, -1, -100, -1, -1, -1, -1, 0,
           0, 100, 100, 100, 1, 18, 12, 24, 24, 28, 0});
  // In 32 bits the cell would run from 32 to 128 and fit the picture's 192 rows. The range check
  // must therefore not work on the wrapped product.
  Call(RunEscFace, {3, 44739243});
  EXPECT_EQ(W().originX, 16) << "fell back";
  EXPECT_EQ(FaceSelection[0], 0);
}

// In both cases just the picture is left out. The layout still moves the origin and the selection
// is still stored, so the text is placed as it would be beside a face.
TEST_F(FaceTest, NoFaceInAReplayOrOnAKindWithoutFaces) {
  struct Case {
    const char* what;
    std::function<void()> set;
  } cases[] = {
      {"a replay in this context", [this] {
         SkipFlags |= kSkipFlagReplay;
         ReplayContext = context_;
       }},
      {"a page kind whose flags have 0x80", [] { PageKindFlags[0] = 0x80; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a surface a load would show as a new one, and -1 is no cell's corner, so a changed
    // source rectangle would show as well.
    DXGLdestroySurf(kFaceSurface);
    face_->sourceX = face_->sourceY = -1;
    c.set();
    Call(RunEscFace, {3, 5});
    EXPECT_EQ(GetSurf(kFaceSurface), nullptr) << "nothing loaded";
    EXPECT_EQ(face_->sourceX, -1);
    EXPECT_EQ(W().originX, 120) << "the layout follows the face";
    EXPECT_EQ(FaceSelection[0], 3);
    EXPECT_EQ(FaceSelection[1], 5);
    SkipFlags &= ~kSkipFlagReplay;
    ReplayContext = nullptr;
    PageKindFlags[0] = 0;
  }
}

TEST_F(FaceTest, TheFacePlateWithTheFace) {
  // The plate: the layout's flag 0x80 and the speaker's face word 0x80.
  Init(1, {kFaceSurface, kFaceChr, 96, 96, 4, 5, 6, 120, 10, -1, -100, -1, -1, -1, -1, -1, -100, -1, -1, -1, -1,
           0x80, 0, 100, 100, 100, 1, 18, 12, 24, 24, 28, 0});
  // This colour is neither the key nor the ink, so clearing and drawing can be told apart from a
  // part that was not touched.
  DXGLfillRect(kTextSurface, nullptr, 0xFF123456);
  Call(RunEscFace, {3, 0});
  // The face rectangle (0, 100)-(100, 200) is cleared, then "Ann" drawn at
  // its corner in the plate's font and colour.
  EXPECT_EQ(Pixel(90, 190), kKey);
  // The three letters are 12 wide each and cover 0 to 36 from the rectangle's left edge. Pixels 2
  // and 26 are in the first and third letter, and 38 is just behind the last.
  EXPECT_EQ(Pixel(2, 102), kInk);
  EXPECT_EQ(Pixel(26, 102), kInk);
  EXPECT_EQ(Pixel(38, 102), kKey) << "three letters";
  EXPECT_EQ(Pixel(150, 50), 0xFF123456u) << "outside the face rectangle";
  EXPECT_EQ(W().penX, 0) << "the plate leaves the window as it was";
  // Without a started page nothing is cleared and the speaker is not kept.
  NamePlateFlags = 0;
  // The earlier call stored speaker 3 here, so the selection is cleared to show that this call
  // does not store it again.
  FaceSelection[0] = FaceSelection[1] = 0;
  DXGLfillRect(kTextSurface, nullptr, 0xFF123456);
  Call(RunEscFace, {3, 1});
  EXPECT_EQ(Pixel(90, 190), 0xFF123456u);
  EXPECT_EQ(FaceSelection[0], 0);
}

TEST_F(RichTest, TheNamePlateStep) {
  SetName(3, 0, "AB");
  // The two sets have different offsets, 8 and 30 against 20 and 50, so the pen shows which of
  // them was used.
  NamePlateStyle[1] = {5, -30, 0, 1, 8, 30};   // outside a replay
  NamePlateStyle[0] = {5, -30, 1, -1, 20, 50};  // in a replay: the name of selector 0, the speaker's colour
  VoiceChrRecord[3].style[2] = 1;
  W().originX = 10;
  W().originY = 40;
  struct Case {
    const char* what;
    bool replay;
    int32_t kindFlags;
    bool atNewLine;
    bool drawn;
  };
  // The flags belong to the page kind. Outside a replay a plate needs a bit of its own for \e or
  // \n. In a replay \e draws one unless 0x8000 is set and \n needs its bit, while higher bits
  // override the lower ones in either direction.
  const Case cases[] = {
      {"no flags: none at \\e", false, 0, false, false},
      {"0x10000: at \\e", false, 0x10000, false, true},
      {"0x800000 forbids it", false, 0x810000, false, false},
      {"0x10000 is not for \\n", false, 0x10000, true, false},
      {"0x20000: at \\n", false, 0x20000, true, true},
      {"a replay draws one without flags", true, 0, false, true},
      {"unless 0x8000", true, 0x8000, false, false},
      {"0x1000000 overrides 0x8000", true, 0x1008000, false, true},
      {"but not 0x80000000", true, static_cast<int32_t>(0x81008000u), false, false},
      {"a replay at \\n needs 0x200", true, 0x200, true, true},
      {"0x8000 takes 0x200 away", true, 0x8200, true, false},
      {"0x2000000 at \\n", true, 0x2008000, true, true},
      {"nothing at \\n without flags", true, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkipFlags = c.replay ? (kSkipFlagsInitial | kSkipFlagReplay) : kSkipFlagsInitial;
    ReplayContext = c.replay ? context_ : nullptr;
    // The two kinds differ and one of them gets the case's flags, so a look at the wrong kind
    // finds zero.
    ReplayPageKind = 2;
    PageKind = 1;
    PageKindFlags[c.replay ? 2 : 1] = c.kindFlags;
    // This is the state after a face on a started page, with 0x40, the mark of a drawn plate,
    // still missing.
    NamePlateFlags = 0x23;
    FaceSelection[0] = 3;
    FaceSelection[1] = 0;
    TextDraw.NamePlateOffset = {0, 0};
    Clear();
    if (c.atNewLine) {
      // The pen starts away from the indent at 99, so its return to 10 is the work of \n.
      W().penX = 99;
      W().indentX = 10;
      W().penY = 40;
      Call(RunEscN);
    } else {
      Call(RunEscE);
    }
    const NamePlateStyleRecord& p = NamePlateStyle[c.replay ? 0 : 1];
    EXPECT_EQ(SurfaceDrawn(), c.drawn);
    EXPECT_EQ((NamePlateFlags & 0x40) != 0, c.drawn);
    if (c.drawn) {
      EXPECT_EQ(TextDraw.NamePlateOffset.x, p.dx);
      EXPECT_EQ(TextDraw.NamePlateOffset.y, p.dy);
    }
    if (c.atNewLine) {
      EXPECT_EQ(W().indentX, 10) << "the indent stays";
      // After \n the offset moves the pen but not the indent: outside a replay to 10 + 8 = 18 and
      // 40 + 28 + 30 = 98. Later lines start at the old indent again.
      EXPECT_EQ(W().penX, c.drawn ? 10 + p.dx : 10);
      EXPECT_EQ(W().penY, c.drawn ? 40 + 28 + p.dy : 40 + 28);
    } else {
      // After \e the offset goes into the indent too, so later lines of the text stay beside the
      // plate: 18 across and 40 + 30 = 70 down outside a replay.
      EXPECT_EQ(W().indentX, c.drawn ? 10 + p.dx : 10);
      EXPECT_EQ(W().penX, W().indentX);
      EXPECT_EQ(W().penY, c.drawn ? 40 + p.dy : 40);
    }
    PageKindFlags[1] = PageKindFlags[2] = 0;
  }
  SkipFlags = kSkipFlagsInitial;
  ReplayContext = nullptr;
  // Drawn once a page: the next \e leaves the pen at the origin.
  PageKindFlags[1] = 0x10000;
  // 0x63 is 0x23 with 0x40, the state of a page whose plate is already drawn.
  NamePlateFlags = 0x63;
  Clear();
  Call(RunEscE);
  EXPECT_FALSE(SurfaceDrawn());
  EXPECT_EQ(W().penY, 40);
  // An empty name draws nothing but still shifts the text along.
  NamePlateFlags = 0x23;
  SetName(3, 0, "");
  Clear();
  Call(RunEscE);
  EXPECT_FALSE(SurfaceDrawn());
  // Just the x offset is applied here, 10 + 8. The y stays at 40, since no plate stands above the
  // text.
  EXPECT_EQ(W().penX, 18);
  EXPECT_EQ(W().penY, 40);
  EXPECT_EQ(NamePlateFlags & 0x40, 0x40);
  PageKindFlags[1] = 0;
}

// \FaceMode( sets a page kind's flags and \FaceConv( a plate style set; a
// kind outside 0 to 15 or a set other than 0 and 1 changes nothing.
TEST_F(RichTest, FaceModeAndFaceConvTakeOnlyTheirRanges) {
  // Each case copies both tables beforehand, changes its one entry in the copy if the index is
  // valid, and compares everything. A write to a neighbouring entry or to the other table
  // therefore fails too.
  struct Case {
    const char* what;
    bool mode;
    int32_t index;
    bool applies;
  } cases[] = {
      {"kind 0", true, 0, true},       {"kind 15", true, 15, true},    {"kind 16", true, 16, false},
      {"kind -1", true, -1, false},    {"set 0", false, 0, true},      {"set 1", false, 1, true},
      {"set 2", false, 2, false},      {"set -1", false, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t kinds[kPageKindCount];
    std::memcpy(kinds, PageKindFlags, sizeof kinds);
    NamePlateStyleRecord styles[kNamePlateStyleCount];
    std::memcpy(styles, NamePlateStyle, sizeof styles);
    log_.clear();
    if (c.mode) {
      Call(RunEscFaceMode, {c.index, 0x10080});
    } else {
      Call(RunEscFaceConv, {c.index, 1, 2, 3, 4, 5, 6});
    }
    if (c.applies && c.mode) kinds[c.index] = 0x10080;
    if (c.applies && !c.mode) styles[c.index] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(kinds, PageKindFlags, sizeof kinds), 0);
    EXPECT_EQ(std::memcmp(styles, NamePlateStyle, sizeof styles), 0);
    // A refused index leaves a message in the log and an accepted one leaves nothing.
    EXPECT_EQ(log_.empty(), c.applies) << log_;
  }
}

class VoiceTest : public RichTest {
 protected:
  void SetUp() override {
    RichTest::SetUp();
    // The file name is made of the character in two digits and the voice number in five, so
    // character 1 with voice 2 asks for 01_00002.
    folder_.Write("Sound/01_00002.WAV", VoiceWav());
    folder_.Write("Sound/01_00009.WAV", VoiceWav());
  }
  void TearDown() override {
    // The sound layer is reset while the rest of the fixture still stands.
    ResetSound();
    RichTest::TearDown();
  }
  // The sound layer afresh, track 0 on channel 8, character 1's voice on
  // global flag 40.
  void Fresh() { ASSERT_TRUE(text_test::StartVoices()); }
  GameFolder folder_;
};

// Playing and recording are decided apart. A replay or a track without a channel still records the
// voice as the page's, but skipping, or auto mode without a reason to wait, does neither.
TEST_F(VoiceTest, TheVoiceRules) {
  struct Case {
    const char* what;
    std::function<void()> set;
    bool plays, recorded;
  };
  const Case cases[] = {
      {"a voice plays and is the page's", [] {}, true, true},
      {"none while skipping, nor recorded", [] { SkipFlags |= kSkipFlagActive; }, false, false},
      {"auto mode without text speed, wait or option: none", [] { SkipFlags |= kSkipFlagAutoActive; }, false, false},
      {"auto mode with a text speed", [] {
         SkipFlags |= kSkipFlagAutoActive;
         TextSpeedTable[0] = 30;
       }, true, true},
      {"auto mode with an auto wait", [] {
         SkipFlags |= kSkipFlagAutoActive;
         AutoWaitTime[0] = 500;
       }, true, true},
      {"auto mode with the option of unread pages", [] {
         SkipFlags |= kSkipFlagAutoActive;
         VoiceWaitOptions = kVoiceWaitUnread;
       }, true, true},
      {"the option of read pages does not count on an unread one", [] {
         SkipFlags |= kSkipFlagAutoActive;
         VoiceWaitOptions = kVoiceWaitRead;
       }, false, false},
      {"the character's voice switched off stops the track", [] {
         // A sound is put on the channel first, so the silence expected afterwards shows that the
         // command stopped it.
         ClearGlobalFlag(40);
         ASSERT_NE(PlaySoundFile("01_00009", 8, -1, -1, 100, 100), 0);
       }, false, false},
      {"a replay records and plays nothing", [this] {
         SkipFlags |= kSkipFlagReplay;
         ReplayContext = context_;
       }, false, true},
      {"a track without a channel plays nothing, the voice is recorded", [] { VoiceTrackTable[0] = -1; }, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sound layer is started again for each case, because a voice left from the last one would
    // count as playing.
    Fresh();
    SkipFlags = kSkipFlagsInitial;
    ReplayContext = nullptr;
    TextSpeedTable[0] = TextSpeedTable[1] = 0;
    AutoWaitTime[0] = AutoWaitTime[1] = 0;
    PageVoiceSet = 0;
    std::memset(PageVoice, 0, sizeof PageVoice);
    // The condition is applied after the resets above, which would wipe it.
    c.set();
    Call(RunEscVoice, {0, 1, 2, 90});
    EXPECT_EQ(VoiceChannelPlaying(8), c.plays ? 1 : 0);
    EXPECT_EQ(PageVoiceSet, c.recorded ? 1 : 0);
    if (c.recorded) {
      EXPECT_EQ(PageVoice[0], 0);
      EXPECT_EQ(PageVoice[1], 1);
      EXPECT_EQ(PageVoice[2], 2);
      EXPECT_EQ(PageVoice[3], 90);
    }
    // Only the first voice of a page is the page's.
    VoiceChrRecord[1].voiceFlag = 40;
    // Voice 9 exists in the folder, so the recorded 2 remains because the page already has a
    // voice, not because the second one could not be found.
    Call(RunEscVoice, {0, 1, 9, 50});
    if (c.recorded) {
      EXPECT_EQ(PageVoice[2], 2);
    }
  }
  SkipFlags = kSkipFlagsInitial;
  ReplayContext = nullptr;
}

// Track 0 is tied to Chr 60, whose script is in the list of running ones. The stop of the old
// voice has to detach that script as well as silence the channel, even though the new voice is
// switched off.
TEST_F(VoiceTest, ANewVoiceStopsTheTrackChrAndOutOfRangeTracksDoNothing) {
  Fresh();
  ChrRecord* talker = CreateChr(60);
  ASSERT_NE(talker, nullptr);
  AnimContextList.count = 0;
  AnimContextList.ids[AnimContextList.count++] = 60;
  VoiceTrackObjects[0] = 60;
  ASSERT_NE(PlaySoundFile("01_00009", 8, -1, -1, 100, 100), 0);
  ClearGlobalFlag(40);  // so that only the stop shows
  Call(RunEscVoice, {0, 1, 2, 90});
  EXPECT_EQ(FindAnimContext(60), -1) << "its script is detached";
  EXPECT_EQ(VoiceChannelPlaying(8), 0);
  // With the flag on again the voice would play, so the silence below is due to the range check
  // alone.
  SetGlobalFlag(40);
  log_.clear();
  PageVoiceSet = 0;
  // Tracks 4 and -1 lie outside the table, and the third case has a valid track but character 128.
  for (const std::vector<int32_t>& values : std::vector<std::vector<int32_t>>{{4, 1, 2, 90}, {-1, 1, 2, 90},
                                                                            {0, 128, 2, 90}}) {
    Ops ops;
    for (int32_t v : values) ops.Int(v);
    Step(ops, RunEscVoice);
    EXPECT_EQ(VoiceChannelPlaying(8), 0);
    EXPECT_EQ(PageVoiceSet, 0);
  }
  EXPECT_NE(log_.find("out of range"), std::string::npos);
}

class StandTest : public RichTest {
 protected:
  void SetUp() override {
    RichTest::SetUp();
    // The test reads fixed channel numbers, which holds as long as all channels are free at its
    // start and are taken from 0 upwards.
    ResetAnimChannels();
  }
  void TearDown() override {
    ResetAnimChannels();
    RichTest::TearDown();
  }
  static std::vector<int32_t> Ids(int channel) {
    std::vector<int32_t> ids;
    for (int32_t id : AutoDBChannel[channel].stepIds) ids.push_back(id);
    return ids;
  }
  static std::vector<int32_t> Durations(int channel) {
    std::vector<int32_t> d;
    for (int32_t v : AutoDBChannel[channel].durations) d.push_back(v);
    return d;
  }
};

TEST_F(StandTest, PartCodesAndTheStepListsTheyMake) {
  // Codes 103 and 299: part 1 = 3, part 2 = none; a negative length starts nothing.
  Call(RunEscStandS, {-1, 2, 103, 299});
  EXPECT_EQ(GetStandPartCode(2, 1), 3);
  // A code is the part times 100 plus its value. 299 is part 2 with 99, which means none and is
  // stored as -1, unlike the 3 that 103 gives to part 1.
  EXPECT_EQ(GetStandPartCode(2, 2), -1);
  EXPECT_EQ(AutoDBChannel[0].state, 0u);
  // 105, 203, 312 on slot 4, typed: the first layer is 12 + 5000 + 150 + 100.
  W().textSpeed = 32;
  Call(RunEscStandS, {10, 4, 105, 203, 312});
  EXPECT_EQ(AutoDBChannel[0].state, kAutoDBStartState);
  // The target is the stand slot plus 50, so slot 4 gives 54.
  EXPECT_EQ(AutoDBChannel[0].target, 54);
  EXPECT_EQ(Ids(0), (std::vector<int32_t>{5262, 5350, 5450, 5550, 1000, 1900, 1020, -1}));
  // The length of 10 belongs to the seventh step, 1020, which is there because the text is typed.
  // The layer steps before it take no time.
  EXPECT_EQ(Durations(0), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 10, 0}));
  // Part 3 none: no layers; part 7 positive: the extra step. Text drawn at
  // once: no timing step.
  W().textSpeed = 0;
  Call(RunEscStandS, {10, 4, 399, 705, 801, 902, 1003, 1107});
  EXPECT_EQ(Ids(1), (std::vector<int32_t>{1005, 1123, 1907, -1, -1, -1, -1, -1}));
  // \StandM(: the short list, the length on the closing step, and the end
  // values at once when the text is not typed.
  Call(RunEscStandM, {30, 4});
  EXPECT_EQ(Ids(2), (std::vector<int32_t>{1123, 1907, -1, -1, -1, -1, -1, -1}));
  // The list has no timing step, so the 30 goes to 1907, the last step before the -1.
  EXPECT_EQ(Durations(2), (std::vector<int32_t>{0, 30, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(AutoDBChannel[2].state, kAutoDBStartState | kAutoDBJumpAlways);
  W().textSpeed = 32;
  Call(RunEscStandM, {30, 4});
  EXPECT_EQ(AutoDBChannel[3].state, kAutoDBStartState) << "typed text: the picture keeps its pace";
  Call(RunEscStandM, {-5, 4});
  EXPECT_EQ(AutoDBChannel[4].target, 54) << "a negative length still starts it";
  EXPECT_EQ(Durations(4)[1], -5);
  // Slot 20: nothing at all.
  log_.clear();
  Call(RunEscStandS, {10, 20, 105});
  Call(RunEscStandM, {10, 20, 105});
  // Channels 0 to 4 were taken in turn by the calls above. Channel 5 would be the next one, so its
  // zero state shows that neither command started anything.
  EXPECT_EQ(AutoDBChannel[5].state, 0u);
  EXPECT_NE(log_.find("Stand slot 20"), std::string::npos);
  // A replay of an old page leaves the stand pictures to the game.
  SkipFlags |= kSkipFlagReplay;
  ReplayContext = context_;
  Call(RunEscStandS, {10, 4, 107});
  // The code 107 was not stored either: part 1 still has the 5 that 105 gave it.
  EXPECT_EQ(GetStandPartCode(4, 1), 5);
  EXPECT_EQ(AutoDBChannel[5].state, 0u);
  SkipFlags &= ~kSkipFlagReplay;
  ReplayContext = nullptr;
}

// A command takes a free channel or none. With all of them active it must not take over a running
// one, which the unchanged states and targets show.
TEST_F(StandTest, TwentyBusyChannelsStartNothing) {
  for (AutoDBChannelRecord& c : AutoDBChannel) c.state = kAutoDBActive;
  W().textSpeed = 0;
  Call(RunEscStandS, {10, 1, 105});
  Call(RunEscStandM, {10, 1, 105});
  for (const AutoDBChannelRecord& c : AutoDBChannel) {
    EXPECT_EQ(c.state, kAutoDBActive);
    EXPECT_EQ(c.target, 0);
  }
  EXPECT_EQ(GetStandPartCode(1, 1), 5) << "the codes are stored all the same";
}

// \StandW waits while an active channel is on a moving step. \StandE also marks such a channel
// finished, and leaves one on a resting step as it is.
TEST_F(StandTest, WaitAndEndOnChannelStates) {
  AutoDBStep[500].flags = kAutoDBStepLooping;  // a resting step
  AutoDBStep[600].flags = 0;
  EXPECT_FALSE(Waits(Call(RunEscStandW))) << "no channel runs";
  EXPECT_FALSE(Waits(Call(RunEscStandE)));
  AutoDBChannel[3].state = kAutoDBActive;
  AutoDBChannel[3].stepIds[0] = 600;
  AutoDBChannel[3].stepIds[1] = 500;
  AutoDBChannel[7].state = kAutoDBActive;
  AutoDBChannel[7].stepIds[0] = 500;
  EXPECT_TRUE(Waits(Call(RunEscStandW))) << "channel 3 is on a moving step";
  // Moving channel 3 to its second step puts it on 500, which rests, so there is nothing left to
  // wait for.
  AutoDBChannel[3].position = 1;
  EXPECT_FALSE(Waits(Call(RunEscStandW))) << "both rest";
  EXPECT_FALSE(Waits(Call(RunEscStandE))) << "resting channels are not finished";
  EXPECT_EQ(AutoDBChannel[3].state & kAutoDBFinished, 0u);
  AutoDBChannel[3].position = 0;
  // The call still waits in the step in which it sets the finish bit. Channel 7 rests, so its
  // state stays the same.
  EXPECT_TRUE(Waits(Call(RunEscStandE)));
  EXPECT_EQ(AutoDBChannel[3].state, kAutoDBActive | kAutoDBFinished);
  EXPECT_EQ(AutoDBChannel[7].state, kAutoDBActive);
}

}  // namespace
