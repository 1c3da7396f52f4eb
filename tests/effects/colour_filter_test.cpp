// The colour filter: the curves, the two modes with their strength blend,
// the presets, clamped values, the size both surfaces have, and the build
// log step of a saved surface filtered in place, rebuilt from its bytes.
#include <gtest/gtest.h>

#include <vector>

#include "effects/effects_commands.h"
#include "effects/filters.h"
#include "effects_fixture.h"
#include "progress/progress_commands.h"
#include "progress/surf_build_log.h"
#include "support/operands.h"

namespace {

class ColourFilter : public EffectsTest {
 protected:
  // One pixel filtered by ColFilter into itself.
  static uint32_t Filtered(uint32_t pixel, const std::vector<int32_t>& operands) {
    MakeSurf(3, 1, 1, pixel);
    Operands o;
    o.Ints({3, 3});
    for (int32_t v : operands) o.Int(v);
    o.Run(RunColFilter);
    return Px(3, 0, 0);
  }
};

TEST_F(ColourFilter, Curves) {
  struct Case {
    int32_t curve[4];
    int32_t in, out;
  };
  const Case cases[] = {
      {{255, 0, 255, 255}, 200, 200}, {{128, 0, 105, 255}, 64, 52},  {{128, 0, 105, 255}, 200, 190},
      {{128, 0, 105, 255}, 128, 105}, {{128, 0, 105, 255}, 255, 255}, {{128, 30, 105, 255}, 0, 30},
      {{100, 200, 50, 250}, 50, 125}, {{100, 200, 50, 250}, 177, 149},  // falling, then rising
  };
  for (const Case& c : cases) EXPECT_EQ(ColorCurve(c.curve, c.in), c.out) << c.curve[0] << " at " << c.in;
  // Pivot 0 takes the upper part alone: the identity, whatever low is.
  const int32_t pivot0[4] = {0, 77, 0, 255};
  for (int v = 0; v < 256; ++v) ASSERT_EQ(ColorCurve(pivot0, v), v);
}

TEST_F(ColourFilter, ModesPresetsAndStrength) {
  const uint32_t grey128 = 0x11808080u;
  struct Case {
    const char* what;
    uint32_t pixel;
    std::vector<int32_t> operands;  // strength, mode, curves
    uint32_t expected;
  };
  const Case cases[] = {
      {"sepia at grey 128", grey128, {255, 17}, 0x1180695Au},  // red 128, green 105, blue 90
      {"monochrome", 0x11FF0000u, {255, 1, 9, 9, 9}, 0x11555555u},  // the given curves are ignored
      {"mode 0: blue c0, green c1, red c2", 0x22C8C8C8u,
       {255, 0, 128, 0, 105, 255, 255, 0, 255, 255, 0, 9, 0, 0}, 0x2200C8BEu},
      {"mode 1 from grey: red c0, blue c2", 0x33FF0000u,
       {255, 33, 255, 0, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255}, 0x330055FFu},
      {"strength 0 in mode 0 copies", 0x44102030u, {0, 0, 128, 255, 255, 255}, 0x44102030u},
      {"strength 0 in mode 1 writes the grey", 0x44FF0000u, {0, 17}, 0x44555555u},
      {"strength 128", 0x550000C8u, {128, 0, 128, 0, 105, 255}, 0x550000C2u},  // (128 x 190 + 127 x 200) / 255
      {"mode 33 is mode 1 with its own curves", grey128, {255, 33}, 0x11000000u},
      {"other modes change nothing", 0x66123456u, {255, 2, 0, 0, 0, 0}, 0x66123456u},
      {"curve values left out are 0", 0x77808080u, {255, 0, 0, 255}, 0x77000000u},
      {"values outside a byte are clamped", 0x88C8C8C8u, {300, 0, 128, -20, 400, 999, 255, 0, 300, 300}, 0x8800C8FFu},
  };
  for (const Case& c : cases) EXPECT_EQ(Filtered(c.pixel, c.operands), c.expected) << c.what;
}

TEST_F(ColourFilter, OverTheSizeBothHaveIntoAnotherSurfaceWithoutAStep) {
  MakeSurf(4, 3, 2, 0xFF808080u);
  MakeSurf(5, 2, 1, 0x10000000u);
  Operands().Ints({4}).Run(RunISurfSet);
  Operands().Ints({5}).Run(RunISurfSet);
  Operands().Ints({5, 4, 255, 17}).Run(RunColFilter);
  EXPECT_EQ(Px(5, 0, 0), 0x1080695Au);  // the destination keeps its fourth byte
  EXPECT_EQ(Px(5, 1, 0), 0x1080695Au);
  EXPECT_EQ(Px(4, 0, 0), 0xFF808080u);
  EXPECT_EQ(GetSurfBuildCount(FindSavedSurfacePlace(5)), 0);
  EXPECT_EQ(GetSurfBuildCount(FindSavedSurfacePlace(4)), 0);
  EXPECT_EQ(ApplyColorFilter(5, 6, ColFilterSettings(255, 17, nullptr)), 0);
  EXPECT_EQ(ApplyColorFilter(6, 5, ColFilterSettings(255, 17, nullptr)), 0);
}

TEST_F(ColourFilter, InPlaceOnASavedSurfaceRecordsAStepThatRebuildsIt) {
  MakeSurf(8, 16, 16);
  MakeSurf(9, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t v = 0xC0000000u | static_cast<uint32_t>((x * 16) << 16 | (y * 16) << 8 | (x * y));
      SetPx(8, x, y, v);
      SetPx(9, x, y, v);
    }
  Operands().Ints({8}).Run(RunISurfSet);
  const int place = FindSavedSurfacePlace(8);
  // Strength and curve values as the log keeps them: bytes, -3 clamped to 0, 260 to 255.
  Operands().Ints({8, 8, 200, 0, 100, 20, 150, 250, 60, -3, 70, 260, 128, 10, 100, 200}).Run(RunColFilter);
  ASSERT_EQ(GetSurfBuildCount(place), 1);
  const SurfBuildLogRecord& log = GetSurfBuildLog();
  EXPECT_EQ(log.key[place][0], -1);
  const SurfBuildStep& step = log.step[place][0];
  EXPECT_EQ(step.w[0], 0);
  EXPECT_EQ(step.w[1], 0);
  EXPECT_EQ(step.w[2], 200);
  EXPECT_EQ(static_cast<uint32_t>(step.w[3]), 0xFA961464u);
  EXPECT_EQ(static_cast<uint32_t>(step.w[4]), 0xFF46003Cu);
  EXPECT_EQ(static_cast<uint32_t>(step.w[5]), 0xC8640A80u);

  // The unpacked step filters a copy of the picture to the same bytes.
  ASSERT_EQ(ApplyColorFilter(9, 9, UnpackColorFilterStep(step)), 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Px(9, x, y), Px(8, x, y)) << x << "," << y;

  // Sepia from grey is recorded with mode 1 in the second byte.
  Operands().Ints({8, 8, 255, 17}).Run(RunColFilter);
  EXPECT_EQ(log.step[place][1].w[2], 255 + 256);
  EXPECT_EQ(UnpackColorFilterStep(log.step[place][1]).mode, 1);
  Operands().Ints({8, 8, 10, 1}).Run(RunColFilter);
  Operands().Ints({8, 8, 10, 1}).Run(RunColFilter);
  EXPECT_EQ(GetSurfBuildCount(place), 4);
  EXPECT_FALSE(Logged("not recorded"));
  Operands().Ints({8, 8, 10, 1}).Run(RunColFilter);  // a fifth cannot be kept
  EXPECT_EQ(GetSurfBuildCount(place), 4);
  EXPECT_TRUE(Logged("not recorded"));
}

TEST_F(ColourFilter, NothingRecordedWhileTheDisplayRebuilds) {
  MakeSurf(8, 2, 2, 0xFF808080u);
  Operands().Ints({8}).Run(RunISurfSet);
  Graphics.DeviceRebuilding = 1;
  Operands().Ints({8, 8, 255, 17}).Run(RunColFilter);
  Graphics.DeviceRebuilding = 0;
  EXPECT_EQ(Px(8, 1, 1), 0xFF80695Au);
  EXPECT_EQ(GetSurfBuildCount(FindSavedSurfacePlace(8)), 0);
}

}  // namespace
