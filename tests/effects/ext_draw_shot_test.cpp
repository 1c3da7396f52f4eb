// The extended modes end to end: a game whose script sets modes and
// parameters with CExtDraw and CExtPrm, run by gkrun --shot, the shot's
// pixels checked against values worked by hand.
#include <string>
#include <vector>

#include "graphics/shot_fixture.h"

namespace {

// Glyph cell g of the digit strip is red 10 + 20 g.
Rgb Glyph(int g) { return {10 + 20 * g, 0, 0}; }
constexpr Rgb kPage = {64, 64, 64};

const char kScene[] = R"(:start
SFillR 1001, 0, 0, -1, -1, 0xFF404040
SMake 11, 4, 1
SFillR 11, 0, 0, -1, -1, 0xFFFFFFFF
SMake 12, 4, 1
SFillR 12, 0, 0, 1, 1, 0xFF000000
SFillR 12, 1, 0, 1, 1, 0xFF000055
SFillR 12, 2, 0, 1, 1, 0xFF0000AA
SFillR 12, 3, 0, 1, 1, 0xFF0000FF
SMake 13, 24, 1
@50 = 0
:strip
SFillR 13, @50 * 2, 0, 2, 1, 0xFF0A0000 + @50 * 0x140000
@50 = @50 + 1
If @50 < 12, "strip"
SMake 14, 4, 4
SFillR 14, 0, 0, -1, -1, 0xFF00FF00
SFillR 14, 0, 0, 1, -1, 0xFFFF0000
SMake 15, 8, 1
SFillR 15, 0, 0, -1, -1, 0xFF000000
SFillR 15, 3, 0, 1, 1, 0xFFFFFFFF
CMake 1, 44, 0, 0, 4, 4, 10, 10
CExtDraw 1, 0
CExtPrm 1, 1, 0x80FF0000
CMake 2, 11, 0, 0, 4, 1, 20, 10
CExtDraw 2, 2
CExtPrm 2, 0, 12
CExtPrm 2, 1, 1
CMake 3, 13, 0, 0, 2, 1, 60, 10
CExtDraw 3, 29
CExtPrm 3, 1, 3
CExtPrm 3, 5, -1
CExtPrm 3, 6, 2
CExtPrm 3, 7, -42
CExtPrm 3, 8, -1
CExtPrm 3, 9, -1
CExtPrm 3, 10, -1
CExtPrm 3, 11, -1
CMake 4, 14, 0, 0, 4, 4, 80, 20
CExtDraw 4, 1
CExtPrm 4, 1, 1
CExtPrm 4, 3, 16384
CMake 5, 15, 0, 0, 8, 1, 100, 10
CExtDraw 5, 23
CExtPrm 5, 2, 2000
CMake 6, 11, 0, 0, 4, 1, 120, 10
CExtDraw 6, 34
CExtPrm 6, 0, 12
CExtPrm 6, 1, 1
CExtPrm 6, 6, 128
CExtPrm 6, 7, 256
CExtPrm 6, 1, 300, 255
CExtPrm 6, 7, 301, 255
CShow 1, 1
CShow 2, 1
CShow 3, 1
CShow 4, 1
CShow 5, 1
CShow 6, 1
:idle
Wait 1000
Jump "idle"
)";

class ExtDrawShotTest : public ShotTest {};

TEST_F(ExtDrawShotTest, ModesSetByScriptCommandsDrawTheirPixels) {
  Script(kScene);
  std::vector<uint32_t> px;
  ASSERT_TRUE(Shot(3, &px, "300-301"));
  struct Expect {
    const char* what;
    int x, y;
    Rgb want;
  };
  // The blur's trail: a = 255 x 48 at the pixel, then x 2000 >> 11 a step.
  int64_t a = 255 * 48;
  int trail[3];
  for (int& t : trail) {
    t = static_cast<int>(a >> 11);
    a = (2000 * a) >> 11;
  }
  const Expect cases[] = {
      // Fill 0x80FF0000 over 64: c = 128, weights 64 and 64.
      {"fill without a source picture", 10, 10, {159, 32, 32}},
      {"fill's last pixel", 13, 13, {159, 32, 32}},
      {"fill's area ends", 14, 10, kPage},
      // Mask from the blue of surface 12: k 0, 85, 170, 255; c = k - 1.
      {"mask k 0", 20, 10, kPage},
      {"mask k 85", 21, 10, {126, 126, 126}},
      {"mask k 255 covers 254", 23, 10, {253, 253, 253}},
      // -42 in three glyphs, right-aligned at 60: minus, 4, 2.
      {"number: minus", 56, 10, Glyph(10)},
      {"number: 4", 58, 10, Glyph(4)},
      {"number: 2 at the Chr's place", 60, 10, Glyph(2)},
      {"number: nothing further left", 54, 10, kPage},
      // The wave: rows 0, 1, 0, -1 pixels to the right; column 0 is red.
      {"wave row 0", 80, 20, {255, 0, 0}},
      {"wave row 1 moved right", 81, 21, {255, 0, 0}},
      {"wave row 1 left edge", 80, 21, kPage},
      {"wave row 3 moved left", 79, 23, {255, 0, 0}},
      // The blur streak to the right of the bright pixel, none to its left.
      {"blur: left of the pixel", 102, 10, {0, 0, 0}},
      {"blur: the pixel", 103, 10, {trail[0], trail[0], trail[0]}},
      {"blur: trail", 105, 10, {trail[2], trail[2], trail[2]}},
      // The threshold: drawn where k < 128.
      {"threshold k 85 drawn", 121, 10, {255, 255, 255}},
      {"threshold k 170 left", 122, 10, kPage},
  };
  for (const Expect& e : cases) EXPECT_EQ(At(px, e.x, e.y), e.want) << e.what;
  // Parameters read back by CExtPrm with op 255.
  EXPECT_TRUE(Printed("reg 300 = 1")) << out_;
  EXPECT_TRUE(Printed("reg 301 = 256")) << out_;
}

}  // namespace
