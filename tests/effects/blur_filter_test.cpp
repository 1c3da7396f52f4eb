// The blur filter: the summed-area table, box averages bit for bit against
// the formulas (a 1 x 1 picture, radius 0, edge cuts, radii past the
// picture), the reciprocals' rounding, the mask radii, and every size check.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/effects_commands.h"
#include "effects/filters.h"
#include "effects_fixture.h"
#include "support/operands.h"

namespace {

class BlurFilter : public EffectsTest {
 protected:
  // Surface `id` of w x h with a fixed pattern of all four bytes.
  static void Pattern(int32_t id, int w, int h, int seed = 0) {
    MakeSurf(id, w, h);
    uint32_t v = 12345u + static_cast<uint32_t>(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        v = v * 1103515245u + 12345u;
        SetPx(id, x, y, v ^ (v >> 13));
      }
  }
  // The summed-area table of picture `src` in surface `table`.
  static void Table(int32_t table, int32_t src) {
    const SurfRecord* s = GetSurf(src);
    MakeSurf(table, 4 * (s->width + 1), s->height + 1, 0xDEADBEEFu);
    ASSERT_EQ(ApplyBlur(1, table, src, nullptr), 1);
  }
  // The average of the box around (x, y) by the formula: sums of the
  // pixels, times the truncated reciprocal of the box's area, >> 24.
  static uint32_t BoxAverage(int32_t src, int x, int y, int64_t rx, int64_t ry) {
    const SurfRecord* s = GetSurf(src);
    const int64_t x0 = std::max<int64_t>(0, x - rx), x1 = std::min<int64_t>(s->width, x + rx + 1);
    const int64_t y0 = std::max<int64_t>(0, y - ry), y1 = std::min<int64_t>(s->height, y + ry + 1);
    const uint64_t reciprocal = (uint64_t{1} << 24) / static_cast<uint64_t>((x1 - x0) * (y1 - y0));
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
      uint64_t sum = 0;
      for (int64_t j = y0; j < y1; ++j)
        for (int64_t i = x0; i < x1; ++i) sum += (Px(src, static_cast<int>(i), static_cast<int>(j)) >> (8 * c)) & 0xFF;
      out |= static_cast<uint32_t>((sum * reciprocal) >> 24) << (8 * c);
    }
    return out;
  }
};

TEST_F(BlurFilter, OnePixelPicture) {
  MakeSurf(1, 1, 1, 0x80402010u);
  Table(2, 1);
  EXPECT_EQ(GetSurf(2)->width, 8);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(2, x, 0), 0u);
  EXPECT_EQ(Px(2, 0, 1), 0u);
  EXPECT_EQ(Px(2, 4, 1), 0x10u);  // cell (1, 1): blue, green, red, alpha sums
  EXPECT_EQ(Px(2, 7, 1), 0x80u);
  MakeSurf(3, 1, 1);
  for (int32_t r : {0, 1, 1000}) {
    const int32_t radii[2] = {r, r};
    ASSERT_EQ(ApplyBlur(2, 3, 2, radii), 1);
    EXPECT_EQ(Px(3, 0, 0), 0x80402010u);
  }
}

TEST_F(BlurFilter, BoxesMatchTheFormulaBitForBit) {
  Pattern(1, 37, 23);
  Table(2, 1);
  MakeSurf(3, 37, 23);
  struct Radii {
    int32_t rx, ry;
  };
  // Radius 0 is the picture itself; the others cut at edges in every way,
  // with and without a middle run, and past the picture's size.
  for (const Radii& r : {Radii{0, 0}, Radii{1, 1}, Radii{3, 0}, Radii{0, 5}, Radii{17, 2}, Radii{18, 11}, Radii{40, 1},
                         Radii{2, 100}, Radii{-4, -1}}) {
    SCOPED_TRACE(testing::Message() << r.rx << ", " << r.ry);
    const int32_t radii[2] = {r.rx, r.ry};
    ASSERT_EQ(ApplyBlur(2, 3, 2, radii), 1);
    int wrong = 0;
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x)
        wrong += Px(3, x, y) != BoxAverage(1, x, y, std::max(0, r.rx), std::max(0, r.ry));
    EXPECT_EQ(wrong, 0);
  }
  // Radius 0 and negative radii reproduce the source exactly.
  const int32_t none[2] = {-4, 0};
  ApplyBlur(2, 3, 2, none);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) ASSERT_EQ(Px(3, x, y), Px(1, x, y));
}

TEST_F(BlurFilter, UniformWhiteAveragesTo254WhereTheReciprocalIsInexact) {
  MakeSurf(1, 3, 1, 0xFFFFFFFFu);
  Table(2, 1);
  MakeSurf(3, 3, 1);
  const int32_t radii[2] = {1, 1};
  ASSERT_EQ(ApplyBlur(2, 3, 2, radii), 1);
  EXPECT_EQ(Px(3, 0, 0), 0xFFFFFFFFu);  // 2 pixels: 2^24 / 2 is exact
  EXPECT_EQ(Px(3, 1, 0), 0xFEFEFEFEu);  // 3 pixels
  EXPECT_EQ(Px(3, 2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(BlurReciprocal(1, 3), 5592405u);
  EXPECT_EQ(BlurReciprocal(1023, 1023), 16u);
  EXPECT_EQ(BlurReciprocal(0, 3), 0u);
  EXPECT_EQ(BlurReciprocal(1, 1024), 0u);
}

TEST_F(BlurFilter, RadiusWiderThanThePictureAveragesTheWholeBand) {
  Pattern(1, 9, 4);
  Table(2, 1);
  MakeSurf(3, 9, 4);
  const int32_t radii[2] = {50, 0};
  ASSERT_EQ(ApplyBlur(2, 3, 2, radii), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(Px(3, x, y), BoxAverage(1, 4, y, 4, 0));
}

TEST_F(BlurFilter, TheTableIsReusedUntilBuiltAgain) {
  Pattern(1, 12, 8);
  Table(2, 1);
  MakeSurf(3, 12, 8);
  std::vector<uint32_t> before;
  for (int x = 0; x < 12; ++x) before.push_back(BoxAverage(1, x, 3, 2, 1));
  DXGLfillRect(1, nullptr, 0);  // the picture changes; the table does not
  const int32_t small[2] = {0, 0}, wide[2] = {2, 1};
  ApplyBlur(2, 3, 2, small);
  ASSERT_EQ(ApplyBlur(2, 3, 2, wide), 1);
  for (int x = 0; x < 12; ++x) EXPECT_EQ(Px(3, x, 3), before[x]);
  ASSERT_EQ(ApplyBlur(1, 2, 1, nullptr), 1);
  ASSERT_EQ(ApplyBlur(2, 3, 2, wide), 1);
  EXPECT_EQ(Px(3, 5, 3), 0u);
}

TEST_F(BlurFilter, MaskRadii) {
  // r_in 0, r_out 8, centre 128, bands 16, ramps 32.
  const int32_t p[kBlurMaskParams] = {0, 0, 0, 128, 0, 8, 16, 32, 16, 32};
  struct Case {
    int32_t m;
    int64_t r;
  };
  const Case cases[] = {{0, 8},    {79, 8},   {80, 8},   {96, 4},    {111, 0},   {112, 0}, {128, 0},
                        {143, 0},  {144, 0},  {160, 4},  {175, 7},   {176, 8},   {255, 8}};
  for (const Case& c : cases) EXPECT_EQ(BlurMaskRadius(p, c.m), c.r) << c.m;
  // Ramps of width 0 are empty cases; extreme values do not overflow.
  const int32_t steep[kBlurMaskParams] = {0, 0, 0, 100, 2, 9, 0, 0, 0, 0};
  EXPECT_EQ(BlurMaskRadius(steep, 99), 9);
  EXPECT_EQ(BlurMaskRadius(steep, 100), 9);
  const int32_t huge[kBlurMaskParams] = {0, 0, 0, INT32_MIN, 0, INT32_MAX, INT32_MIN, INT32_MAX, 0, INT32_MAX};
  EXPECT_GE(BlurMaskRadius(huge, 255), 0);
  const int32_t negative[kBlurMaskParams] = {0, 0, 0, 128, -5, -9, 16, 32, 16, 32};
  EXPECT_EQ(BlurMaskRadius(negative, 0), 0);
}

TEST_F(BlurFilter, MaskDrivenBoxes) {
  Pattern(1, 20, 10);
  Table(2, 1);
  MakeSurf(3, 20, 10);
  // The mask is 16 wide: columns 0-7 sharp (128), 8-15 at 96 (r = 4); read
  // at x + 2, so output columns 14 to 19 fall outside and take r_out = 8.
  MakeSurf(4, 16, 10);
  const GfxRect left{0, 0, 8, 10}, right{8, 0, 16, 10};
  DXGLfillRect(4, &left, 0x00FFFF80u);
  DXGLfillRect(4, &right, 0x00000060u);
  const int32_t p[kBlurMaskParams] = {4, 2, 0, 128, 0, 8, 16, 32, 16, 32};
  ASSERT_EQ(ApplyBlur(3, 3, 2, p), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const int64_t r = x + 2 < 8 ? 0 : x + 2 < 16 ? 4 : 8;
      ASSERT_EQ(Px(3, x, y), BoxAverage(1, x, y, r, r)) << x << "," << y;
    }
  int32_t bad[kBlurMaskParams] = {4, 2, 0, 128, 0, 8, 16, 32, 16, 32};
  bad[0] = 3;  // the output itself
  EXPECT_EQ(ApplyBlur(3, 3, 2, bad), 0);
  bad[0] = 5;  // missing
  EXPECT_EQ(ApplyBlur(3, 3, 2, bad), 0);
  bad[0] = 2;  // the table will do as a mask
  EXPECT_EQ(ApplyBlur(3, 3, 2, bad), 1);
}

TEST_F(BlurFilter, SizeChecks) {
  MakeSurf(1, 5, 3);
  MakeSurf(2, 24, 4);   // the table of 1
  MakeSurf(3, 5, 3);    // an output
  MakeSurf(4, 24, 5);   // a row too many
  MakeSurf(5, 20, 4);   // a cell too few
  MakeSurf(6, 4, 3);    // an output too narrow
  MakeSurf(7, 1100, 2);
  MakeSurf(8, 4 * 1101, 3);  // the table of a 1100-wide picture
  const int32_t radii[2] = {1, 1};
  struct Case {
    int32_t kind, dst, src;
    int expected;
  };
  const Case cases[] = {
      {1, 2, 1, 1}, {1, 1, 1, 0}, {1, 4, 1, 0}, {1, 5, 1, 0}, {1, 9, 1, 0}, {1, 2, 9, 0},
      {2, 3, 2, 1}, {2, 2, 2, 0}, {2, 6, 2, 0}, {2, 3, 4, 0}, {2, 3, 5, 0}, {2, 9, 2, 0}, {2, 3, 9, 0},
      {1, 8, 7, 1}, {2, 7, 8, 0},  // an output over 1023 a side is refused
      {0, 1, 1, 1}, {255, 9, 9, 1}, {4, 9, 9, 1},  // kinds without work
  };
  for (const Case& c : cases)
    EXPECT_EQ(ApplyBlur(c.kind, c.dst, c.src, radii), c.expected) << c.kind << " " << c.dst << " " << c.src;
  EXPECT_EQ(ApplyBlur(2, 3, 2, nullptr), 0);
}

TEST_F(BlurFilter, TheCommandsDefaults) {
  Pattern(1, 6, 6);
  MakeSurf(2, 28, 7);
  MakeSurf(3, 6, 6, 0x12345678u);
  Operands().Ints({1, 2, 1}).Run(RunBlurFilter);
  Operands().Ints({2, 3, 2}).Run(RunBlurFilter);  // rx and ry 0: the picture itself
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(Px(3, x, y), Px(1, x, y));
  Operands().Ints({2, 3, 2, 2}).Run(RunBlurFilter);  // ry left 0
  EXPECT_EQ(Px(3, 2, 2), BoxAverage(1, 2, 2, 2, 0));
  DXGLfillRect(3, nullptr, 0x12345678u);
  Operands().Ints({3, 3, 2}).Run(RunBlurFilter);  // no mask: nothing
  EXPECT_EQ(Px(3, 0, 0), 0x12345678u);
  Operands().Ints({3, 3, 2, 1, 0, 0, 0, 0, 9}).Run(RunBlurFilter);  // mask 1, the rest left 0: radius 9 everywhere
  EXPECT_EQ(Px(3, 0, 0), BoxAverage(1, 0, 0, 9, 9));
}

}  // namespace
