// The geometry modes end to end: a game whose script turns a picture, draws
// a thick line, a polyline from a line-table file, copies from a table
// filled by LTblSet and a picture through a warp grid made by PDiv16Auto,
// run by gkrun --shot, the shot's pixels checked against values worked by
// hand.
#include <string>
#include <vector>

#include "graphics/shot_fixture.h"

namespace {

// Runs one script that sets up five Chrs, one for each mode under test, and checks single pixels
// of the resulting shot. The script and the point file are written first, then the shot is taken,
// and the pixels and printed registers are compared. The areas drawn lie apart on a page filled
// with 0xFF404040, which is kPage, so a pixel expected to be kPage shows that a mode stopped where
// it should.
constexpr Rgb kPage = {64, 64, 64};

// The table for Chr 4 is filled by three rows of 8 registers, from 200, 208 and 216, but read as
// rows of 11 words. The second copy therefore starts at register 200 + 11 = 211, and its x and y
// stand in 212 and 213. The words are float bits: 0x43C80000 is 400, 0x43D20000 is 420, 0x41A00000
// is 20 and 0x3F800000 is 1.
const char kScene[] = R"(:start
SFillR 1001, 0, 0, -1, -1, 0xFF404040
// A 2 x 2 picture turned a quarter about its corner, at (100, 100).
SMake 11, 2, 2
SFillR 11, 0, 0, 1, 1, 0xFF100000
SFillR 11, 1, 0, 1, 1, 0xFF200000
SFillR 11, 0, 1, 1, 1, 0xFF300000
SFillR 11, 1, 1, 1, 1, 0xFF400000
CMake 1, 11, 0, 0, 2, 2, 100, 100
CExtDraw 1, 3
CExtPrm 1, 1, 16384
// A red line 2 wide from (200, 10) to (210, 10).
CMake 2, 11, 0, 0, 1, 1, 0, 0
CExtDraw 2, 6
CExtPrm 2, 1, 0xFFFF0000
CExtPrm 2, 2, 200
CExtPrm 2, 3, 10
CExtPrm 2, 4, 210
CExtPrm 2, 5, 10
CExtPrm 2, 6, 2
// A green polyline through the three points of the file "pts", at (300, 20).
LTblLoad 2, "pts", 302
CMake 3, 11, 0, 0, 1, 1, 300, 20
CExtDraw 3, 7
CExtPrm 3, 1, 2
CExtPrm 3, 3, 3
CExtPrm 3, 5, 0xFF00FF00
CExtPrm 3, 6, 2
// Two copies of a blue 4 x 4 picture from instance rows of 11 words set
// into a line table: at (400, 20) and (420, 20), scales 1.
SMake 12, 4, 4
SFillR 12, 0, 0, -1, -1, 0xFF0000FF
LTblAlloc 3, 3
@201 = 0x43C80000
@202 = 0x41A00000
@205 = 0x3F800000
@206 = 0x3F800000
@212 = 0x43D20000
@213 = 0x41A00000
@216 = 0x3F800000
@217 = 0x3F800000
LTblSet 3, 0, 200
LTblSet 3, 1, 208
LTblSet 3, 2, 216
CMake 4, 12, 0, 0, 4, 4, 0, 0
CExtDraw 4, 15
CExtPrm 4, 1, 3
CExtPrm 4, 3, 2
// A white stripe at x 10 of a 32 x 16 picture, through a grid of points
// all at (8, 0) (a wave of length 8 along x), at (500, 40).
SMake 13, 32, 16
SFillR 13, 0, 0, -1, -1, 0xFF000000
SFillR 13, 10, 0, 1, 16, 0xFFFFFFFF
PDiv16Alloc 4, 3, 2
PDiv16Auto 4, 0, 0, 0, 0, 8
PDiv16Get 4, 2, 1, 300, 301
CMake 5, 13, 0, 0, 32, 16, 500, 40
CExtDraw 5, 21
CExtPrm 5, 1, 4
CExtPrm 5, 4, 2
CExtPrm 5, 5, 1
CShow 1, 1
CShow 2, 1
CShow 3, 1
CShow 4, 1
CShow 5, 1
:idle
Wait 1000
Jump "idle"
)";

// Six words a point (flags, x and y as float bits, three words unread),
// eight a row: (0, 0), (10, 0), (10, 10).
const char kPoints[] =
    "// three points\n"
    "0 0 0 0 0 0 0 0x41200000\n"
    "0 0 0 0 0 0x41200000 0x41200000 0\n"
    "0 0 0 0 0 0 0 0\n";

class GeometryShotTest : public ShotTest {};

TEST_F(GeometryShotTest, TheModesDrawWhatTheirTablesSay) {
  Script(kScene);
  // The - 1 leaves out the string's closing zero byte, so the file holds text alone. Its points
  // flow across the line ends: the second starts at the seventh word of the first row.
  WriteFile(dir_ + "/game/Dat/pts", std::vector<uint8_t>(kPoints, kPoints + sizeof kPoints - 1));
  std::vector<uint32_t> px;
  ASSERT_TRUE(Shot(3, &px, "300-302"));
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};
  // A quarter turn sends picture pixel (x, y) to (99 - y, 100 + x), so (0, 1) lands on (98, 100).
  // In the warp each sample lies 8 to the right: the stripe from column 10 shows at 500 + 10 - 8 =
  // 502, while 525 would need column 33 of a picture 32 wide and keeps the page.
  const struct {
    const char* what;
    int x, y;
    Rgb want;
  } cases[] = {
      {"turned: (0, 1) left of the corner", 98, 100, {0x30, 0, 0}},
      {"turned: (0, 0)", 99, 100, {0x10, 0, 0}},
      {"turned: (1, 1)", 98, 101, {0x40, 0, 0}},
      {"turned: (1, 0)", 99, 101, {0x20, 0, 0}},
      {"turned: nothing right of the corner", 100, 100, kPage},
      {"line: its first pixel", 200, 10, red},
      {"line: its second line", 209, 11, red},
      {"line: ends before its end point", 210, 10, kPage},
      {"line: nothing above", 205, 9, kPage},
      {"polyline: first segment", 305, 21, green},
      {"polyline: below it", 305, 22, kPage},
      {"polyline: second segment", 309, 25, green},
      {"polyline: second segment's other column", 310, 25, green},
      {"polyline: right of it", 311, 25, kPage},
      {"instances: first copy", 400, 20, blue},
      {"instances: its far corner", 403, 23, blue},
      {"instances: between the copies", 404, 20, kPage},
      {"instances: second copy", 420, 20, blue},
      {"grid warp: 8 to the left", 500, 45, black},
      {"grid warp: the stripe moved to 502", 502, 45, white},
      {"grid warp: its old place", 510, 45, black},
      {"grid warp: the last 8 columns sample past the picture", 525, 45, kPage},
  };
  for (const auto& c : cases) EXPECT_EQ(At(px, c.x, c.y), c.want) << c.what;
  // Registers 300 and 301 hold the grid point read back by PDiv16Get, (8, 0); 302 was given to
  // LTblLoad and holds 3, the number of rows in the file.
  EXPECT_TRUE(Printed("reg 300 = 8")) << out_;
  EXPECT_TRUE(Printed("reg 301 = 0")) << out_;
  EXPECT_TRUE(Printed("reg 302 = 3")) << out_;
}

}  // namespace
