// Random generators and the fixed-point trigonometry.
#include <gtest/gtest.h>

#include <climits>
#include <random>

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

uint32_t TemperRef(uint32_t x) {
  x ^= x >> 11;
  x ^= (x << 7) & 0x9D2C5680u;
  x ^= (x << 15) & 0xEFC60000u;
  return x ^ (x >> 18);
}

TEST(RandomA, DrawsAndRanges) {
  RandomAState = 1;
  uint32_t x1 = TemperRef(1u * 1103515245u + 12345u);
  EXPECT_EQ(RandomA(1000), (x1 >> 16) % 1000);
  EXPECT_EQ(RandomAState, x1);

  // 0 and 1 give 0 and still advance.
  uint32_t before = RandomAState;
  EXPECT_EQ(RandomA(0), 0u);
  EXPECT_NE(RandomAState, before);
  EXPECT_EQ(RandomA(1), 0u);

  // Above 65536 a second draw fills the low 16 bits.
  RandomAState = 77;
  uint32_t a = TemperRef(77u * 1103515245u + 12345u);
  uint32_t b = TemperRef(a * 1103515245u + 12345u);
  EXPECT_EQ(RandomA(100000), ((a & 0xFFFF0000u) + (b >> 16)) % 100000u);
  RandomAState = 77;
  EXPECT_EQ(RandomA(0xFFFFFFFFu), ((a & 0xFFFF0000u) + (b >> 16)) % 0xFFFFFFFFu);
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
