// The grid warp: its own cases through DrawChr, the edges' sixteenths, the
// walk's refusals, then random grids on both kernel paths against the
// oracle.
#include <cstring>
#include <random>

#include "effects/warp_grids.h"
#include "ext_draw_fixture.h"
#include "geometry_oracle.h"
#include "random_looks.h"

namespace {

// Draws pictures through small grids of point offsets and checks which source pixel each page
// pixel came from. The early tests go through DrawChr with a source whose colours encode their own
// coordinates, so the expected value can be written as a position. The last two call the blit
// table directly and compare whole surfaces with OracleGridWarp. Helpers share the fixed surface
// and grid slots, so each test must fill the source, the grid and the page before it draws.
constexpr int32_t kSrc = 1, kDst = 2, kGrid = 3;
constexpr uint32_t kBack = 0xFF000000u;

class GridWarp : public ExtDrawTest {
 protected:
  // A w x h source whose pixel (x, y) is 0xFF000000 | y << 12 | x + 1.
  static void CodedSource(int32_t w, int32_t h) {
    MakeSurf(kSrc, w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) SetPx(kSrc, x, y, Code(x, y));
  }
  // The + 1 keeps pixel (0, 0) apart from kBack, which would otherwise have the same value.
  // Coordinates stay distinct while x + 1 is below 4096; the widest source here is 160.
  static uint32_t Code(int32_t x, int32_t y) { return 0xFF000000u | (static_cast<uint32_t>(y) << 12) | (x + 1); }
  // Replaces whatever the slot held, so points moved by SetPoint must be set again after each
  // call.
  static void Grid(int32_t w, int32_t h, int16_t dx = 0, int16_t dy = 0) {
    ASSERT_NE(AllocPDiv16Grid(kGrid, w, h), nullptr);
    PDiv16GridView g;
    ASSERT_TRUE(ViewPDiv16Grid(kGrid, "test", &g));
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) g.Put(i, j, dx, dy);
  }
  static void SetPoint(int32_t i, int32_t j, int16_t dx, int16_t dy) {
    PDiv16GridView g;
    ASSERT_TRUE(ViewPDiv16Grid(kGrid, "test", &g));
    g.Put(i, j, dx, dy);
  }
  // Chr 10 showing (sx, sy, w, h) of the source at (x, y) through the grid.
  static ChrRecord* Warped(int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y,
                           std::initializer_list<int32_t> p2on) {
    // The list starts at P2, since P1 is always the grid slot; the 0 in front fills P0.
    std::vector<int32_t> params = {0, kGrid};
    params.insert(params.end(), p2on);
    ChrRecord* c = ModeChr(10, 21, kSrc, sx, sy, w, h, x, y);
    SetParams(*c, {});
    for (size_t i = 0; i < params.size(); ++i) Param(*c, static_cast<int>(i)) = params[i];
    return c;
  }
  // Counts pixels that differ from the background, so it needs a page filled with kBack and a
  // source without that colour, as CodedSource makes.
  static int32_t Drawn() {
    int32_t n = 0;
    for (uint32_t v : Pixels(kDst)) n += v != kBack;
    return n;
  }
};

TEST_F(GridWarp, AZeroGridIsTheIdentity) {
  CodedSource(40, 40);
  Grid(4, 3);
  MakeSurf(kDst, 64, 48, kBack);
  // 3 x 2 cells (48 x 32) from the source's (5, 4), cut to the source
  // rectangle of 40 x 26 there, which the source cuts to 35 x 26.
  Warped(5, 4, 40, 26, 2, 3, {0, 0, 3, 2});
  DrawChr(kDst, 10, nullptr);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      // From x = 5 the source of 40 has 35 columns left; the rectangle's 26 rows end at 30, inside
      // the picture. Cells beyond that area sample outside and leave the background.
      const bool in = x >= 2 && x < 2 + 35 && y >= 3 && y < 3 + 26;
      EXPECT_EQ(Px(kDst, x, y), in ? Code(x - 2 + 5, y - 3 + 4) : kBack) << x << ", " << y;
    }
}

TEST_F(GridWarp, AllPointsAtEightShiftTheAreaLeft) {
  CodedSource(32, 16);
  Grid(3, 2, 8, 0);
  MakeSurf(kDst, 40, 20, kBack);
  Warped(0, 0, 32, 16, 4, 2, {0, 0, 2, 1});
  DrawChr(kDst, 10, nullptr);
  // Page x 27 samples 27 - 4 + 8 = 31, the last column; from 28 on the samples fall outside the
  // picture.
  for (int32_t y = 2; y < 18; ++y)
    for (int32_t x = 4; x < 36; ++x)
      EXPECT_EQ(Px(kDst, x, y), x < 28 ? Code(x - 4 + 8, y - 2) : kBack) << "the last 8 columns stay: " << x;
}

TEST_F(GridWarp, OneCornerBendsItsFourCells) {
  CodedSource(64, 64);
  Grid(4, 4);
  MakeSurf(kDst, 48, 48, kBack);
  Warped(0, 0, 64, 64, 0, 0, {0, 0, 3, 3});
  DrawChr(kDst, 10, nullptr);
  // The page without the bend is kept for comparison. The second drawing needs no clearing, as the
  // opaque source covers the whole page again.
  const std::vector<uint32_t> flat = Pixels(kDst);
  SetPoint(1, 1, 5, -3);
  DrawChr(kDst, 10, nullptr);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      // Point (1, 1) is a corner of the four cells around it, which cover 32 x 32 pixels;
      // everything beyond must match the flat picture. At the point itself the sample is (16 + 5,
      // 16 - 3) = (21, 13).
      const bool near = x < 32 && y < 32;
      const bool same = Px(kDst, x, y) == flat[static_cast<size_t>(y * 48 + x)];
      if (!near) {
        EXPECT_TRUE(same) << x << ", " << y;
      }
    }
  EXPECT_EQ(Px(kDst, 16, 16), Code(21, 13)) << "the corner itself";
  EXPECT_EQ(Px(kDst, 0, 0), Code(0, 0));
}

TEST_F(GridWarp, ACellTurnedBackIsMirrored) {
  CodedSource(40, 16);
  Grid(2, 2);
  // The left edge moves from 0 to 16 and the right edge from 16 to 0, so u goes down by 1 a pixel:
  // column m shows source column 16 - m.
  SetPoint(0, 0, 16, 0);
  SetPoint(0, 1, 16, 0);
  SetPoint(1, 0, -16, 0);
  SetPoint(1, 1, -16, 0);
  MakeSurf(kDst, 20, 20, kBack);
  Warped(0, 0, 40, 16, 0, 0, {0, 0, 1, 1});
  DrawChr(kDst, 10, nullptr);
  for (int32_t m = 0; m < 16; ++m) EXPECT_EQ(Px(kDst, m, 5), Code(16 - m, 5)) << m;
}

TEST_F(GridWarp, EdgesLandOnTheirSixteenths) {
  // One column of cells, two rows; the left edge of the first row runs
  // from x 64 to 64 + delta: at line l it stands at 64 + trunc(l delta / 16),
  // and the second row starts exactly at 64 + delta.
  CodedSource(160, 40);
  MakeSurf(kDst, 20, 40, kBack);
  for (int32_t delta = -64; delta <= 64; ++delta) {
    Grid(2, 3);
    // Both points of the middle row move together, so the cell keeps its width and column 0 shows
    // the left edge alone.
    SetPoint(0, 1, static_cast<int16_t>(delta), 0);
    SetPoint(1, 1, static_cast<int16_t>(delta), 0);
    // P6 = 64 starts the samples far enough in that even delta = -64 stays at 0 or above.
    Warped(0, 0, 160, 40, 0, 0, {0, 0, 1, 2, 64, 0});
    DXGLfillRect(kDst, nullptr, kBack);
    DrawChr(kDst, 10, nullptr);
    for (int32_t l = 0; l <= 16; ++l)
      EXPECT_EQ(Px(kDst, 0, l), Code(64 + l * delta / 16, l)) << "delta " << delta << " line " << l;
  }
}

TEST_F(GridWarp, WhatIsNotDrawn) {
  CodedSource(40, 40);
  MakeSurf(kDst, 40, 40, kBack);
  // The cases sit just past the limits: with 4 columns, P2 = 2 and 2 cells would need point column
  // 4, while 3 is the last. The page is not cleared in between, since each case must leave it
  // untouched.
  const struct {
    const char* what;
    int32_t w, h;
    std::initializer_list<int32_t> p2on;
  } cases[] = {
      {"no cells across", 4, 4, {0, 0, 0, 2}}, {"no rows", 4, 4, {0, 0, 2, 0}},
      {"256 cells", 300, 2, {0, 0, 256, 1}},   {"columns past the grid", 4, 4, {2, 0, 2, 2}},
      {"rows past the grid", 4, 4, {0, 1, 2, 3}}, {"a column before the grid", 4, 4, {-1, 0, 2, 2}},
      {"a grid too small", 2, 2, {0, 0, 2, 2}},
  };
  for (const auto& c : cases) {
    Grid(c.w, c.h);
    Warped(0, 0, 40, 40, 0, 0, c.p2on);
    DrawChr(kDst, 10, nullptr);
    EXPECT_EQ(Drawn(), 0) << c.what;
  }
  // 255 cells are drawn (here the first two, the rest past the page).
  Grid(256, 2);
  Warped(0, 0, 40, 40, 0, 0, {0, 0, 255, 1});
  DrawChr(kDst, 10, nullptr);
  // The page and the source are both 40 wide and one row of cells is 16 high, which gives 640
  // pixels.
  EXPECT_EQ(Drawn(), 40 * 16);
  // A palette is no grid; a missing source gives 0.
  ASSERT_NE(AllocDataBlock(kGrid, 16), nullptr);
  // In a grid the points start at byte 4; setting bytes ahead of that to 9 must not make a plain
  // data block pass for one.
  ViewDataBlock(kGrid).bytes[0] = 9;
  ViewDataBlock(kGrid).bytes[2] = 9;
  DXGLfillRect(kDst, nullptr, kBack);
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Drawn(), 0);
  Grid(4, 4);
  ChrRecord look = NewChrRecord();
  look.sourceWidth = look.sourceHeight = 40;
  // The blit takes the source rectangle from the current Chr, which a direct call has to set
  // itself. It points to a local record, so it is set back to null before the test ends.
  Graphics.CurrentDrawChr = &look;
  // The table's functions get the parameters from P1 on, hence one entry fewer and the grid slot
  // first.
  int32_t params[kExtDrawParamCount - 1] = {kGrid, 0, 0, 2, 2};
  const int32_t zero[4] = {};
  const GfxRect d{0, 0, 40, 40};
  EXPECT_EQ(BlitTable[kBlitSlotExtended + 21](kDst, &d, nullptr, zero, 77, &d, nullptr, zero, 0, 0, 0, params, zero,
                                              0, kNoColourKey),
            0);
  Graphics.CurrentDrawChr = nullptr;
  EXPECT_EQ(BlitTable[kBlitSlotExtended + 21](kDst, &d, nullptr, zero, kSrc, &d, nullptr, zero, 0, 0, 0, params, zero,
                                              0, kNoColourKey),
            0)
      << "no Chr to take the source rectangle from";
}

TEST_F(GridWarp, WithinOneSurfaceEachSampleIsReadAfterTheWritesBeforeIt) {
  // The picture drawn onto itself through a grid that samples 8 pixels to
  // the left on the same line, half transparent: samples see the pixels
  // written before them.
  constexpr int32_t kSize = 40;
  MakeSurf(kSrc, kSize, kSize);
  OracleImage want{kSize, kSize, std::vector<uint32_t>(kSize * kSize)};
  std::mt19937 rng(4);
  for (uint32_t& v : want.px) v = rng();
  std::memcpy(Graphics.SurfTable[kSrc]->store, want.px.data(), want.px.size() * 4);
  OracleGrid grid{3, 3, {}};
  // The area starts at x = 3 and each point adds -5, so page x samples x - 3 - 5 = x - 8.
  for (int i = 0; i < 9; ++i) grid.points.push_back({-5, 0});
  ASSERT_NE(AllocPDiv16Grid(kGrid, 3, 3), nullptr);
  // Nine points of two 16-bit offsets make 36 bytes, copied behind the block's first 4 bytes.
  std::memcpy(ViewDataBlock(kGrid).bytes + 4, grid.points.data(), 36);
  ChrRecord look = NewChrRecord();
  look.sourceWidth = look.sourceHeight = kSize;
  look.blendMode = 1;
  look.alpha = 128;
  Graphics.CurrentDrawChr = &look;
  int32_t p[8] = {0, kGrid, 0, 0, 2, 2, 0, 0};
  // Right and bottom stay 0, as the drawn size comes from the cell counts: 2 x 2 cells cover 32 x
  // 32 pixels.
  const GfxRect d{3, 0, 0, 0}, bounds{0, 0, kSize, kSize};
  const int32_t zero[4] = {};
  ASSERT_EQ(BlitTable[kBlitSlotExtended + 21](kSrc, &d, nullptr, zero, kSrc, &bounds, &bounds, zero, 0, 0, 0, p + 1,
                                              zero, 0, kNoColourKey),
            1);
  Graphics.CurrentDrawChr = nullptr;
  const StageInput stage{128, 255, 1, 0x10003, {0, 0, 0, 0}, kNoColourKey};
  // The same image is both target and source, so the oracle's later samples read pixels it has
  // already mixed, in the same order from left to right.
  OracleGridWarp(want, want, grid, 3, 0, {0, 0, kSize, kSize}, 0, 0, kSize, kSize, p, stage);
  EXPECT_EQ(Pixels(kSrc), want.px);
}

TEST_F(GridWarp, RandomGridsMatchTheOracle) {
  // The fixed seed repeats the same 400 rounds in each run, so a failing round number can be run
  // again.
  std::mt19937 rng(5);
  auto in = [&](int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(lo, hi)(rng));
  };
  constexpr int32_t kW = 72, kH = 56, kSw = 48, kSh = 40;
  MakeSurf(kSrc, kSw, kSh);
  MakeSurf(kDst, kW, kH);
  int drawn = 0;
  for (int round = 0; round < 400; ++round) {
    OracleImage src{kSw, kSh, std::vector<uint32_t>(kSw * kSh)};
    // Odd rounds use an opaque source, even rounds random alpha as well.
    for (uint32_t& v : src.px) v = round % 2 ? (rng() | 0xFF000000u) : rng();
    std::memcpy(Graphics.SurfTable[kSrc]->store, src.px.data(), src.px.size() * 4);
    OracleGrid grid{in(2, 9), in(2, 8), {}};
    const int32_t spread = in(0, 30);
    for (int64_t i = 0; i < grid.w * grid.h; ++i)
      grid.points.push_back({static_cast<int16_t>(in(-spread, spread)), static_cast<int16_t>(in(-spread, spread))});
    ASSERT_NE(AllocPDiv16Grid(kGrid, grid.w, grid.h), nullptr);
    std::memcpy(ViewDataBlock(kGrid).bytes + 4, grid.points.data(), grid.points.size() * 4);
    // P2 and P3 leave room for at least one cell, and P4 and P5 are then limited to what remains:
    // in a grid 5 wide with P2 = 3, P4 can only be 1.
    int32_t p[8] = {0, kGrid, in(0, grid.w - 2), in(0, grid.h - 2), 0, 0, in(-20, 20), in(-20, 20)};
    p[4] = in(1, grid.w - 1 - p[2]);
    p[5] = in(1, grid.h - 1 - p[3]);
    if (round % 10 == 0) {  // also columns or rows the grid does not hold
      // Shifts one of P2 to P5 by up to 2, which may push the area off the grid; engine and oracle
      // must then refuse the same cases.
      p[2 + in(0, 3)] += in(-2, 2);
    }
    RandomLook look = MakeRandomLook(rng, round, src.px);
    look.chr.sourceX = in(-4, 10);
    look.chr.sourceY = in(-4, 10);
    // Every ninth round has a source width of 0 or less, where no sample can lie inside and the
    // page must stay as it was.
    look.chr.sourceWidth = round % 9 == 0 ? in(-2, 0) : in(10, 50);
    look.chr.sourceHeight = in(10, 45);
    const GfxRect d{in(-12, 40), in(-12, 30), 0, 0};
    const GfxRect clip{in(-5, 30), in(-5, 30), in(20, 80), in(20, 60)};
    const GfxRect bounds{0, 0, kSw, kSh};

    OracleImage want{kW, kH, std::vector<uint32_t>(kW * kH)};
    for (uint32_t& v : want.px) v = rng();
    const std::vector<uint32_t> start = want.px;
    OracleGridWarp(want, src, grid, d.left, d.top, {clip.left, clip.top, clip.right, clip.bottom}, look.chr.sourceX,
                   look.chr.sourceY, look.chr.sourceWidth, look.chr.sourceHeight, p, look.stage);
    // Counts the rounds in which the oracle changed the page; the check after the loop keeps the
    // test from passing on rounds that mostly draw nothing.
    drawn += want.px != start;
    ASSERT_TRUE(DrawsOnBothPaths(kDst, start, want.px, look.chr, [&] {
      return BlitTable[kBlitSlotExtended + 21](kDst, &d, &clip, look.offsets, kSrc, &bounds, &bounds, look.offsets, 0,
                                               0, 0, p + 1, look.offsets, 0, look.key);
    }, "round " + std::to_string(round)));
  }
  EXPECT_GT(drawn, 100);
}

}  // namespace
