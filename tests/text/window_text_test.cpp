// Text in real surfaces: the current window's Chr and surface, special
// glyph pictures, name plates, and the renderers' two ways onto a surface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "script/chr_scripts.h"
#include "script/registers.h"
#include "sound/voice_chr.h"
#include "text/text_draw.h"
#include "text/text_render.h"
#include "text_fixture.h"

namespace {

using text_test::FontsTest;
using text_test::Sjis;

constexpr uint32_t kKey = 0xFF00FF00u;
constexpr uint32_t kInk = 0x112233, kShadowInk = 0x445566;

uint32_t* Px(int32_t id, int32_t x, int32_t y) {
  SurfRecord* s = GetSurf(id);
  return reinterpret_cast<uint32_t*>(s->pixels + static_cast<size_t>(y) * s->pitch) + x;
}

// Pixels of a surface against rectangles: `base` everywhere but where a
// later rectangle says otherwise.
struct Expect {
  int32_t w, h;
  std::vector<uint32_t> px;
  Expect(int32_t w_, int32_t h_, uint32_t base) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, base) {}
  void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t v) {
    for (int32_t y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int32_t x = std::max(0, x0); x < std::min(w, x1); ++x) px[y * w + x] = v;
  }
  std::string Diff(int32_t id) const {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (*Px(id, x, y) != px[y * w + x]) {
          char line[96];
          std::snprintf(line, sizeof line, "first difference at (%d, %d): %08X, want %08X", x, y, *Px(id, x, y),
                        px[y * w + x]);
          return line;
        }
    return "";
  }
};

class WindowText : public FontsTest {
 protected:
  void SetUp() override {
    FontsTest::SetUp();
    ResetGraphicsState();
    ResetTextDrawState();
    std::memset(VoiceChrRecord, 0, sizeof VoiceChrRecord);
    Fonts.FontSet[0].enable = 1;
    std::strcpy(Fonts.FontSet[0].candidates[0], "Box");
    Fonts.FontSizeSlot[0] = {24, 12, {400}};
    Fonts.FontSizeSlot[1] = {12, 6, {400}};
    Fonts.FontMap[0] = {0, 0};
    Fonts.FontMap[1] = {0, 1};
    BuildFonts();
    TextDraw.TextPalette[0][1] = kInk;
    TextDraw.TextPalette[0][2] = kShadowInk;
    std::memset(&w_, 0, sizeof w_);
    w_.windowId = 7;
    w_.font = {0, 12, 24, 24, 24};
    w_.rubyFont = {1, 6, 12, 12, 12};
    w_.style = {1, -1, 2, 0, 0, 0, 0};
    w_.rubyStyle = {1, -1, 2, 0, 0, 0, 0};
    CurrentMessageWindow = {&w_, 7};
    ASSERT_EQ(DXGLcreateSurf(5, 200, 100, kSurfHeap), 1);
    DXGLfillRect(5, nullptr, 0);
    chr_ = CreateChr(7);
    chr_->sourceSurface = 5;
    chr_->colourKey = kKey;
  }
  void TearDown() override {
    CurrentMessageWindow = {};
    ResetTextDrawState();
    ResetGraphicsState();
    FontsTest::TearDown();
  }
  MessageWindow w_;
  ChrRecord* chr_ = nullptr;
};

TEST_F(WindowText, RunsGoIntoTheWindowChrsSurface) {
  // A heap surface is made again as a DIB section filled with the Chr's key.
  chr_->sourceX = 10;
  chr_->sourceY = 4;
  w_.penX = 2;
  DrawTextRun("A");
  EXPECT_EQ(SurfStoreOf(*GetSurf(5)), SurfStore::Dib);
  Expect e(200, 100, kKey);
  e.Fill(13, 5, 23, 27, kInk);
  EXPECT_EQ(e.Diff(5), "");
  // Mode 17 on the Chr doubles the text, unless smooth text is off.
  chr_->extDrawMode = 17 + 1;
  w_.penX = 0;
  DrawTextRun("A");
  EXPECT_EQ(w_.penX, 24);
  TextDraw.SmoothTextOff = 1;
  DrawTextRun("A");
  EXPECT_EQ(w_.penX, 36);
  // Without the Chr the pen still moves; nothing is drawn.
  FreeChr(7);
  DrawTextRun("AB");
  EXPECT_EQ(w_.penX, 60);
  // Without a window nothing happens.
  CurrentMessageWindow = {};
  DrawTextRun("A");
  EXPECT_EQ(w_.penX, 60);
}

TEST_F(WindowText, SpecialGlyphs) {
  // A 4 x 4 glyph picture on surface 9: a 2 x 2 square of blue in the middle, keyed around.
  ASSERT_EQ(DXGLcreateSurf(9, 8, 4, kSurfDib), 1);
  DXGLfillRect(9, nullptr, kKey);
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 3; ++x) *Px(9, x, y) = 0xFF0000FFu;
  for (int y = 1; y < 3; ++y)
    for (int x = 5; x < 7; ++x) *Px(9, x, y) = 0xFFFF0000u;  // the shadow variant: red
  Fonts.GlyphSurface.id = 9;
  std::strcpy(Fonts.GlyphTable[0].key, "x");
  Fonts.GlyphTable[0].width = 2;
  Fonts.GlyphCellTable[0][0][0] = 3;
  Fonts.GlyphCell[3].variants[0] = {0, 0, 4, 4, 0, 0};
  Fonts.GlyphCell[3].variants[1] = {4, 0, 4, 4, 0, 0};
  // The main context keeps running: its record is never touched.
  ChrRecord* main = CreateChr(1500);
  main->codePosition = 81;
  main->waitCounter = 5;
  const ChrRecord before = *main;

  // Tinted with the text colour (its flag clear), advancing by the glyph's width.
  w_.penX = 20;
  w_.penY = 10;
  DrawTextRun("#x#y");
  Expect e(200, 100, kKey);
  e.Fill(21, 11, 23, 13, 0xFF000000u | kInk);
  e.Fill(44 + 1, 11, 44 + 11, 10 + 23, kInk);  // "#y": no glyph for y, y drawn as text
  EXPECT_EQ(e.Diff(5), "");
  EXPECT_EQ(w_.penX, 20 + 24 + 12);
  EXPECT_EQ(GetChr(1500), main);
  EXPECT_EQ(std::memcmp(main, &before, sizeof before), 0);

  // Its own colours in the main pass; the shadow variant tinted in the shadow colour.
  Fonts.GlyphTable[0].flags = kGlyphOwnColoursMain;
  w_.windowFlags = kWindowFlagShadow;
  w_.style.lastShadow = 0;
  w_.penX = 100;
  DrawTextRun("#x");
  e.Fill(101 + 1, 11 + 1, 103 + 1, 13 + 1, 0xFF000000u | kShadowInk);
  e.Fill(101, 11, 103, 13, 0xFF0000FFu);
  EXPECT_EQ(e.Diff(5), "");
  // A glyph whose cell is missing for the font draws as text.
  Fonts.GlyphCellTable[0][0][0] = -1;
  EXPECT_EQ(FindGlyph("x", 0, 0), -1);
  EXPECT_EQ(FindGlyph("", 0, 0), -1);
  EXPECT_EQ(FindGlyph("x", 16, 0), -1);
  EXPECT_EQ(GetChr(1500), main);
}

TEST_F(WindowText, NamePlates) {
  VoiceChrRecordData& v = VoiceChrRecord[3];
  std::strcpy(v.names[2], Sjis("あいうえ").c_str());  // name of selector 2 and 3
  std::strcpy(v.names[3], Sjis("かき").c_str());      // its ruby
  std::strcpy(v.names[4], Sjis("あいうえ").c_str());
  std::strcpy(v.names[5], Sjis("か").c_str());
  w_.faceLayout.plateAdvance[0] = 24;
  w_.faceLayout.plateLineHeight[0] = 24;
  w_.faceLayout.faceWidth[0] = 120;
  w_.penX = 10;
  w_.penY = 30;
  TextDraw.TextExtents = {1000, 1000, -1000, -1000, 1000, 1000, -1000, -1000};

  // An empty name draws nothing and leaves the window as it was.
  const MessageWindow before = w_;
  DrawNamePlate(1002, 0, 3, 0, 0, 0, 0, 1, 2, 0, 0, 0);
  EXPECT_EQ(std::memcmp(&before, &w_, sizeof w_), 0);
  Expect e(200, 100, kKey);
  DrawTextRun("");  // makes the window's surface a keyed DIB section
  EXPECT_EQ(SurfStoreOf(*GetSurf(5)), SurfStore::Dib);
  EXPECT_EQ(e.Diff(5), "");

  // A two-character ruby spread over a four-character name, centred in the plate:
  // N = 96, ruby advance 2 x (96 - 12) / (4 - 2) = 84, both shifted by (120 - 96) / 2.
  chr_->changed = 0;
  DrawNamePlate(1002, 3, 3, kPlateCentred, 0, 0, 0, 1, 2, 0, 0, 0);
  for (int k = 0; k < 4; ++k) e.Fill(10 + 12 + 24 * k + 1, 31, 10 + 12 + 24 * k + 23, 53, kInk);
  for (int k = 0; k < 2; ++k) e.Fill(10 + 12 + 84 * k + 1, 30 - 6 + 1, 10 + 12 + 84 * k + 11, 30 - 6 + 11, kInk);
  EXPECT_EQ(e.Diff(5), "");
  EXPECT_EQ(std::memcmp(&before, &w_, sizeof w_), 0) << "the window's state is unchanged";
  EXPECT_EQ(chr_->changed, 1);
  EXPECT_EQ(TextDraw.TextExtents.left, 22);
  EXPECT_EQ(TextDraw.TextExtents.right, 10 + 12 + 2 * 84);  // the ruby's pen went furthest

  // A one-character ruby is centred over the name: offset (96 - 12) / 2, no advance.
  DXGLfillRect(5, nullptr, kKey);
  DrawNamePlate(1002, 5, 3, 0, 0, 0, 0, 1, 2, 0, 0, 0);
  e = Expect(200, 100, kKey);
  for (int k = 0; k < 4; ++k) e.Fill(10 + 24 * k + 1, 31, 10 + 24 * k + 23, 53, kInk);
  e.Fill(10 + 42 + 1, 30 - 6 + 1, 10 + 42 + 11, 30 - 6 + 11, kInk);
  EXPECT_EQ(e.Diff(5), "");
  // An even selector draws no ruby; pen mode 1 keeps the pen where the name ended.
  DXGLfillRect(5, nullptr, kKey);
  DrawNamePlate(1002, 4, 3, 0, 0, 0, 0, 1, 2, 1, 5, 0);
  e = Expect(200, 100, kKey);
  for (int k = 0; k < 4; ++k) e.Fill(10 + 24 * k + 1, 31, 10 + 24 * k + 23, 53, kInk);
  EXPECT_EQ(e.Diff(5), "");
  EXPECT_EQ(w_.penX, 10 + 96 + 5);
  // Outside the tables: nothing.
  const MessageWindow after = w_;
  DrawNamePlate(1002, 8, 3, 0, 0, 0, 0, 1, 2, 0, 0, 0);
  DrawNamePlate(1002, 0, 128, 0, 0, 0, 0, 1, 2, 0, 0, 0);
  EXPECT_EQ(std::memcmp(&after, &w_, sizeof w_), 0);
}

class Renderers : public WindowText {
 protected:
  RenderTextParams Params(int32_t dest, int32_t doubleSize, int32_t sprite) {
    RenderTextParams p{};
    p.destSurface = dest;
    p.x = 3;
    p.y = 2;
    p.width = 60;
    p.height = 40;
    p.spriteFlag = sprite;
    p.fontNumber = 0;
    p.advance = 24;
    p.lineHeight = 24;
    p.doubleSize = doubleSize;
    p.colour = 1;
    p.firstShadow = 0;
    p.lastShadow = -1;
    p.backgroundColour = -1;
    return p;
  }
  int Print(const RenderTextParams& p, const char* text) {
    const CodeWord none{};
    return RenderPrintf(p, text, &none, 0);
  }
};

TEST_F(Renderers, CopyAndSpritePathsAtDoubleSize) {
  // The copy path puts the double-size text, background included, at twice the position.
  ASSERT_EQ(DXGLcreateSurf(6, 100, 80, kSurfDib), 1);
  DXGLfillRect(6, nullptr, 0);
  EXPECT_EQ(Print(Params(6, 1, 0), "A"), 1);
  Expect e(100, 80, 0);
  e.Fill(6, 4, 6 + 24, 4 + 48, kKey);
  e.Fill(7, 5, 6 + 23, 4 + 47, kInk);
  EXPECT_EQ(e.Diff(6), "");
  EXPECT_EQ(GetSurf(kTextScratchSurface), nullptr) << "the scratch surface is gone";

  // The sprite path halves it at the position: the 2 x 2 average of the box
  // [1, 23) x [1, 47) on green, where green is the key and the destination stands in.
  DXGLfillRect(6, nullptr, 0xFF808080u);
  EXPECT_EQ(Print(Params(6, 1, 1), "A"), 1);
  e = Expect(100, 80, 0xFF808080u);
  auto ink = [](int32_t sx, int32_t sy) { return sx >= 1 && sx < 23 && sy >= 1 && sy < 47; };
  for (int by = 0; by < 24; ++by)
    for (int bx = 0; bx < 12; ++bx) {
      int c = 0;
      for (int k = 0; k < 4; ++k) c += ink(2 * bx + (k & 1), 2 * by + (k >> 1));
      if (c == 0) continue;
      auto mix = [&](uint32_t inkByte, uint32_t ownByte) { return (c * inkByte + (4 - c) * ownByte) >> 2; };
      const uint32_t v = mix(0xFF, 0xFF) << 24 | mix(0x11, 0x80) << 16 | mix(0x22, 0x80) << 8 | mix(0x33, 0x80);
      e.Fill(3 + bx, 2 + by, 4 + bx, 3 + by, v);
    }
  EXPECT_EQ(e.Diff(6), "");

  // Single size through the sprite: the whole text at the position.
  DXGLfillRect(6, nullptr, 0);
  Print(Params(6, 0, 1), "A");
  e = Expect(100, 80, 0);
  e.Fill(4, 3, 3 + 11, 2 + 23, kInk);
  EXPECT_EQ(e.Diff(6), "");
}

TEST_F(Renderers, LinesAndOffsets) {
  ASSERT_EQ(DXGLcreateSurf(6, 100, 80, kSurfDib), 1);
  struct Case {
    std::string text;
    int32_t lines;
  } cases[] = {{"ab\rcd", 2}, {"ab\ncd", 2}, {"ab\r\ncd", 2}, {"ab\n\rcd", 2}, {"ab\r\rcd", 3},
               {"ab\n\ncd", 3}, {"abcd", 1},  {"ab\x82", 1}};
  for (const Case& c : cases) {
    TextDraw.NamePlateOffset = {5, 0};
    RenderTextParams p = Params(6, 0, 0);
    p.penX = 2;
    p.penY = 1;
    Print(p, c.text.c_str());
    const TextExtentsRecord& x = TextDraw.PageTextExtents;
    EXPECT_EQ(x.firstLineX, 7) << "the first line starts at the offset pen";
    EXPECT_EQ(x.firstLineY, 1);
    EXPECT_EQ(x.lastLineBottom, 1 + 24 * c.lines) << c.lines;
    if (c.lines > 1) {
      EXPECT_EQ(x.lastLineEndX, 2 + 24) << "later lines start at the pen x argument";
    }
  }
  TextDraw.NamePlateOffset = {0, 0};
  // An empty text puts nothing on the destination.
  DXGLfillRect(6, nullptr, 0x01020304u);
  EXPECT_EQ(Print(Params(6, 1, 1), ""), 0);
  EXPECT_EQ(Print(Params(6, 1, 0), ""), 0);
  EXPECT_EQ(Expect(100, 80, 0x01020304u).Diff(6), "");
  // Surface 0 is a destination like any other.
  ASSERT_EQ(DXGLcreateSurf(0, 40, 40, kSurfDib), 1);
  DXGLfillRect(0, nullptr, 0);
  EXPECT_EQ(Print(Params(0, 0, 0), "A"), 1);
  EXPECT_EQ(*Px(0, 4, 3), kInk);
  // The current window and its Chr are not touched.
  EXPECT_EQ(GetChr(7), chr_);
  EXPECT_EQ(chr_->sourceSurface, 5);
  EXPECT_EQ(CurrentMessageWindow.window, &w_);
}

TEST_F(Renderers, FontNumbersAndDefaults) {
  // A negative font number counts from the text size setting; left-out sizes come from FontDefaults.
  ASSERT_EQ(DXGLcreateSurf(6, 100, 80, kSurfDib), 1);
  Fonts.FontMap[18] = {0, 0};
  TextSizeSetting = 18;
  RenderTextParams p = Params(6, 0, 0);
  p.fontNumber = -1;
  p.advance = -1;
  p.lineHeight = -1;
  Print(p, "AB");
  EXPECT_EQ(TextDraw.PageTextExtents.lastLineEndX, 12);   // pitch 12: half-width steps of 6
  EXPECT_EQ(TextDraw.PageTextExtents.lastLineBottom, 24);  // size 24
  EXPECT_EQ(Fonts.DefaultFontBase, 0) << "set back after the call";
  TextSizeSetting = 0;
}

}  // namespace
