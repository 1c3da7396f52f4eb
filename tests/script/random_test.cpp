// Random generators and the fixed-point trigonometry.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "script/random.h"

namespace {

TEST(RandomMt, MatchesStdMt19937) {
  ResetRandomMt(5489);
  std::mt19937 ref;
  EXPECT_EQ(RandomMtNext(), 3499211612u);
  ref();
  for (int i = 1; i < 2000; ++i) ASSERT_EQ(RandomMtNext(), ref()) << i;

  for (uint32_t seed : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    ResetRandomMt(seed);
    std::mt19937 r(seed);
    for (int i = 0; i < 1300; ++i) ASSERT_EQ(RandomMtNext(), r()) << seed << " " << i;
  }
}

TEST(RandomMt, RangeAndZero) {
  ResetRandomMt(5489);
  std::mt19937 r(5489);
  EXPECT_EQ(RandomMt(0), 0u);  // still draws
  r();
  EXPECT_EQ(RandomMt(1000), r() % 1000);
  EXPECT_EQ(RandomMt(0xFFFFFFFFu), r() % 0xFFFFFFFFu);
}

// Known draws for two seeds, worked out by hand from the generator's
// constants: x = state * 1103515245 + 12345, tempered by the MT19937 output
// tempering, is the new state; the draw is (x >> 16) mod n, and above 65536
// ((x & 0xFFFF0000) + a second draw of 65536) mod n.
TEST(RandomA, KnownDrawsForTwoSeeds) {
  struct Draw {
    uint32_t n, result, state;
  };
  struct Seed {
    uint32_t seed;
    std::vector<Draw> draws;
  };
  const Seed seeds[] = {
      // 1 * 1103515245 + 12345 = 0x41C67EA6, tempered 0xEDAA6983: 0xEDAA = 60842.
      {1,
       {{1000, 842, 0xEDAA6983u},
        {1000, 896, 0x9BD8F116u},
        {6, 5, 0xC1CD9215u},
        {0, 0, 0x3CE88E69u},  // 0 gives 0 and still advances
        {1, 0, 0x742FCC3Fu},
        {100000, 39816, 0x6E08854Bu}}},  // two draws: the state is the second's
      {0x12345678u,
       {{65536, 62620, 0xF49CD2C4u},
        {100000, 43763, 0xCE33DB39u},
        {0xFFFFFFFFu, 589969856, 0x39C062EEu},  // a negative n from a script
        {7, 5, 0x9CAC527Eu}}},
  };
  for (const Seed& s : seeds) {
    RandomAState = s.seed;
    for (const Draw& d : s.draws) {
      EXPECT_EQ(RandomA(d.n), d.result) << std::hex << s.seed << " n " << d.n;
      EXPECT_EQ(RandomAState, d.state) << std::hex << s.seed << " n " << d.n;
    }
  }
}

TEST(Trig, CosineTableEdges) {
  EXPECT_EQ(FixedCosTableEntry(0), 65536);
  EXPECT_EQ(FixedCosTableEntry(1), 65535);
  EXPECT_EQ(FixedCosTableEntry(2048), 46340);
  EXPECT_EQ(FixedCosTableEntry(4095), 25);
  EXPECT_EQ(FixedCosTableEntry(4096), 0);
}

TEST(Trig, CosSinQuadrants) {
  struct {
    int32_t angle, cos, sin;
  } cases[] = {
      {0, 65536, 0},          {16384, 0, 65536},      {32768, -65536, 0},  {49152, 0, -65536},
      {65536, 65536, 0},      {-16384, 0, -65536},    {8192, 46340, 46340}, {8192 + 32768, -46340, -46340},
      {65536 * 3 + 16384, 0, 65536},
  };
  for (auto& c : cases) {
    EXPECT_EQ(FixedCos(c.angle), c.cos) << c.angle;
    EXPECT_EQ(FixedSin(c.angle), c.sin) << c.angle;
  }
  EXPECT_EQ(FixedCos(65536 + 1000), FixedCos(1000));
  EXPECT_EQ(FixedCos(INT_MIN), 65536);
  // The whole wave from the quarter table: the first quadrant reads it, the
  // second reads it backwards and negated, the second half negates the first.
  for (int32_t a = 0; a < 16384; ++a) {
    ASSERT_EQ(FixedCos(a), FixedCosTableEntry(a >> 2)) << a;
    ASSERT_EQ(FixedCos(a + 16384), -FixedCosTableEntry(4096 - (a >> 2))) << a;
  }
  for (int32_t a = 0; a < 32768; ++a) ASSERT_EQ(FixedCos(a + 32768), -FixedCos(a)) << a;
}

TEST(Trig, AtanDist) {
  struct {
    int32_t x, y, angle, dist;
  } cases[] = {
      {1, 1, 8192, 362},     {0, 1, 16384, 256},   {-1, 0, 32768, 256}, {0, -1, 49152, 256},
      {0, 0, 0, 0},          {1000, 0, 0, 256000}, {255, 255, 8192, 92320},
      {-1000, -1000, 40960, 362040},
  };
  for (auto& c : cases) {
    int32_t a = -1, d = -1;
    FixedAtanDist(&a, &d, c.x, c.y);
    EXPECT_EQ(a, c.angle) << c.x << "," << c.y;
    EXPECT_EQ(d, c.dist) << c.x << "," << c.y;
  }
  // Long vectors stay exact where 32-bit products would wrap; the length
  // saturates once it leaves the int32 range.
  int32_t a, d;
  FixedAtanDist(&a, &d, 1000000, 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(d, 256000000);
  FixedAtanDist(&a, &d, 0, 1000000);
  EXPECT_EQ(a, 16384);
  FixedAtanDist(&a, &d, INT_MIN, INT_MIN);
  EXPECT_EQ(a, 40960);
  EXPECT_EQ(d, INT_MAX);
  FixedAtanDist(nullptr, nullptr, 5, 5);  // outputs optional
}

}  // namespace
