// The rotation: its own cases through DrawChr, then random rectangles,
// angles, pivots, clips and looks on both kernel paths against the oracle.
#include <algorithm>
#include <cstring>
#include <random>

#include "ext_draw_fixture.h"
#include "geometry_oracle.h"
#include "random_looks.h"
#include "script/random.h"

namespace {

// Draws one surface turned onto another and checks the pixels that changed. The cases with plain
// expected pictures set up Chr 10 and go through DrawChr, while the rest call the extended blit
// slot directly, so that rectangles, bounds and clips can be given freely. Surfaces must exist
// before the draw, and they are shared through Graphics.SurfTable, as is the look in
// Graphics.CurrentDrawChr. The oracle works on its own copies of the pixels, so these are taken
// before the draw.
constexpr int32_t kSrc = 1, kDst = 2;
// Red is 0x10 here and 0 in every DistinctSource pixel of these sizes, so a copied pixel cannot be
// taken for background by Drawn.
constexpr uint32_t kBack = 0xFF102030u;

class Rotation : public ExtDrawTest {
 protected:
  // A w x h source of distinct opaque pixels: 0xFF000000 | (y << 8) | x + 1.
  static void DistinctSource(int32_t w, int32_t h) {
    MakeSurf(kSrc, w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) SetPx(kSrc, x, y, Source(x, y));
  }
  // Adding 1 to x keeps blue above 0; Source(4, 2) is 0xFF000205. Colours stay distinct while x +
  // 1 fits in a byte.
  static uint32_t Source(int32_t x, int32_t y) { return 0xFF000000u | (static_cast<uint32_t>(y) << 8) | (x + 1); }
  // Chr 10 showing the whole source at (x, y), mode 3 with angle and pivot.
  static ChrRecord* Turned(int32_t w, int32_t h, int32_t x, int32_t y, int32_t angle, int32_t px, int32_t py) {
    // 65536 is a full turn, so 16384 is a quarter. The direct blit calls below pass the same
    // values without the leading 0.
    return ModeChr(10, 3, kSrc, 0, 0, w, h, x, y, {0, angle, px, py});
  }
  // Every destination pixel that is not the back colour, by position.
  static std::vector<std::pair<std::pair<int32_t, int32_t>, uint32_t>> Drawn() {
    std::vector<std::pair<std::pair<int32_t, int32_t>, uint32_t>> out;
    const SurfRecord* s = Graphics.SurfTable[kDst];
    // Rows go from the top and each from the left; tests that compare the whole list depend on
    // this order.
    for (int32_t y = 0; y < s->height; ++y)
      for (int32_t x = 0; x < s->width; ++x)
        if (Px(kDst, x, y) != kBack) out.push_back({{x, y}, Px(kDst, x, y)});
    return out;
  }
};

TEST_F(Rotation, NoTurnDrawsTheSourceInPlace) {
  DistinctSource(5, 3);
  MakeSurf(kDst, 32, 16, kBack);
  Turned(5, 3, 7, 4, 0, 2, 1);
  DrawChr(kDst, 10, nullptr);
  const auto drawn = Drawn();
  // The 5 x 3 source gives 15 pixels. Without the count, an empty list would pass the loop below.
  ASSERT_EQ(drawn.size(), 15u);
  // The pivot (2, 1) must not move an unturned picture: destination (9, 5) holds Source(2, 1).
  for (const auto& [pos, v] : drawn) EXPECT_EQ(v, Source(pos.first - 7, pos.second - 4));
}

TEST_F(Rotation, TwiceTheSizeDoublesEachPixel) {
  DistinctSource(5, 3);
  MakeSurf(kDst, 32, 16, kBack);
  ChrRecord* c = Turned(5, 3, 3, 2, 0, 0, 0);
  c->scaleX = c->scaleY = 2.0f;
  DrawChr(kDst, 10, nullptr);
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 60u);
  // Integer division maps each 2 x 2 block to one source pixel: (6, 5) gives (3 / 2, 3 / 2), so
  // Source(1, 1).
  for (const auto& [pos, v] : drawn) EXPECT_EQ(v, Source((pos.first - 3) / 2, (pos.second - 2) / 2));
}

TEST_F(Rotation, AQuarterTurnAboutTheCornerGoesLeftOfIt) {
  DistinctSource(2, 2);
  MakeSurf(kDst, 128, 128, kBack);
  Turned(2, 2, 100, 100, 16384, 0, 0);
  DrawChr(kDst, 10, nullptr);
  // Source pixel (x, y) lands on (99 - y, 100 + x), so source rows become columns running
  // leftwards. The entries are in Drawn's order.
  const std::vector<std::pair<std::pair<int32_t, int32_t>, uint32_t>> want = {
      {{98, 100}, Source(0, 1)}, {{99, 100}, Source(0, 0)}, {{98, 101}, Source(1, 1)}, {{99, 101}, Source(1, 0)}};
  EXPECT_EQ(Drawn(), want);
}

TEST_F(Rotation, AHalfTurnIsAPermutation) {
  DistinctSource(5, 3);
  for (const auto& pivot : {std::pair{0, 0}, std::pair{2, 1}, std::pair{5, 3}}) {
    // A fresh destination for each pivot keeps the last picture's pixels out of the count.
    MakeSurf(kDst, 32, 32, kBack);
    Turned(5, 3, 12, 12, 32768, pivot.first, pivot.second);
    DrawChr(kDst, 10, nullptr);
    std::vector<uint32_t> values;
    for (const auto& d : Drawn()) values.push_back(d.second);
    // Sorting drops the positions, so this checks only that each source pixel appears exactly
    // once, whatever the pivot.
    std::sort(values.begin(), values.end());
    std::vector<uint32_t> want;
    // Row order is already ascending, since y sits above x + 1 in the value, so this list needs no
    // sort.
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) want.push_back(Source(x, y));
    EXPECT_EQ(values, want) << "pivot " << pivot.first << ", " << pivot.second;
  }
}

TEST_F(Rotation, AMirroredChrDrawsNothing) {
  DistinctSource(5, 3);
  MakeSurf(kDst, 32, 16, kBack);
  ChrRecord* c = Turned(5, 3, 10, 4, 3000, 2, 1);
  c->scaleX = -1.0f;
  DrawChr(kDst, 10, nullptr);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(Rotation, AClipTopDoesNotShiftThePicture) {
  DistinctSource(9, 7);
  MakeSurf(kDst, 32, 32, kBack);
  Turned(9, 7, 8, 8, 5000, 4, 3);
  DrawChr(kDst, 10, nullptr);
  const std::vector<uint32_t> whole = Pixels(kDst);
  MakeSurf(kDst, 32, 32, kBack);
  // The clip starts 4 rows below the Chr's y of 8, so the sampling has to account for the skipped
  // rows or the lower part would differ from the unclipped draw.
  const GfxRect lower{0, 12, 32, 32};
  DrawChr(kDst, 10, &lower);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x)
      EXPECT_EQ(Px(kDst, x, y), y < 12 ? kBack : whole[static_cast<size_t>(y * 32 + x)]) << x << ", " << y;
}

TEST_F(Rotation, EmptyRectanglesAndMissingSurfaces) {
  DistinctSource(4, 4);
  MakeSurf(kDst, 16, 16, kBack);
  int32_t params[kExtDrawParamCount - 1] = {1000, 1, 1};
  const int32_t zero[4] = {};
  auto call = [&](int32_t src, GfxRect d, GfxRect s) {
    // An empty rectangle still returns 1 with nothing drawn; only the missing source surface
    // returns 0.
    return BlitTable[kBlitSlotExtended + 3](kDst, &d, nullptr, zero, src, &s, nullptr, zero, 0, 0, 0, params, zero,
                                            0, kNoColourKey);
  };
  EXPECT_EQ(call(kSrc, {2, 2, 2, 8}, {0, 0, 4, 4}), 1);
  EXPECT_EQ(call(kSrc, {2, 2, 8, 8}, {0, 0, 0, 4}), 1);  // no division by a source of no width
  EXPECT_EQ(call(kSrc, {2, 2, 8, 8}, {1, 1, 4, 1}), 1);
  EXPECT_EQ(call(50, {2, 2, 8, 8}, {0, 0, 4, 4}), 0);
  // Has to come before the last call, which does draw.
  EXPECT_TRUE(Drawn().empty());
  // A source rectangle reaching past its surface samples only the surface.
  EXPECT_EQ(call(kSrc, {2, 2, 14, 14}, {-2, -2, 10, 10}), 1);
  EXPECT_FALSE(Drawn().empty());
}

TEST_F(Rotation, LargeRectanglesKeepTheirPlace) {
  // A 3000 x 3000 picture scaled from its 8 x 8 source and turned a little
  // about its centre: the products of 32 bits wrapped for it. Against the
  // oracle, which steps every line from the top corner.
  DistinctSource(8, 8);
  MakeSurf(kDst, 40, 40, kBack);
  int32_t params[kExtDrawParamCount - 1] = {700, 4, 4};
  const int32_t zero[4] = {};
  // The rectangle's centre is (20, 20), the middle of the 40 x 40 page, and each source pixel is
  // 3000 / 8 = 375 pixels wide.
  const GfxRect d{-1480, -1480, 1520, 1520}, s{0, 0, 8, 8};
  Graphics.CurrentDrawChr = nullptr;
  ASSERT_EQ(BlitTable[kBlitSlotExtended + 3](kDst, &d, nullptr, zero, kSrc, &s, nullptr, zero, 0, 0, 0, params, zero,
                                             0, kNoColourKey),
            1);
  OracleImage want{40, 40, std::vector<uint32_t>(1600, kBack)};
  OracleImage src{8, 8, Pixels(kSrc)};
  // Alpha 255, tone 255 and blend 0 describe the draw made with no current Chr.
  StageInput plain{255, 255, 0, 0x10003, {0, 0, 0, 0}, kNoColourKey};
  OracleRotated(want, src, {d.left, d.top, d.right, d.bottom}, {0, 0, 8, 8}, {0, 0, 40, 40}, FixedCos(700),
                FixedSin(700), 4, 4, plain);
  EXPECT_EQ(Pixels(kDst), want.px);
  // The picture must cover the whole page; otherwise two untouched images could agree.
  EXPECT_EQ(std::count(want.px.begin(), want.px.end(), kBack), 0);
}

TEST_F(Rotation, WithinOneSurfaceEachSampleIsReadAfterTheWritesBeforeIt) {
  // A picture turned onto itself, half transparent: samples of pixels the
  // turn already wrote see the new values, as one pixel at a time reads them.
  constexpr int32_t kSize = 24;
  MakeSurf(kDst, kSize, kSize);
  OracleImage want{kSize, kSize, std::vector<uint32_t>(kSize * kSize)};
  std::mt19937 rng(3);
  // These pixels are both the picture and the page, so the surface and the oracle must start from
  // the same copy.
  for (uint32_t& v : want.px) v = rng();
  std::memcpy(Graphics.SurfTable[kDst]->store, want.px.data(), want.px.size() * 4);
  const GfxRect d{2, 1, 22, 21}, s{0, 0, 20, 20}, bounds{0, 0, kSize, kSize};
  int32_t params[kExtDrawParamCount - 1] = {4000, 10, 10};
  ChrRecord look = NewChrRecord();
  look.blendMode = 1;
  look.alpha = 128;
  // Points at a local, so it is cleared after the draw, before look goes out of scope.
  Graphics.CurrentDrawChr = &look;
  const int32_t zero[4] = {};
  ASSERT_EQ(BlitTable[kBlitSlotExtended + 3](kDst, &d, nullptr, zero, kDst, &s, &bounds, zero, 0, 0, 0, params, zero,
                                             0, kNoColourKey),
            1);
  Graphics.CurrentDrawChr = nullptr;
  // Has to repeat the look's alpha 128 and blend 1, as the oracle does not read the ChrRecord.
  const StageInput stage{128, 255, 1, 0x10003, {0, 0, 0, 0}, kNoColourKey};
  // The same image is passed as destination and source, so the oracle works in place like the
  // blit.
  OracleRotated(want, want, {2, 1, 22, 21}, {0, 0, 20, 20}, {0, 0, kSize, kSize}, FixedCos(4000), FixedSin(4000), 10,
                10, stage);
  EXPECT_EQ(Pixels(kDst), want.px);
}

TEST_F(Rotation, RandomTurnsMatchTheOracle) {
  std::mt19937 rng(11);
  // Both ends are included. All values come from one seeded generator, so adding or moving a draw
  // changes every later case.
  auto in = [&](int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(lo, hi)(rng));
  };
  constexpr int32_t kW = 40, kH = 32, kSw = 13, kSh = 9;
  MakeSurf(kSrc, kSw, kSh);
  MakeSurf(kDst, kW, kH);
  int drawn = 0;
  for (int round = 0; round < 700; ++round) {
    OracleImage src{kSw, kSh, std::vector<uint32_t>(kSw * kSh)};
    // Every third round has an opaque source; the others have random alpha.
    for (uint32_t& v : src.px) v = round % 3 == 0 ? (rng() | 0xFF000000u) : rng();
    std::memcpy(Graphics.SurfTable[kSrc]->store, src.px.data(), src.px.size() * 4);
    const int32_t sl = in(-3, 6), st = in(-3, 5);
    const bool empty = round % 13 == 0;
    // Starts at -3 and sizes up to 12 x 9 let the rectangle leave the 13 x 9 surface on any side;
    // every 13th round has no width or height.
    const GfxRect s{sl, st, sl + (empty ? in(-2, 0) : in(1, 12)), st + (empty ? in(-2, 0) : in(1, 9))};
    const bool far = round % 20 == 0;
    const int32_t dl = far ? in(-900, 30) : in(-8, 28), dt = far ? in(-900, 30) : in(-8, 22);
    // Every 20th round is up to 1000 a side and may start far off the page; of the others, every
    // 11th may have a side of zero or less.
    const GfxRect d{dl, dt, dl + (far ? in(1, 1000) : in(round % 11 == 0 ? -3 : 1, 24)),
                     dt + (far ? in(1, 1000) : in(round % 11 == 0 ? -3 : 1, 24))};
    const GfxRect clip{in(-5, 15), in(-5, 15), in(15, 45), in(15, 40)};
    // Every fourth round takes an exact multiple of a quarter turn, from 0 to 65536; the rest go
    // past a full turn both ways.
    int32_t params[kExtDrawParamCount - 1] = {round % 4 == 0 ? in(0, 4) * 16384 : in(-70000, 70000),
                                              in(0, s.right - s.left), in(0, s.bottom - s.top)};
    const RandomLook look = MakeRandomLook(rng, round, src.px);

    OracleImage want{kW, kH, std::vector<uint32_t>(kW * kH)};
    for (uint32_t& v : want.px) v = rng();
    // Kept before the oracle writes to want: it is the page the draws start from and what shows
    // whether the round changed anything.
    const std::vector<uint32_t> start = want.px;
    const GfxRect bounds{0, 0, kSw, kSh};
    OracleRotated(want, src, {d.left, d.top, d.right, d.bottom}, {s.left, s.top, s.right, s.bottom},
                  {clip.left, clip.top, clip.right, clip.bottom}, FixedCos(params[0]), FixedSin(params[0]), params[1],
                  params[2], look.stage);
    drawn += want.px != start;
    const int32_t zero[4] = {};
    // The look reaches the oracle as look.stage and the kernels as look.chr, look.offsets and
    // look.key, which must describe the same settings.
    ASSERT_TRUE(DrawsOnBothPaths(kDst, start, want.px, look.chr, [&] {
      return BlitTable[kBlitSlotExtended + 3](kDst, &d, &clip, zero, kSrc, &s, &bounds, zero, 0, 0, 0, params,
                                              look.offsets, 0, look.key);
    }, "round " + std::to_string(round)));
  }
  // Guards against settings that mostly miss the page, where an unchanged picture would match
  // trivially: over 250 of the 700 rounds must change a pixel.
  EXPECT_GT(drawn, 250);
}

}  // namespace
