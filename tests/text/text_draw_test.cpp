// Text runs on the box font, compared pixel for pixel with pictures built
// from rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/chr.h"
#include "progress/replay_words.h"
#include "progress/skip.h"
#include "script/vm.h"
#include "text/escape_text.h"
#include "text/message_window.h"
#include "text/text_draw.h"
#include "text_fixture.h"

namespace {

using text_test::Face;
using text_test::FontsTest;
using text_test::Sjis;

constexpr uint32_t kKey = 0xFF00FF00u;
constexpr uint32_t kText = 0x112233, kShadow = 0x445566, kBack = 0x778899, kRuby = 0xA0B0C0, kRubyShadow = 0x0A0B0C;

struct Picture {
  int32_t width, height;
  std::vector<uint32_t> pixels;
  Picture(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, kKey) {}
  // Fills [x0, x1) x [y0, y1), cut to the picture; colours as text leaves them (alpha 0).
  void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    for (int32_t y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int32_t x = std::max(0, x0); x < std::min(width, x1); ++x) pixels[y * width + x] = colour & 0xFFFFFF;
  }
  // A box-font glyph: the cell at (x, y), advance a, height h, inset one pixel.
  void Glyph(int32_t x, int32_t y, int32_t a, int32_t h, uint32_t colour) { Fill(x + 1, y + 1, x + a - 1, y + h - 1, colour); }
};

// Where the first difference is, for a readable failure.
std::string Diff(const Picture& got, const Picture& want) {
  for (int32_t y = 0; y < got.height; ++y)
    for (int32_t x = 0; x < got.width; ++x)
      if (got.pixels[y * got.width + x] != want.pixels[y * want.width + x]) {
        char line[96];
        std::snprintf(line, sizeof line, "first difference at (%d, %d): %08X, want %08X", x, y,
                      got.pixels[y * got.width + x], want.pixels[y * want.width + x]);
        return line;
      }
  return "";
}

class TextDrawTest : public FontsTest {
 protected:
  void SetUp() override {
    FontsTest::SetUp();
    ResetTextDrawState();
    Fonts.FontSet[0].enable = 1;
    std::strcpy(Fonts.FontSet[0].candidates[0], "Box");
    Fonts.FontSizeSlot[0] = {24, 12, {400}};  // main text: cells of 24, half-width boxes of 12
    Fonts.FontSizeSlot[1] = {12, 6, {400}};   // ruby
    Fonts.FontMap[0] = {0, 0};
    Fonts.FontMap[1] = {0, 1};
    BuildFonts();
    TextDraw.TextPalette[0][1] = kText;
    TextDraw.TextPalette[0][2] = kShadow;
    TextDraw.TextPalette[0][3] = kBack;
    TextDraw.TextPalette[0][4] = kRuby;
    TextDraw.TextPalette[0][5] = kRubyShadow;
    std::memset(&w_, 0, sizeof w_);
    w_.font = {0, 12, 24, 24, 24};
    w_.rubyFont = {1, 6, 12, 12, 12};
    w_.style = {1, -1, 2, 0, 0, 0, 0};
    w_.rubyStyle = {4, -1, 5, 0, 0, 0, 0};
    TextDraw.TextExtents = TextDraw.PageTextExtents = {1000, 1000, -1000, -1000, 1000, 1000, -1000, -1000};
  }
  void TearDown() override {
    ResetTextDrawState();
    FontsTest::TearDown();
  }
  // Draws on a picture of its own with the window Chr's source at (sx, sy).
  Picture Draw(const std::string& text, int32_t scale = 1, int32_t sx = 0, int32_t sy = 0, int32_t pw = 120,
               int32_t ph = 60) {
    Picture p(pw, ph);
    TextCanvas canvas{{p.pixels.data(), pw, ph, pw}, -1, sx, sy, scale};
    DrawTextRunOn(w_, canvas, text.data(), text.size());
    return p;
  }
  MessageWindow w_;
};

TEST_F(TextDrawTest, PenSteps) {
  struct Case {
    int32_t advance;
    std::string text;
    int32_t scale;
    int32_t wantPen, wantColumn;
  } cases[] = {
      {24, Sjis("あ"), 1, 24, 2}, {24, "A", 1, 12, 1},  {25, "A", 1, 13, 1},  {24, Sjis("あ"), 2, 48, 2},
      {25, "A", 2, 26, 1},        {24, "AB", 1, 24, 2}, {24, "#x", 1, 12, 1}, {24, "\\#", 1, 12, 1},
      {24, "#", 1, 12, 1},        {24, "\\", 1, 12, 1}, {24, "\x82", 1, 12, 1},  // a cut lead byte
      {24, "", 1, 0, 0},
  };
  for (const Case& c : cases) {
    w_.penX = 7;
    w_.column = 3;
    w_.font.advance = c.advance;
    Draw(c.text, c.scale);
    EXPECT_EQ(w_.penX, 7 + c.wantPen) << c.text << " at scale " << c.scale;
    EXPECT_EQ(w_.column, 3 + c.wantColumn) << c.text;
  }
}

TEST_F(TextDrawTest, ExtentsInWindowUnits) {
  // Pen 10 at scale 2 is 5 in window units; the bottom adds the unscaled line height.
  w_.penX = 10;
  w_.penY = 40;
  Draw("A", 2);
  const TextExtentsRecord& e = TextDraw.TextExtents;
  EXPECT_EQ(e.left, 5);
  EXPECT_EQ(e.right, (10 + 24) / 2);
  EXPECT_EQ(e.top, 1000);  // only an active ruby mark lowers the top
  EXPECT_EQ(e.bottom, 20 + 24);
  EXPECT_EQ(e.firstLineX, 5);
  EXPECT_EQ(e.firstLineY, 20);
  EXPECT_EQ(e.lastLineEndX, 17);
  EXPECT_EQ(e.lastLineBottom, 44);
  EXPECT_EQ(std::memcmp(&TextDraw.PageTextExtents, &e, sizeof e), 0);
  // A later line moves the last line; an earlier start on the first line moves its x.
  w_.penX = 0;
  w_.penY = 80;
  Draw("AB", 2);
  EXPECT_EQ(e.lastLineBottom, 64);
  EXPECT_EQ(e.lastLineEndX, 24);
  EXPECT_EQ(e.firstLineX, 5);
  w_.penX = 2;
  w_.penY = 40;
  Draw("A", 2);
  EXPECT_EQ(e.firstLineX, 1);
  EXPECT_EQ(e.left, 0);
  // An empty run widens nothing.
  const TextExtentsRecord before = e;
  w_.penX = -500;
  Draw("", 1);
  EXPECT_EQ(std::memcmp(&before, &e, sizeof e), 0);
}

TEST_F(TextDrawTest, PixelsOfAPlainRun) {
  w_.penX = 1;
  w_.penY = 2;
  Picture got = Draw(std::string("A").append(Sjis("あ")).append("\\##"), 1, 5, 3);
  Picture want(120, 60);
  want.Glyph(6, 5, 12, 24, kText);       // A: half-width box of the font's width 12
  want.Glyph(18, 5, 24, 24, kText);      // あ: full width
  want.Glyph(42, 5, 12, 24, kText);      // "\#" draws "#"
  want.Glyph(54, 5, 12, 24, kText);      // a lone final "#" draws itself
  EXPECT_EQ(Diff(got, want), "");
  // At scale 2 the double-size font draws and the steps double.
  w_.penX = 0;
  w_.penY = 0;
  got = Draw("AA", 2, 0, 0, 120, 60);
  want = Picture(120, 60);
  want.Glyph(0, 0, 24, 48, kText);
  want.Glyph(24, 0, 24, 48, kText);  // half-width: (24 + 1) / 2 x 2
  EXPECT_EQ(Diff(got, want), "");
}

TEST_F(TextDrawTest, ShadowsAndOutlines) {
  // A one-pixel outline: the union of the ring around the glyph, the main pass over it.
  w_.windowFlags = kWindowFlagShadow;
  w_.style.firstShadow = 0;
  w_.style.lastShadow = 7;
  w_.penX = 10;
  w_.penY = 10;
  Picture got = Draw("A");
  Picture want(120, 60);
  want.Fill(10, 10, 22, 34, kShadow);
  want.Glyph(10, 10, 12, 24, kText);
  EXPECT_EQ(Diff(got, want), "");
  EXPECT_EQ(w_.penX, 22);

  // A drop shadow (one copy).
  w_.style.lastShadow = 0;
  w_.penX = 10;
  got = Draw("A");
  want = Picture(120, 60);
  want.Glyph(11, 11, 12, 24, kShadow);
  want.Glyph(10, 10, 12, 24, kText);
  EXPECT_EQ(Diff(got, want), "");

  // Two-pixel outline at scale 2: the offsets double.
  w_.style.lastShadow = 23;
  w_.penX = 10;
  got = Draw("A", 2);
  want = Picture(120, 60);
  want.Fill(11 - 4, 11 - 4, 10 + 23 + 4, 10 + 47 + 4, kShadow);
  want.Glyph(10, 10, 24, 48, kText);
  EXPECT_EQ(Diff(got, want), "");

  // Boxes in both passes: every shadow copy paints its box; the main pass is
  // transparent while the shadow pass is on.
  w_.style.lastShadow = 7;
  w_.style.backgroundColour = 3;
  w_.penX = 10;
  got = Draw("A");
  want = Picture(120, 60);
  for (int i = 0; i <= 7; ++i) {
    const int32_t x = 10 + ShadowOffsetTable[i].dx, y = 10 + ShadowOffsetTable[i].dy;
    want.Fill(x, y, x + 12, y + 24, kBack);
    want.Glyph(x, y, 12, 24, kShadow);
  }
  want.Glyph(10, 10, 12, 24, kText);
  EXPECT_EQ(Diff(got, want), "");

  // Flag bit 0 with no shadow range: no shadow, still a transparent main pass.
  w_.style.firstShadow = -1;
  w_.penX = 10;
  got = Draw("A");
  want = Picture(120, 60);
  want.Glyph(10, 10, 12, 24, kText);
  EXPECT_EQ(Diff(got, want), "");

  // Without the flag the main pass paints its box.
  w_.windowFlags = 0;
  w_.penX = 10;
  got = Draw("A");
  want = Picture(120, 60);
  want.Fill(10, 10, 22, 34, kBack);
  want.Glyph(10, 10, 12, 24, kText);
  EXPECT_EQ(Diff(got, want), "");
}

TEST_F(TextDrawTest, ShadowRing) {
  const ShadowOffset ring1[8] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ShadowOffsetTable[i].dx, ring1[i].dx) << i;
    EXPECT_EQ(ShadowOffsetTable[i].dy, ring1[i].dy) << i;
  }
  // Every ring r holds each point of its square's edge once, starting at (r, r).
  for (int r = 1; r <= 4; ++r) {
    const int first = 4 * r * (r - 1);
    EXPECT_EQ(ShadowOffsetTable[first].dx, r);
    EXPECT_EQ(ShadowOffsetTable[first].dy, r);
    std::vector<std::pair<int, int>> seen;
    for (int i = first; i < first + 8 * r; ++i) {
      const ShadowOffset o = ShadowOffsetTable[i];
      EXPECT_EQ(std::max(std::abs(o.dx), std::abs(o.dy)), r) << i;
      seen.emplace_back(o.dx, o.dy);
      if (i > first) {
        const ShadowOffset p = ShadowOffsetTable[i - 1];
        EXPECT_EQ(std::abs(o.dx - p.dx) + std::abs(o.dy - p.dy), 1) << "steps to a neighbour at " << i;
      }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << r;
  }
}

TEST_F(TextDrawTest, RubyMark) {
  // The mark centred over each character, lifted by the ruby line height.
  std::strcpy(w_.rubyMark, "*");
  w_.penX = 10;
  w_.penY = 20;
  Picture got = Draw(Sjis("あ") + "A");
  Picture want(120, 60);
  // Over あ (step 24): x + (24 - 12) / 2; over A (step 12): x + (12 - 12) / 2.
  want.Glyph(10 + 6, 20 - 12, 6, 12, kRuby);
  want.Glyph(10, 20, 24, 24, kText);
  want.Glyph(34 + 0, 20 - 12, 6, 12, kRuby);
  want.Glyph(34, 20, 12, 24, kText);
  EXPECT_EQ(Diff(got, want), "");
  EXPECT_EQ(TextDraw.TextExtents.top, 8);
  // Its shadow in the ruby shadow colour.
  w_.windowFlags = kWindowFlagShadow;
  w_.style.lastShadow = 0;
  w_.penX = 10;
  got = Draw("A");
  want = Picture(120, 60);
  want.Glyph(10 + 1, 20 - 12 + 1, 6, 12, kRubyShadow);
  want.Glyph(10 + 1, 20 + 1, 12, 24, kShadow);
  want.Glyph(10, 20 - 12, 6, 12, kRuby);
  want.Glyph(10, 20, 12, 24, kText);
  EXPECT_EQ(Diff(got, want), "");
  // Without a ruby font the mark is inactive: not drawn, not counted.
  Fonts.FontMap[1] = {-1, -1};
  w_.windowFlags = 0;
  w_.penX = 10;
  TextDraw.TextExtents.top = 1000;
  got = Draw("A");
  want = Picture(120, 60);
  want.Glyph(10, 20, 12, 24, kText);
  EXPECT_EQ(Diff(got, want), "");
  EXPECT_EQ(TextDraw.TextExtents.top, 1000);
}

TEST_F(TextDrawTest, ClippedAtEveryEdge) {
  struct Case {
    int32_t penX, penY;
  } cases[] = {{-7, 5}, {5, -9}, {30, 5}, {5, 30}, {-100, -100}, {2000000000, 5}};
  for (const Case& c : cases) {
    w_.windowFlags = kWindowFlagShadow;
    w_.style.lastShadow = 7;
    w_.style.backgroundColour = 3;
    w_.penX = c.penX;
    w_.penY = c.penY;
    Picture got = Draw(Sjis("あ"), 1, 0, 0, 40, 40);
    Picture want(40, 40);
    for (int i = 0; i <= 7; ++i) {
      const int32_t x = c.penX + ShadowOffsetTable[i].dx, y = c.penY + ShadowOffsetTable[i].dy;
      want.Fill(x, y, x + 24, y + 24, kBack);
      want.Glyph(x, y, 24, 24, kShadow);
    }
    want.Glyph(c.penX, c.penY, 24, 24, kText);
    EXPECT_EQ(Diff(got, want), "") << c.penX << ", " << c.penY;
  }
}

TEST_F(TextDrawTest, ColoursAndMissingFonts) {
  // Every palette entry still 0: black text.
  std::memset(TextDraw.TextPalette, 0, sizeof TextDraw.TextPalette);
  Picture got = Draw("A");
  Picture want(120, 60);
  want.Glyph(0, 0, 12, 24, 0);
  EXPECT_EQ(Diff(got, want), "");
  // A colour number outside 0 to 255 reads 0, logged; so does a bad palette table.
  TextDraw.TextPalette[0][1] = kText;
  TextDraw.TextPalette[0][2] = kShadow;
  w_.style.colour = 300;
  log_.clear();
  w_.penX = 0;
  got = Draw("A");
  EXPECT_EQ(got.pixels[1 * 120 + 1], 0u);
  EXPECT_NE(log_.find("Colour number 300"), std::string::npos);
  w_.style.colour = 1;
  TextDraw.ActiveTextPalette = 9;
  EXPECT_EQ(TextColour(1), kText);
  TextDraw.ActiveTextPalette = 0;
  // A shadow range past the table is cut to 79 (logged) and draws the rings.
  w_.windowFlags = kWindowFlagShadow;
  w_.style.firstShadow = 0;
  w_.style.lastShadow = 500;
  w_.penX = 20;
  w_.penY = 20;
  log_.clear();
  got = Draw("A", 1, 0, 0, 80, 80);
  want = Picture(80, 80);
  want.Fill(20 + 1 - 4, 20 + 1 - 4, 20 + 11 + 4, 20 + 23 + 4, kShadow);
  want.Glyph(20, 20, 12, 24, kText);
  EXPECT_EQ(Diff(got, want), "");
  EXPECT_NE(log_.find("cut to 0 to 79"), std::string::npos);
  // No font for the number: no pixels, but pen and extents move.
  for (FontMapEntry m : {FontMapEntry{-1, -1}, FontMapEntry{16, 0}, FontMapEntry{0, 9}}) {
    Fonts.FontMap[0] = m;
    w_.penX = 0;
    w_.penY = 0;
    TextDraw.TextExtents.right = -1000;
    got = Draw("AB");
    EXPECT_EQ(Diff(got, Picture(120, 60)), "") << m.set << " " << m.slot;
    EXPECT_EQ(w_.penX, 24);
    EXPECT_EQ(TextDraw.TextExtents.right, 24);
  }
  w_.font.fontNumber = 64;  // outside the map
  w_.penX = 0;
  Draw("A");
  EXPECT_EQ(w_.penX, 12);
}

TEST_F(TextDrawTest, WideRuns) {
  struct Case {
    std::u16string text;
    int32_t wantPen;
  } cases[] = {
      {u"A", 12}, {u"\u3042", 24}, {u"\uFF71", 12}, {u"\U0002000B", 24}, {u"\xD840", 12},  // lone high surrogate
      {u"#x", 12}, {u"\\\\", 12},
  };
  for (const Case& c : cases) {
    w_.penX = 0;
    Picture p(120, 60);
    TextCanvas canvas{{p.pixels.data(), 120, 60, 120}, -1, 0, 0, 1};
    DrawTextRunWideOn(w_, canvas, c.text.data(), c.text.size());
    EXPECT_EQ(w_.penX, c.wantPen) << c.wantPen;
  }
  // The same pixels as the Shift-JIS run.
  w_.penX = 0;
  Picture wide(120, 60);
  TextCanvas canvas{{wide.pixels.data(), 120, 60, 120}, -1, 0, 0, 1};
  const std::u16string text = u"A\u3042";
  DrawTextRunWideOn(w_, canvas, text.data(), text.size());
  w_.penX = 0;
  EXPECT_EQ(Diff(wide, Draw(std::string("A").append(Sjis("あ")))), "");
}

TEST(MarkedReplay, AllFourConditions) {
  ChrRecord replay{}, other{};
  ChrRecord* const oldChr = VmState.contextChr;
  struct Case {
    int32_t skipFlags;
    ChrRecord* running;
    int32_t marker, slot;
    int want;
  } cases[] = {
      {0x2, &replay, 1, 1, 1},  {0x2 | 0x800, &replay, 0, 0, 1},
      {0x0, &replay, 1, 1, 0},  // no replay runs
      {0x2, &other, 1, 1, 0},   // another context runs
      {0x2, &replay, -1, -1, 0},  // no page is marked
      {0x2, &replay, 1, 2, 0},  // another page of the replay
  };
  const int32_t oldFlags = SkipFlags;
  for (const Case& c : cases) {
    SkipFlags = c.skipFlags;
    ReplayContext = &replay;
    VmState.contextChr = c.running;
    ReplayMarker = c.marker;
    ReplaySlot = c.slot;
    EXPECT_EQ(IsMarkedReplay(), c.want) << c.skipFlags << " " << c.marker << " " << c.slot;
  }
  SkipFlags = oldFlags;
  ResetReplayWords();
  VmState.contextChr = oldChr;
}

TEST(EscapeMessageText, MarksAndBounds) {
  struct Case {
    std::string in;
    size_t cap;
    std::string want;
  } cases[] = {
      {"a#b\\c", 64, "a\\#b\\\\c"},
      {Sjis("表"), 64, Sjis("表")},  // its trail byte 0x5C is no backslash
      {"##", 4, "\\#"},               // never an added "\" without its character
      {"ab" + Sjis("あ"), 4, "ab"},   // whole characters only
      {std::string(2000, 'x'), 4096, std::string(1023, 'x')},
  };
  for (const Case& c : cases) {
    std::vector<char> out(c.cap);
    EXPECT_EQ(EscapeMessageText(out.data(), c.cap, c.in.c_str()), c.want.size());
    EXPECT_EQ(std::string(out.data()), c.want);
  }
}

}  // namespace
