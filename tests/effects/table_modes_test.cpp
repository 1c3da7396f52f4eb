// The extended modes that read tables: the palette map (19), the mosaic
// (20), the raster table (22) and the displacement (18), drawn by DrawChr
// on small surfaces of distinct pixels, both kernel paths, against the
// formulas worked apart (the pixel stage's oracle for the displacement's
// coverage, the 16-bit lanes for the palette's mix).
#include <cstring>
#include <functional>

#include "effects/data_blocks.h"
#include "effects/raster_tables.h"
#include "ext_draw_fixture.h"
#include "graphics/pixel_oracle.h"
#include "script/random.h"

namespace {

constexpr int32_t kSrc = 1, kDst = 2, kMap = 3;
constexpr int32_t kPalSlot = 0, kShortPalSlot = 1, kTableSlot = 2, kMapSlot = 3;

const BlitPath kPaths[] = {BlitPath::Sse2, BlitPath::Portable};
const char* PathName(BlitPath p) { return p == BlitPath::Sse2 ? " (SSE2)" : " (portable)"; }

struct Look {
  int32_t alpha = 255, blend = 0, tone = 255;
  uint32_t toneColour = 0, drawModeBits = 0x10003, key = 0xFFFFFF;
  float scale = 1.0f;
};

void Apply(ChrRecord* c, const Look& l) {
  c->alpha = l.alpha;
  c->blendMode = l.blend;
  c->tone = l.tone;
  c->toneColour = l.toneColour;
  c->drawModeBits = l.drawModeBits;
  c->colourKey = l.key;
  c->scaleX = c->scaleY = l.scale;
}

StageInput StageOf(const Look& l) {
  const DrawChrCall& call = Graphics.LastDrawCall;
  return StageInput{l.alpha, l.tone, l.blend, l.drawModeBits, {call.offsets[0], call.offsets[1], call.offsets[2],
                                                               call.offsets[3]}, l.key};
}

class TableModes : public ExtDrawTest {
 protected:
  void TearDown() override {
    SetBlitPath(kDefaultBlitPath);
    ExtDrawTest::TearDown();
  }
  static void Fill(int32_t id, const std::function<uint32_t(int32_t, int32_t)>& f) {
    const SurfRecord* s = Graphics.SurfTable[id];
    for (int32_t y = 0; y < s->height; ++y)
      for (int32_t x = 0; x < s->width; ++x) SetPx(id, x, y, f(x, y));
  }
  static void Palette(int32_t slot, const std::vector<uint32_t>& entries) {
    uint8_t* b = AllocDataBlock(slot, entries.size() * 4);
    ASSERT_NE(b, nullptr);
    std::memcpy(b, entries.data(), entries.size() * 4);
  }
};

// --- Mode 19.

int32_t Lane(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF)); }

// Each byte: (c x ((w + 1) >> 1)) >> 7 plus (d x ((v + 1) >> 1)) >> 7 plus
// the offset, each product and sum in a signed 16-bit lane (the sums
// saturating), then held to 0..255.
uint32_t OraclePaletteMix(uint32_t c, uint32_t d, const DrawChrCall& call) {
  uint32_t out = 0;
  for (int ch = 0; ch < 4; ++ch) {
    const int32_t cb = (c >> (8 * ch)) & 0xFF, db = (d >> (8 * ch)) & 0xFF;
    const int32_t w = Lane(Lane(call.weights[ch]) + 1) >> 1, v = Lane(Lane(call.inverse[ch]) + 1) >> 1;
    const int32_t x = Lane(cb * w) >> 7, y = Lane(db * v) >> 7;
    const int32_t sum = Clamp(Clamp(x + y, -32768, 32767) + Lane(call.offsets[ch]), -32768, 32767);
    out |= static_cast<uint32_t>(Clamp(sum, 0, 255)) << (8 * ch);
  }
  return out;
}

TEST_F(TableModes, PaletteMap) {
  // Source pixel i: blue i, green 255 - i, red 0x5A, alpha 0xF1; entry i of
  // the palette: alpha 0x80, red i, green 255 - i, blue 7.
  MakeSurf(kSrc, 256, 1);
  Fill(kSrc, [](int32_t x, int32_t) { return Argb(0xF1, 0x5A, 255 - x, x); });
  std::vector<uint32_t> entries;
  for (uint32_t i = 0; i < 256; ++i) entries.push_back(Argb(0x80, i, 255 - i, 7));
  Palette(kPalSlot, entries);
  Palette(kShortPalSlot, {entries.begin(), entries.begin() + 4});
  MakeSurf(kDst, 256, 1);
  const uint32_t kPage = 0xFF404040;
  struct Case {
    const char* what;
    std::initializer_list<int32_t> params;  // P0, P1 (the slot), P2 ... P5
    Look look;
    std::function<int(int)> entry;  // the entry source pixel i picks; -1 none
  };
  const Look plain;
  Look keyed;
  keyed.key = entries[5];
  Look sourceKey;
  sourceKey.key = Argb(0xF1, 0x5A, 255 - 6, 6);
  const Case cases[] = {
      {"blue through 256 entries, alpha too", {0, kPalSlot, 256, 0xFF, 0, 0}, plain, [](int i) { return i; }},
      {"P2 16: 15 and above take entry 15", {0, kPalSlot, 16, 0xFF, 0, 0}, plain,
       [](int i) { return std::min(i, 15); }},
      {"a negative P5 gives entry 0", {0, kPalSlot, 256, 0xFF, 0, -300}, plain, [](int) { return 0; }},
      {"mask, shift, then base", {0, kPalSlot, 256, 0xF0, 4, 3}, plain, [](int i) { return 3 + (i >> 4); }},
      {"the shift is taken modulo 32", {0, kPalSlot, 256, 0xFF, 32, 0}, plain, [](int i) { return i; }},
      {"the shift is logical", {0, kPalSlot, 256, -1, 24, 0}, plain, [](int) { return 0xF1; }},
      {"a mask over two bytes, clamped", {0, kPalSlot, 16, 0xFFFF, 8, 0}, plain,
       [](int i) { return std::min(255 - i, 15); }},
      {"a palette shorter than P2", {0, kShortPalSlot, 256, 0xFF, 0, 0}, plain, [](int i) { return std::min(i, 3); }},
      {"the key on the palette colour", {0, kPalSlot, 256, 0xFF, 0, 0}, keyed,
       [](int i) { return i == 5 ? -1 : i; }},
      {"not on the source pixel", {0, kPalSlot, 256, 0xFF, 0, 0}, sourceKey, [](int i) { return i; }},
      {"blend 1 below 255", {0, kPalSlot, 256, 0xFF, 0, 0}, {100, 1}, [](int i) { return i; }},
      {"blend 1 at 255, scaled", {0, kPalSlot, 256, 0xFF, 0, 0}, {255, 1, 255, 0, 0x10003, 0xFFFFFF, 2.0f},
       [](int i) { return i; }},
      {"add", {0, kPalSlot, 256, 0xFF, 0, 0}, {128, 2}, [](int i) { return i; }},
      {"subtract, with -alpha", {0, kPalSlot, 256, 0xFF, 0, 0}, {128, 3}, [](int i) { return i; }},
      {"tone", {0, kPalSlot, 256, 0xFF, 0, 0}, {255, 0, 100, 0x204060}, [](int i) { return i; }},
      {"P2 0: no usable entry", {0, kPalSlot, 0, 0xFF, 0, 0}, plain, [](int) { return -1; }},
      {"an empty slot", {0, 9, 256, 0xFF, 0, 0}, plain, [](int) { return -1; }},
      {"a slot past the table", {0, 99, 256, 0xFF, 0, 0}, plain, [](int) { return -1; }},
  };
  for (BlitPath path : kPaths) {
    if (!BlitPathAvailable(path)) continue;
    SetBlitPath(path);
    for (const Case& c : cases) {
      DXGLfillRect(kDst, nullptr, kPage);
      ChrRecord* chr = ModeChr(10, 19, kSrc, 0, 0, 256, 1, 0, 0, c.params);
      Apply(chr, c.look);
      DrawChr(kDst, 10, nullptr);
      const DrawChrCall& call = Graphics.LastDrawCall;
      for (int i = 0; i < 256; ++i) {
        const int e = c.entry(i);
        const uint32_t want = e < 0 ? kPage : OraclePaletteMix(entries[e], kPage, call);
        ASSERT_EQ(Px(kDst, i, 0), want) << c.what << PathName(path) << " pixel " << i << std::hex << " got "
                                        << Px(kDst, i, 0) << " want " << want;
      }
    }
  }
  // The unscaled plain sprite writes the palette's own colour, alpha
  // included; alpha 100 over the page by hand: (0x80 x 50 >> 7) + (0xFF x
  // 78 >> 7) = 50 + 155 in alpha.
  SetBlitPath(kDefaultBlitPath);
  ChrRecord* chr = ModeChr(10, 19, kSrc, 0, 0, 256, 1, 0, 0, {0, kPalSlot, 256, 0xFF});
  DXGLfillRect(kDst, nullptr, kPage);
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Px(kDst, 9, 0), entries[9]);
  Apply(chr, Look{100, 1});
  DXGLfillRect(kDst, nullptr, kPage);
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Px(kDst, 0, 0) >> 24, 205u);
}

// --- Mode 20.

class Mosaic : public TableModes {
 protected:
  // Chr 10 in mode 20 over source rectangle (sx, 0, w, 1) at (x, 0).
  static ChrRecord* MosaicChr(int32_t sx, int32_t w, int32_t x, std::initializer_list<int32_t> params) {
    return ModeChr(10, 20, kSrc, sx, 0, w, 1, x, 0, params);
  }
  // P0 = the source, cells of (P3) x 1, one sample at each centre unless
  // given.
  static std::vector<uint32_t> DrawRow(int32_t dstWidth) {
    MakeSurf(kDst, dstWidth, 1);
    DrawChr(kDst, 10, nullptr);
    return Row(kDst, 0);
  }
  static std::vector<uint32_t> Runs(std::initializer_list<std::pair<uint32_t, int>> runs) {
    std::vector<uint32_t> v;
    for (const auto& r : runs) v.insert(v.end(), static_cast<size_t>(r.second), r.first);
    return v;
  }
};

uint32_t Col(int32_t x) { return 0xFF000000u | static_cast<uint32_t>(x); }

TEST_F(Mosaic, PhaseAndCellPlaces) {
  MakeSurf(kSrc, 14, 1);
  Fill(kSrc, [](int32_t x, int32_t) { return Col(x); });
  // Cells 7 wide, outside cells drawn (P5 1), one sample at each centre
  // held into the source rectangle.
  MosaicChr(0, 14, 0, {kSrc, 4, 0, 7, 1, 1, 0x12345678, 0, 0, 1, 1, 1, 1});
  // P1 4: r = 1, ox = -2: centres -2, 5, 12, 19.
  EXPECT_EQ(DrawRow(20), Runs({{Col(0), 2}, {Col(5), 7}, {Col(12), 7}, {Col(13), 4}}));
  // P1 3: r = 0, ox = 3: centres 3, 10, 17.
  Param(*GetChr(10), 1) = 3;
  EXPECT_EQ(DrawRow(20), Runs({{Col(3), 7}, {Col(10), 7}, {Col(13), 6}}));
  // An even width: P1 0 puts the first centre on the left edge, and P1 = P3
  // gives the same grid.
  Param(*GetChr(10), 3) = 8;
  for (int32_t p1 : {0, 8}) {
    Param(*GetChr(10), 1) = p1;
    EXPECT_EQ(DrawRow(20), Runs({{Col(0), 4}, {Col(8), 8}, {Col(13), 8}})) << p1;
  }
  // The cells' place follows the Chr's position, the anchor plays no part.
  GetChr(10)->x = 3;
  GetChr(10)->anchorX = 2;
  EXPECT_EQ(DrawRow(20), Runs({{Col(0), 7}, {Col(8), 8}, {Col(13), 5}}));
}

TEST_F(Mosaic, RandomPicksFromTheSamples) {
  // Source: 0 and 2 never picked (P6), 1 and 3 two colours.
  const uint32_t never = 0xFF00FF00, a = 0xFF112233, b = 0xFF445566;
  MakeSurf(kSrc, 4, 1);
  Fill(kSrc, [&](int32_t x, int32_t) { return x == 1 ? a : x == 3 ? b : never; });
  // One inside cell 4 wide at centre 2 (P1 2: r 0, ox 2), its samples every
  // column of the source (P7 -2, P9 4).
  MosaicChr(0, 4, 0, {kSrc, 2, 0, 4, 1, 0, static_cast<int32_t>(never), -2, 0, 4, 1, 1, 1});
  bool sawA = false, sawB = false;
  for (uint32_t seed = 1; seed < 40; ++seed) {
    // One draw for the one cell drawn.
    RandomAState = seed;
    RandomA(2);
    const uint32_t once = RandomAState;
    RandomAState = seed;
    const std::vector<uint32_t> row = DrawRow(4);
    EXPECT_EQ(RandomAState, once) << seed;
    EXPECT_TRUE(row == std::vector<uint32_t>(4, a) || row == std::vector<uint32_t>(4, b)) << seed;
    sawA |= row[0] == a;
    sawB |= row[0] == b;
  }
  EXPECT_TRUE(sawA && sawB);
  // With only one colour that may be picked, every seed picks it.
  SetPx(kSrc, 3, 0, never);
  for (uint32_t seed : {1u, 77u, 0xDEADBEEFu}) {
    RandomAState = seed;
    EXPECT_EQ(DrawRow(4), std::vector<uint32_t>(4, a)) << seed;
  }
  // No sample left: the cell is not drawn, and nothing is drawn at random.
  SetPx(kSrc, 1, 0, never);
  RandomAState = 5;
  EXPECT_EQ(DrawRow(4), std::vector<uint32_t>(4, 0));
  EXPECT_EQ(RandomAState, 5u);
  // A centre equal to the key: not drawn.
  SetPx(kSrc, 1, 0, a);
  GetChr(10)->colourKey = never;
  EXPECT_EQ(DrawRow(4), std::vector<uint32_t>(4, 0));
}

TEST_F(Mosaic, OneDrawPerDrawnCellAndUniformPictures) {
  MakeSurf(kSrc, 14, 1, 0xFF808080);
  // Four columns by two rows of cells, all drawn (P5 1); three samples each.
  MosaicChr(0, 14, 0, {kSrc, 4, 0, 7, 1, 1, 0, -1, 0, 3, 1, 1, 1});
  std::vector<uint32_t> first;
  for (uint32_t seed : {3u, 1000u, 0x87654321u}) {
    RandomAState = seed;
    const std::vector<uint32_t> row = DrawRow(20);
    RandomAState = seed;
    for (int i = 0; i < 8; ++i) RandomA(3);
    const uint32_t eight = RandomAState;
    RandomAState = seed;
    DrawRow(20);
    EXPECT_EQ(RandomAState, eight) << seed;
    if (first.empty()) first = row;
    EXPECT_EQ(row, first) << seed;  // a uniform picture looks the same whatever is drawn
  }
  EXPECT_EQ(first, std::vector<uint32_t>(20, 0xFF808080));
}

TEST_F(Mosaic, TheDestinationAsTheSamplePicture) {
  MakeSurf(kSrc, 4, 1, 0xFFFFFFFF);
  MakeSurf(kDst, 8, 1);
  const std::vector<uint32_t> page{Col(0), Col(1), Col(2), Col(3), Col(4), Col(5), Col(6), Col(7)};
  // Cells 1 wide over the Chr at x 2; each takes the drawn pixel one to its
  // right (P7 1), read as the cells are filled; P7 10 is held into the clip.
  MosaicChr(0, 4, 2, {kDst, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1});
  for (const auto& [p7, want] : std::vector<std::pair<int32_t, std::vector<uint32_t>>>{
           {1, {Col(0), Col(1), Col(3), Col(4), Col(5), Col(6), Col(6), Col(7)}},
           {10, {Col(0), Col(1), Col(7), Col(7), Col(7), Col(7), Col(6), Col(7)}}}) {
    for (int x = 0; x < 8; ++x) SetPx(kDst, x, 0, page[x]);
    Param(*GetChr(10), 7) = p7;
    DrawChr(kDst, 10, nullptr);
    EXPECT_EQ(Row(kDst, 0), want) << p7;
  }
}

TEST_F(Mosaic, OutsideCellsAndLimits) {
  MakeSurf(kSrc, 8, 1);
  Fill(kSrc, [](int32_t x, int32_t) { return Col(x); });
  // The source rectangle is columns 2 to 5; cells 2 wide at centres 2, 4, 6
  // (outside the rectangle, on the surface) and 8 (off the surface).
  MosaicChr(2, 4, 2, {kSrc, 0, 0, 2, 1, 0, 0, 0, 0, 1, 1, 1, 1});
  const uint32_t none = 0;
  struct Case {
    int32_t p5;
    std::vector<uint32_t> want;
  };
  const Case cases[] = {
      {0, {none, Col(2), Col(2), Col(4), Col(4), none, none, none, none, none}},
      {1, {none, Col(2), Col(2), Col(4), Col(4), Col(5), Col(5), Col(5), Col(5), none}},
      // Negative: outside cells take the inside test, and a centre off the
      // source surface counts as the key.
      {-1, {none, Col(2), Col(2), Col(4), Col(4), Col(5), Col(5), none, none, none}},
  };
  for (const Case& c : cases) {
    Param(*GetChr(10), 5) = c.p5;
    EXPECT_EQ(DrawRow(10), c.want) << c.p5;
  }
  // Zero sizes and steps draw nothing, and draw nothing at random.
  for (int n : {3, 4, 11, 12}) {
    Param(*GetChr(10), 5) = 1;
    const int32_t kept = Param(*GetChr(10), n);
    Param(*GetChr(10), n) = n == 12 ? -1 : 0;
    RandomAState = 9;
    log_.clear();
    EXPECT_EQ(DrawRow(10), std::vector<uint32_t>(10, none)) << n;
    EXPECT_EQ(RandomAState, 9u) << n;
    EXPECT_TRUE(Logged("BlitMosaic")) << n;
    Param(*GetChr(10), n) = kept;
  }
  // No sample picture: nothing.
  Param(*GetChr(10), 0) = 44;
  EXPECT_EQ(DrawRow(10), std::vector<uint32_t>(10, none));
  // A grid of more than 2^20 cells (a source rectangle of 2000 x 1000 in
  // cells of one pixel) is refused whole, nothing drawn at random.
  ChrRecord* huge = GetChr(10);
  huge->sourceWidth = 2000;
  huge->sourceHeight = 1000;
  Param(*huge, 0) = kSrc;
  Param(*huge, 3) = 1;
  log_.clear();
  RandomAState = 9;
  EXPECT_EQ(DrawRow(10), std::vector<uint32_t>(10, none));
  EXPECT_EQ(RandomAState, 9u);
  EXPECT_TRUE(Logged("too many"));
}

TEST_F(Mosaic, ACellKeepsItsFirst256Samples) {
  const uint32_t a = 0xFF0000AA, b = 0xFF00BB00;
  MakeSurf(kSrc, 300, 1);
  Fill(kSrc, [&](int32_t x, int32_t) { return x < 256 ? a : b; });
  // One cell 1000 wide at centre 0 (P1 0), 300 samples along the row, and
  // 300 rows of them (P10): at most 256 kept, all of them a.
  MosaicChr(0, 300, 0, {kSrc, 0, 0, 1000, 1, 0, 0, 0, 0, 300, 300, 1, 1});
  for (uint32_t seed : {1u, 2u, 3u, 0xFFFFFFFFu}) {
    RandomAState = seed;
    EXPECT_EQ(DrawRow(8), std::vector<uint32_t>(8, a)) << seed;
  }
  // Far outside the window and far along: each run of held samples is
  // taken at once.
  Param(*GetChr(10), 7) = -2000000000;
  Param(*GetChr(10), 9) = 2000000000;
  Param(*GetChr(10), 10) = 2000000000;
  EXPECT_EQ(DrawRow(8), std::vector<uint32_t>(8, a));
}

// --- Mode 22.

class RasterMode : public TableModes {};

TEST_F(RasterMode, LinesShiftedAndDrawnByTheirRows) {
  // Source 16 x 6, pixel (x, y) = 0xFF00yyxx; the Chr at (12, 2) on 40 x 10.
  MakeSurf(kSrc, 16, 6);
  Fill(kSrc, [](int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>(y << 8 | x); });
  struct Line {
    int srcRow, dx;  // srcRow -1: not drawn
  };
  struct Case {
    const char* what;
    std::vector<RstExRow> rows;
    std::initializer_list<int32_t> params;  // P0, P1 (slot), P2 ... P6
    GfxRect clip;
    std::vector<Line> lines;  // the six destination lines from y 2
  };
  const GfxRect all{0, 0, 40, 10};
  const std::vector<RstExRow> zero(6);
  auto plain = [] { return std::vector<Line>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}; };
  auto with = [&](std::vector<Line> l, int i, Line v) {
    l[i] = v;
    return l;
  };
  std::vector<RstExRow> alternate(6);
  for (int i = 0; i < 6; ++i) alternate[i].tag = static_cast<int16_t>(i & 1);
  const Case cases[] = {
      {"a zero table, 0 in the window: unchanged", zero, {0, kTableSlot, 0, 0, 0, 0, 0}, all, plain()},
      {"a zero table, window from 1: nothing", zero, {0, kTableSlot, 0, 1, 1, 0, 0}, all,
       std::vector<Line>(6, Line{-1, 0})},
      {"tags 0, 1, ...: every second line from the first", alternate, {0, kTableSlot, 0, 0, 0, 0, 0}, all,
       {{0, 0}, {-1, 0}, {2, 0}, {-1, 0}, {4, 0}, {-1, 0}}},
      {"dy 5 shows the row 5 up; near the top the top row", {{}, {}, {0, 5, 0}, {}, {}, {0, 5, 0}},
       {0, kTableSlot, 0, 0, 0, 0, 0}, all, with(with(plain(), 2, {0, 0}), 5, {0, 0})},
      {"dx -10: the first 10 pixels left of a clip at the Chr", {{}, {-10, 0, 0}, {}, {}, {}, {}},
       {0, kTableSlot, 0, 0, 0, 0, 0}, {12, 0, 40, 10}, with(plain(), 1, {1, -10})},
      {"in the draw window, not the shift one: unshifted", {{}, {3, 0, 1}, {}, {}, {}, {}},
       {0, kTableSlot, 0, 0, 1, 0, 0}, all, plain()},
      {"shifted when in both", {{}, {3, -1, 1}, {}, {}, {}, {}}, {0, kTableSlot, 0, 1, 1, 1, 1}, all,
       {{-1, 0}, {2, 3}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}},
      {"from row P2; rows past the table are zero", {{}, {2, 0, 0}, {0, 0, 1}}, {0, kTableSlot, 1, 0, 0, 0, 0}, all,
       with(with(plain(), 0, {0, 2}), 1, {-1, 0})},
      {"rows before the table are zero too", {{5, 0, 0}}, {0, kTableSlot, -3, 0, 0, 0, 0}, all,
       with(plain(), 3, {3, 5})},
      {"lines above the clip use up their rows", {{}, {}, {1, 0, 0}, {}, {}, {}}, {0, kTableSlot, 0, 0, 0, 0, 0},
       {0, 4, 40, 7}, {{-1, 0}, {-1, 0}, {2, 1}, {3, 0}, {4, 0}, {-1, 0}}},
      {"a slot past the table: nothing", zero, {0, 40, 0, 0, 0, 0, 0}, all, std::vector<Line>(6, Line{-1, 0})},
      {"an empty slot: a table of no rows", zero, {0, 9, 0, 0, 0, 0, 0}, all, plain()},
      {"shifted off the page's edge", {{30, 0, 0}, {-30, 0, 0}, {}, {}, {}, {}}, {0, kTableSlot, 0, 0, 0, 0, 0}, all,
       with(with(plain(), 0, {0, 30}), 1, {1, -30})},
  };
  for (BlitPath path : kPaths) {
    if (!BlitPathAvailable(path)) continue;
    SetBlitPath(path);
    for (const Case& c : cases) {
      ASSERT_NE(AllocRstExTable(kTableSlot, static_cast<int64_t>(c.rows.size())), nullptr);
      for (size_t r = 0; r < c.rows.size(); ++r) ASSERT_TRUE(RstExSetRow(kTableSlot, static_cast<int64_t>(r), c.rows[r]));
      MakeSurf(kDst, 40, 10);
      ModeChr(10, 22, kSrc, 0, 0, 16, 6, 12, 2, c.params);
      DrawChr(kDst, 10, &c.clip);
      for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
          uint32_t want = 0;
          const int l = y - 2;
          if (l >= 0 && l < 6 && c.lines[l].srcRow >= 0) {
            const int sx = x - 12 - c.lines[l].dx;
            const bool inClip = x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
            if (sx >= 0 && sx < 16 && inClip) want = 0xFF000000u | static_cast<uint32_t>(c.lines[l].srcRow << 8 | sx);
          }
          ASSERT_EQ(Px(kDst, x, y), want) << c.what << PathName(path) << " at " << x << ", " << y;
        }
      }
    }
  }
}

TEST_F(RasterMode, SourceRowsHeldInsideTheBoundsAndTheStage) {
  MakeSurf(kSrc, 4, 3);
  Fill(kSrc, [](int32_t x, int32_t y) { return 0x80000000u | static_cast<uint32_t>(y << 8 | x); });
  ASSERT_NE(AllocRstExTable(kTableSlot, 5), nullptr);
  ASSERT_TRUE(RstExSetRow(kTableSlot, 0, RstExRow{0, -7, 0}));
  MakeSurf(kDst, 4, 5, 0xFFFFFFFF);
  // The source rectangle runs 2 rows past the surface: rows at or below the
  // bounds' bottom take its last row; row 0 with dy -7 shows the last row
  // too. Drawn with the source alpha: c = 128 of blend 0.
  ChrRecord* chr = ModeChr(10, 22, kSrc, 0, 0, 4, 5, 0, 0, {0, kTableSlot, 0, 0, 0, 0, 0});
  chr->drawModeBits = 0x10001;
  DrawChr(kDst, 10, nullptr);
  const StageInput in{255, 255, 0, 0x10001, {0, 0, 0, 0}, 0xFFFFFF};
  const int rows[5] = {2, 1, 2, 2, 2};
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(Px(kDst, x, y), OraclePixel(0xFFFFFFFF, 0x80000000u | static_cast<uint32_t>(rows[y] << 8 | x), in))
          << x << ", " << y;
}

// --- Mode 18.

class Displace : public TableModes {
 protected:
  // A parameter map of n entries, all weight 0 but those given.
  struct Entry {
    int index, weight, dx, dy;
  };
  static void Map(int32_t slot, int n, const std::vector<Entry>& entries) {
    uint8_t* b = AllocDataBlock(slot, static_cast<uint64_t>(n) * 8);
    ASSERT_NE(b, nullptr);
    for (const Entry& e : entries) {
      b[e.index * 8 + 3] = static_cast<uint8_t>(e.weight);
      const int16_t dx = static_cast<int16_t>(e.dx), dy = static_cast<int16_t>(e.dy);
      std::memcpy(b + e.index * 8 + 4, &dx, 2);
      std::memcpy(b + e.index * 8 + 6, &dy, 2);
    }
  }
  static uint32_t Source(int32_t x, int32_t y) { return Argb(0xC0 + x, 0x10 * y, 0x20 + 0x11 * x, 0x33); }
};

TEST_F(Displace, MovesWeighsAndBlendsInScanOrder) {
  // Source and map 6 x 3; the Chr at (1, 1) on an 10 x 6 page.
  const uint32_t kPage = 0xFF204060;
  MakeSurf(kSrc, 6, 3);
  Fill(kSrc, Source);
  MakeSurf(kMap, 6, 3);
  struct Case {
    const char* what;
    std::function<uint32_t(int32_t, int32_t)> map;  // the map picture
    std::vector<Entry> entries;
    int n;                                   // entries in the map
    std::initializer_list<int32_t> params;   // P0 (the map), P1 (slot), P2 ...
    Look look;
    GfxRect clip;
    // Entry index each source pixel picks (its landing in the scan order).
    std::function<int(int32_t, int32_t)> pick;
  };
  const GfxRect all{0, 0, 10, 6};
  auto blue = [](int32_t v) { return [v](int32_t, int32_t) { return 0xFF000000u | static_cast<uint32_t>(v); }; };
  Look srcAlpha;
  srcAlpha.drawModeBits = 0x10001;
  Look blended{200, 1, 255, 0, 0x10001};
  Look toned{255, 0, 60, 0x00FF8000};
  Look keyed;
  keyed.key = Source(2, 1);
  const Case cases[] = {
      {"P2 = P3 = P4 = 0: all moved by entry 0, w 255 covers 254", blue(0x77), {{0, 255, 2, 1}}, 1,
       {kMap, kMapSlot, 0, 0, 0}, {}, all, [](int32_t, int32_t) { return 0; }},
      {"targets outside the clip dropped pixel by pixel", blue(0x77), {{0, 255, 2, 1}}, 1, {kMap, kMapSlot, 0, 0, 0},
       {}, {0, 0, 7, 4}, [](int32_t, int32_t) { return 0; }},
      {"weight 0 skipped", [](int32_t x, int32_t) { return x < 3 ? 0xFF000000u : 0xFF0000FFu; },
       {{1, 180, -1, 0}}, 2, {kMap, kMapSlot, 1, 0, 0}, {}, all,
       [](int32_t x, int32_t) { return x < 3 ? -1 : 1; }},
      {"blue bits low, then green, then red", [](int32_t x, int32_t) { return x == 4 ? 0xFFFF00FFu : 0xFF00FF00u; },
       {{5, 255, 0, 1}, {2, 90, 0, 0}}, 8, {kMap, kMapSlot, 1, 1, 1}, {}, all,
       [](int32_t x, int32_t) { return x == 4 ? 5 : 2; }},
      {"biases: 16-bit sums held to 0..255", blue(0x1000), {{3, 255, 1, 0}}, 4, {kMap, kMapSlot, 1, 1, 0, 200, 32767, 0},
       {}, all, [](int32_t, int32_t) { return 3; }},
      {"a bias below 0 takes nothing", blue(0xFF), {{0, 255, 1, 0}}, 2, {kMap, kMapSlot, 1, 0, 0, -300}, {}, all,
       [](int32_t, int32_t) { return 0; }},
      {"two landings on one pixel blend in order", [](int32_t x, int32_t) { return x == 0 ? 0xFF000000u : 0xFF0000FFu; },
       {{0, 200, 1, 0}, {1, 100, 0, 0}}, 2, {kMap, kMapSlot, 1, 0, 0}, srcAlpha, all,
       [](int32_t x, int32_t) { return x == 0 ? 0 : 1; }},
      {"alpha blend with the source alpha", blue(0x80), {{1, 150, 0, 2}}, 2, {kMap, kMapSlot, 1, 0, 0}, blended,
       all, [](int32_t, int32_t) { return 1; }},
      {"add", blue(0x80), {{1, 150, -1, -1}}, 2, {kMap, kMapSlot, 1, 0, 0}, {128, 2}, all,
       [](int32_t, int32_t) { return 1; }},
      {"subtract", blue(0x80), {{1, 150, 1, 1}}, 2, {kMap, kMapSlot, 1, 0, 0}, {128, 3}, all,
       [](int32_t, int32_t) { return 1; }},
      {"tone on s first", blue(0x80), {{1, 230, 0, 0}}, 2, {kMap, kMapSlot, 1, 0, 0}, toned, all,
       [](int32_t, int32_t) { return 1; }},
      {"the key on s", blue(0x80), {{1, 255, 1, 0}}, 2, {kMap, kMapSlot, 1, 0, 0}, keyed, all,
       [](int32_t x, int32_t y) { return x == 2 && y == 1 ? -1 : 1; }},
  };
  for (BlitPath path : kPaths) {
    if (!BlitPathAvailable(path)) continue;
    SetBlitPath(path);
    for (const Case& c : cases) {
      Fill(kMap, c.map);
      Map(kMapSlot, c.n, c.entries);
      MakeSurf(kDst, 10, 6, kPage);
      ChrRecord* chr = ModeChr(10, 18, kSrc, 0, 0, 6, 3, 1, 1, c.params);
      Apply(chr, c.look);
      DrawChr(kDst, 10, &c.clip);
      // The same scan worked by the oracle.
      std::vector<uint32_t> want(60, kPage);
      const StageInput in = StageOf(c.look);
      const int32_t oneChannel[4] = {1, 0, 0, 0};
      for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
          const int index = c.pick(x, y);
          if (index < 0) continue;
          Entry e{index, 0, 0, 0};
          for (const Entry& f : c.entries)
            if (f.index == index) e = f;
          if (e.weight == 0) continue;
          const int32_t tx = 1 + x + e.dx, ty = 1 + y + e.dy;
          if (tx < c.clip.left || tx >= c.clip.right || ty < c.clip.top || ty >= c.clip.bottom) continue;
          uint32_t& d = want[static_cast<size_t>(ty * 10 + tx)];
          d = OracleMask(d, Source(x, y), static_cast<uint32_t>(e.weight), in, oneChannel);
        }
      }
      EXPECT_EQ(Pixels(kDst), want) << c.what << PathName(path);
    }
  }
}

TEST_F(Displace, RefusedSettingsDrawNothing) {
  MakeSurf(kSrc, 4, 2, 0xFFFFFFFF);
  MakeSurf(kMap, 4, 2, 0xFF000000);
  MakeSurf(kDst, 6, 4, 0xFF000000);
  Map(kMapSlot, 3, {{0, 255, 0, 0}, {1, 255, 0, 0}, {2, 255, 0, 0}});
  struct Case {
    const char* what;
    std::initializer_list<int32_t> params;
  };
  const Case cases[] = {
      {"9 bits of a byte", {kMap, kMapSlot, 9, 0, 0}},
      {"a negative count of bits", {kMap, kMapSlot, 0, -1, 0}},
      {"a map of 3 entries for 2 bits", {kMap, kMapSlot, 1, 1, 0}},
      {"a slot past the table", {kMap, 32, 0, 0, 0}},
      {"an empty slot", {kMap, 9, 0, 0, 0}},
      {"a map picture past the table", {5000, kMapSlot, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    log_.clear();
    ModeChr(10, 18, kSrc, 0, 0, 4, 2, 0, 0, c.params);
    DrawChr(kDst, 10, nullptr);
    EXPECT_EQ(Pixels(kDst), std::vector<uint32_t>(24, 0xFF000000u)) << c.what;
    EXPECT_FALSE(log_.empty()) << c.what;
  }
  // The scan keeps to the source and the map: a map 2 wide moves only the
  // first two columns; the source rectangle past the source draws nothing
  // there.
  MakeSurf(kMap, 2, 2, 0xFF000000);
  ModeChr(10, 18, kSrc, 0, 0, 6, 3, 0, 0, {kMap, kMapSlot, 0, 0, 0});
  DrawChr(kDst, 10, nullptr);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(Px(kDst, x, y) == 0xFF000000u, x >= 2 || y >= 2) << x << ", " << y;
}

TEST_F(Displace, AMapThatIsTheDestinationIsReadAsTheScanGoes) {
  // The page is its own map: entry 0 moves one to the right with weight
  // 255, entry 1 (blue 0x80 and up) weight 0. Each landing turns the next
  // map pixel's blue to the source's blue 0x20 + ... < 0x80: so every pixel
  // moves, however the first map read would have it.
  MakeSurf(kSrc, 4, 1, 0xFF000010);
  MakeSurf(kDst, 6, 1, 0xFF0000FF);
  SetPx(kDst, 0, 0, 0xFF000000);
  Map(kMapSlot, 2, {{0, 255, 1, 0}});
  ModeChr(10, 18, kSrc, 0, 0, 4, 1, 0, 0, {kDst, kMapSlot, 1, 0, 0});
  for (BlitPath path : kPaths) {
    if (!BlitPathAvailable(path)) continue;
    SetBlitPath(path);
    DXGLfillRect(kDst, nullptr, 0xFF0000FF);
    SetPx(kDst, 0, 0, 0xFF000000);
    DrawChr(kDst, 10, nullptr);
    // Pixel 0 lands on 1 (c 254: 0x10 x 127 >> 7 + 0xFF x 1 >> 7 = 15 + 1),
    // whose blue is then below 0x80, so pixel 1 lands on 2, and so on.
    const StageInput in{255, 255, 0, 0x10003, {0, 0, 0, 0}, 0xFFFFFF};
    const int32_t oneChannel[4] = {1, 0, 0, 0};
    const uint32_t landed = OracleMask(0xFF0000FF, 0xFF000010, 255, in, oneChannel);
    ASSERT_LT(landed & 0xFF, 0x80u);
    EXPECT_EQ(Row(kDst, 0), (std::vector<uint32_t>{0xFF000000, landed, landed, landed, landed, 0xFF0000FF}))
        << PathName(path);
  }
}

}  // namespace
