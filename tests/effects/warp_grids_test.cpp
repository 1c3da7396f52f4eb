// Warp grids: their layout, points set by the three modes, the generators'
// own cases, random jitter under a fixed generator state, hostile sizes,
// blocks of other kinds, zero divisors and registers outside the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effects/data_blocks.h"
#include "effects/effects_commands.h"
#include "effects/table_commands.h"
#include "effects/warp_grids.h"
#include "effects_fixture.h"
#include "script/random.h"
#include "script/registers.h"
#include "support/operands.h"

namespace {

class WarpGrids : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    for (int32_t& r : RegisterFile) r = -7;
  }
  static std::pair<int32_t, int32_t> Point(int32_t slot, int32_t x, int32_t y) {
    RegisterFile[300] = RegisterFile[301] = -7777;
    Operands().Ints({slot, x, y, 300, 301}).Run(RunPDiv16Get);
    return {RegisterFile[300], RegisterFile[301]};
  }
  static void Auto(int32_t slot, int32_t op, std::initializer_list<int32_t> values) {
    Operands o;
    o.Ints({slot, op});
    for (int32_t v : values) o.Int(v);
    o.Run(RunPDiv16Auto);
  }
  static std::vector<uint8_t> Bytes(int32_t slot) {
    const DataBlockView v = ViewDataBlock(slot);
    return std::vector<uint8_t>(v.bytes, v.bytes + v.size);
  }
  // A grid of w x h whose points are all (7, -7).
  static void Filled(int32_t slot, int32_t w, int32_t h) {
    Operands().Ints({slot, w, h}).Run(RunPDiv16Alloc);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) Operands().Ints({slot, x, y, 0, 7, -7, 0, 0}).Run(RunPDiv16Set);
  }
};

TEST_F(WarpGrids, LayoutAndPoints) {
  Operands().Ints({2, 3, 2}).Run(RunPDiv16Alloc);
  ASSERT_EQ(ViewDataBlock(2).size, 28u);
  const uint8_t header[4] = {3, 0, 2, 0};
  EXPECT_EQ(std::memcmp(ViewDataBlock(2).bytes, header, 4), 0);
  const int16_t point[2] = {-300, 25};
  std::memcpy(ViewDataBlock(2).bytes + 4 + 4 * 5, point, 4);
  EXPECT_EQ(Point(2, 2, 1), std::make_pair(-300, 25));
  // The three modes of PDiv16Set.
  Operands().Ints({2, 0, 0, 16, 1, 1, 16384, 100}).Run(RunPDiv16Set);
  EXPECT_EQ(Point(2, 0, 0), std::make_pair(0, 100));
  Operands().Ints({2, 1, 0, 32, 30, 40, 0, 10}).Run(RunPDiv16Set);
  const auto [dx, dy] = Point(2, 1, 0);
  EXPECT_NEAR(std::hypot(dx, dy), 60, 1.5);
  EXPECT_NEAR(std::atan2(dy, dx), std::atan2(40, 30), 0.03);
  Operands().Ints({2, 2, 0, 5, 70000, -70000, 9, 9}).Run(RunPDiv16Set);
  EXPECT_EQ(Point(2, 2, 0), std::make_pair(70000 - 65536, -70000 + 65536)) << "low 16 bits, sign-extended";
  // Mode 32 with a sum of squares past 32 bits: its root converts as any
  // float out of range does, to INT_MIN, which keeps no low bits.
  Operands().Ints({2, 0, 1, 32, 40000, 40000, 0, 0}).Run(RunPDiv16Set);
}

TEST_F(WarpGrids, PointsAndRegistersOutsideChangeNothing) {
  Filled(2, 3, 2);
  const std::vector<uint8_t> before = Bytes(2);
  for (auto xy : {std::pair{3, 0}, std::pair{0, 2}, std::pair{-1, 0}, std::pair{0, -1}}) {
    EXPECT_EQ(Point(2, xy.first, xy.second), std::make_pair(-7777, -7777));
    Operands().Ints({2, xy.first, xy.second, 0, 1, 1, 0, 0}).Run(RunPDiv16Set);
  }
  EXPECT_EQ(Bytes(2), before);
  // A negative register skips its value; one past the file is not written.
  RegisterFile[300] = RegisterFile[301] = 1;
  Operands().Ints({2, 1, 1, -1, 301}).Run(RunPDiv16Get);
  EXPECT_EQ(RegisterFile[300], 1);
  EXPECT_EQ(RegisterFile[301], -7);
  Operands().Ints({2, 1, 1, 5000, 300}).Run(RunPDiv16Get);
  EXPECT_EQ(RegisterFile[300], -7) << "dy still arrives";
}

TEST_F(WarpGrids, HostileSizesAreRefused) {
  Operands().Ints({2, 3, 2}).Run(RunPDiv16Alloc);
  for (auto wh : {std::pair{-1, 4}, std::pair{4, -1}, std::pair{65536, 1}, std::pair{1, 65536},
                  std::pair{65535, 65535}}) {
    log_.clear();
    Operands().Ints({2, wh.first, wh.second}).Run(RunPDiv16Alloc);
    EXPECT_EQ(ViewDataBlock(2).size, 28u) << wh.first << " x " << wh.second;
    EXPECT_TRUE(Logged("refused"));
  }
  Operands().Ints({3, 65535, 1}).Run(RunPDiv16Alloc);
  EXPECT_EQ(ViewDataBlock(3).size, 4u + 4u * 65535u);
  Operands().Ints({3, 0, 9}).Run(RunPDiv16Alloc);
  EXPECT_EQ(ViewDataBlock(3).size, 4u);
  Operands().Ints({40, 2, 2}).Run(RunPDiv16Alloc);
}

TEST_F(WarpGrids, ABlockOfAnotherKindReadsAsNoGrid) {
  // A palette of two entries: its header would claim 0x2211 x 0x4433 points.
  Operands().Ints({5, 2}).Run(RunPalAlloc);
  const uint8_t entries[8] = {0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4};
  std::memcpy(ViewDataBlock(5).bytes, entries, 8);
  EXPECT_EQ(Point(5, 1, 0), std::make_pair(-7777, -7777));
  Operands().Ints({5, 1, 0, 0, 9, 9, 0, 0}).Run(RunPDiv16Set);
  Auto(5, 0, {0, 0, 0, 8});
  EXPECT_EQ(std::memcmp(ViewDataBlock(5).bytes, entries, 8), 0);
  EXPECT_TRUE(Logged("does not fit"));
  // Nor do an empty slot, one outside the table, and a block shorter than
  // a header.
  EXPECT_EQ(Point(6, 0, 0), std::make_pair(-7777, -7777));
  EXPECT_EQ(Point(99, 0, 0), std::make_pair(-7777, -7777));
  AllocDataBlock(7, 3);
  Auto(7, 1, {0, 0, 0, 5});
  EXPECT_EQ(Point(7, 0, 0), std::make_pair(-7777, -7777));
}

TEST_F(WarpGrids, TheWave) {
  Operands().Ints({1, 4, 3}).Run(RunPDiv16Alloc);
  Auto(1, 0, {0, 0, 0, 8});
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Point(1, x, y), std::make_pair(8, 0));
  // Angle steps per column and row: a quarter turn a column.
  Auto(1, 0, {0, 0, 0, 8, 16384, 0, 0, 0});
  EXPECT_EQ(Point(1, 1, 2), std::make_pair(0, 8));
  EXPECT_EQ(Point(1, 2, 0), std::make_pair(-8, 0));
  // A start phase of half a turn: no length.
  Auto(1, 0, {0, 0, 0, 8, 5000, 700, 32768, 0});
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Point(1, x, y), std::make_pair(0, 0));
}

TEST_F(WarpGrids, RandomJitterDrawsInItsOrder) {
  Operands().Ints({1, 3, 2}).Run(RunPDiv16Alloc);
  RandomAState = 12345;
  Auto(1, 1, {0, 0, 0, 100});
  const uint32_t after = RandomAState;
  RandomAState = 12345;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      const int32_t a = static_cast<int32_t>(RandomA(65536)), b = static_cast<int32_t>(RandomA(16384));
      const int32_t r = (FixedCos(b) * 100) >> 16;
      EXPECT_EQ(Point(1, x, y), std::make_pair((FixedCos(a) * r) >> 16, (FixedSin(a) * r) >> 16)) << x << ", " << y;
    }
  EXPECT_EQ(RandomAState, after) << "two draws a point";
}

TEST_F(WarpGrids, TheRipple) {
  // Centre (48, 48) on a 7 x 7 grid (points 16 apart), wavelength 32,
  // amplitude 10, pushed along x.
  Operands().Ints({1, 7, 7}).Run(RunPDiv16Alloc);
  Auto(1, 16, {48, 48, 0, 10, 32, 0, 0, 0});
  EXPECT_EQ(Point(1, 3, 3), std::make_pair(10, 0)) << "d 0: cos 0 x 10";
  EXPECT_EQ(Point(1, 4, 3), std::make_pair(-10, 0)) << "d 16: half a wave";
  EXPECT_EQ(Point(1, 5, 3), std::make_pair(10, 0)) << "d 32: a whole wave";
  EXPECT_EQ(Point(1, 6, 3), std::make_pair(-10, 0)) << "the whole grid ripples";
  // Along the radius.
  Auto(1, 16, {48, 48, 0, 10, 32, 0, 0, -1});
  EXPECT_EQ(Point(1, 3, 5), std::make_pair(0, 10));
  // Faded out between 20 and 40 pixels from the centre, 0 beyond.
  Auto(1, 16, {48, 48, 0, 10, 32, 20, 40, 0});
  EXPECT_EQ(Point(1, 4, 3), std::make_pair(-10, 0));
  EXPECT_EQ(Point(1, 5, 3), std::make_pair(5, 0)) << "d 32: cos(12 / 20 of a quarter) x 10, floored";
  EXPECT_EQ(Point(1, 6, 3), std::make_pair(0, 0));
  // A fade end at or before its start cuts off past the end.
  Auto(1, 16, {48, 48, 0, 10, 32, 40, 20, 0});
  EXPECT_EQ(Point(1, 4, 3), std::make_pair(-10, 0));
  EXPECT_EQ(Point(1, 5, 3), std::make_pair(0, 0));
  // The phase moves the wave.
  Auto(1, 16, {48, 48, 32768, 10, 32, 0, 0, 0});
  EXPECT_EQ(Point(1, 3, 3), std::make_pair(-10, 0));
}

TEST_F(WarpGrids, TwistsSwirlsPulsesAndThePlane) {
  Operands().Ints({1, 7, 7}).Run(RunPDiv16Alloc);
  Operands().Ints({2, 7, 7}).Run(RunPDiv16Alloc);
  Auto(1, 17, {48, 48, 3000, 40, 9000});
  Auto(2, 18, {48, 48, 3000, 40, 9000});
  EXPECT_EQ(Bytes(1), Bytes(2));
  EXPECT_EQ(Point(1, 3, 3), std::make_pair(0, 0)) << "the centre stays";
  EXPECT_NE(Point(1, 4, 3), std::make_pair(0, 0));
  // A quarter turn past the radius: (16, 0) goes to (0, 16).
  Auto(1, 17, {48, 48, 16384, 8, 0});
  EXPECT_EQ(Point(1, 4, 3), std::make_pair(-16, 16));
  // The swirl with R >= 2S, and with R <= 0.
  Auto(1, 19, {48, 48, 9000, 40, 20});
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(Point(1, x, y), std::make_pair(-4096, -4096));
  Auto(1, 19, {48, 48, 9000, 0, 20});
  EXPECT_EQ(Point(1, 6, 6), std::make_pair(0, 0));
  // Within R < S: the turn falls to 0 at the radius.
  Auto(1, 19, {48, 48, 16384, 32, 64});
  EXPECT_EQ(Point(1, 3, 3), std::make_pair(0, 0));
  EXPECT_EQ(Point(1, 5, 3), std::make_pair(0, 0)) << "d = R";
  EXPECT_EQ(Point(1, 4, 3), std::make_pair(-5, -12)) << "d 16: turned back by an eighth of a turn";
  // A pulse: the points move along their radius.
  Auto(1, 20, {48, 48, 16384, 64, 16});
  const auto [px, py] = Point(1, 4, 3);
  EXPECT_LT(px, 0);
  EXPECT_EQ(py, 0);
  // The plane seen straight on maps every point to itself.
  Auto(1, 17, {48, 48, 3000, 40, 9000});
  Auto(1, 128, {48, 48, 0, 300, 0, 0, 0, 65536, 65536, 0, 0, 0});
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(Point(1, x, y), std::make_pair(0, 0));
  // A plane tilted back: points below the horizon move, all within 16384.
  Auto(1, 128, {48, 48, 0, 300, 0, 0, 0, 65536, 65536, 3000, 0, 0});
  EXPECT_NE(Point(1, 3, 6), std::make_pair(0, 0));
}

TEST_F(WarpGrids, UnknownOpsAndZeroDivisorsLeaveTheGrid) {
  Filled(1, 5, 4);
  const std::vector<uint8_t> before = Bytes(1);
  Auto(1, 2, {0, 0, 0, 8});
  Auto(1, 255, {});
  Auto(1, 16, {32, 32, 0, 10, 0});  // no wavelength
  Auto(1, 20, {32, 32, 0, 0, 10});  // no radius
  EXPECT_EQ(Bytes(1), before);
  EXPECT_TRUE(Logged("leaves the grid"));
  // Operands left out count as 0: a twist about (0, 0) with no radius
  // divides nothing at its centre point.
  Auto(1, 17, {});
  EXPECT_EQ(Point(1, 0, 0), std::make_pair(0, 0));
  // Quotients of INT_MIN by -1 and the like stay defined.
  Auto(1, 16, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, -1, INT32_MAX, INT32_MIN, -1});
  Auto(1, 20, {INT32_MIN, 0, INT32_MAX, -1, INT32_MIN});
  Auto(1, 19, {0, 0, INT32_MIN, INT32_MAX, INT32_MAX});
  Auto(1, 128, {INT32_MIN, INT32_MAX, 0, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 1, 7, 7, 7});
}

}  // namespace
