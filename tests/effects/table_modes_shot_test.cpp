// The table modes end to end: a game whose script fills a palette, a raster
// table and a parameter map by their commands and draws sprites through
// modes 18, 19, 20 and 22, run by gkrun --shot; the shot's pixels and the
// registers it prints checked against values worked by hand.
#include "graphics/shot_fixture.h"

namespace {

const char kScene[] = R"(:start
SFillR 1001, 0, 0, -1, -1, 0xFF404040
SMake 11, 4, 1
SFillR 11, 0, 0, 1, 1, 0xFF000000
SFillR 11, 1, 0, 1, 1, 0xFF000001
SFillR 11, 2, 0, 1, 1, 0xFF000002
SFillR 11, 3, 0, 1, 1, 0xFF000003
PalAlloc 0, 4
PalSet 0, 0, 0xFFFF0000, 0, 0
PalSet 0, 1, 0xFF00FF00, 0, 0
PalSet 0, 2, 0xFF0000FF, 0, 0
PalSet 0, 3, 0xFFFFFFFF, 0, 0
PalSetGroup 0, 3, 0, 1, 0xFF, 1, 255
CMake 1, 11, 0, 0, 4, 1, 10, 10
CExtDraw 1, 19
CExtPrm 1, 2, 4
CExtPrm 1, 3, 255
SMake 12, 4, 4
SFillR 12, 0, 0, 4, 1, 0xFFFF0000
SFillR 12, 0, 1, 4, 1, 0xFF00FF00
SFillR 12, 0, 2, 4, 1, 0xFF0000FF
SFillR 12, 0, 3, 4, 1, 0xFFFFFFFF
RstExAlloc 1, 4
@310 = 3
@311 = 0
@312 = 0
@313 = 0
@314 = 2
@315 = 1
RstExSet 1, 1, 310, 311, 312
RstExSet 1, 2, 313, 311, 315
RstExSet 1, 3, 313, 314, 312
RstExAuto 1, 50, 0, 2, 32768
RstExGet 1, 1, 300, 301, 302
RstExGet 1, 2, -1, -1, 303
CMake 2, 12, 0, 0, 4, 4, 30, 10
CExtDraw 2, 22
CExtPrm 2, 1, 1
PrmMapCtrl 0, 2, 1, 0, 2, 1
SMake 13, 4, 1
SFillR 13, 0, 0, -1, -1, 0xFFFF0040
SMake 14, 4, 1
SFillR 14, 0, 0, -1, -1, 0xFFFFFFFF
CMake 3, 14, 0, 0, 4, 1, 50, 10
CExtDraw 3, 18
CExtPrm 3, 0, 13
CExtPrm 3, 1, 2
CExtPrm 3, 2, 2
CExtPrm 3, 4, 1
SMake 15, 4, 4
SFillR 15, 0, 0, -1, -1, 0xFFFF0000
CMake 4, 15, 0, 0, 4, 4, 70, 20
CExtDraw 4, 20
CExtPrm 4, 0, 15
CExtPrm 4, 3, 4
CExtPrm 4, 4, 4
CExtPrm 4, 9, 1
CExtPrm 4, 10, 1
CExtPrm 4, 11, 1
CExtPrm 4, 12, 1
CShow 1, 1
CShow 2, 1
CShow 3, 1
CShow 4, 1
:idle
Wait 1000
Jump "idle"
)";

class TableModesShot : public ShotTest {};

TEST_F(TableModesShot, PaletteRasterDisplacementAndMosaic) {
  Script(kScene);
  std::vector<uint32_t> px;
  ASSERT_TRUE(Shot(3, &px, "300-303"));
  const Rgb page{64, 64, 64}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  struct Expect {
    const char* what;
    int x, y;
    Rgb want;
  };
  const Expect cases[] = {
      // Blues 0 to 3 through the palette; entry 1 blended into blue by the group.
      {"palette entry 0", 10, 10, red},
      {"entry 1, changed by PalSetGroup", 11, 10, blue},
      {"entry 2", 12, 10, blue},
      {"entry 3", 13, 10, white},
      // Raster rows: 1 shifted by 3 x 32768 / 65536 = 1, 2 tagged out, 3 two rows up.
      {"raster line 0", 30, 10, red},
      {"line 1 moved right", 30, 11, page},
      {"line 1's last pixel", 34, 11, green},
      {"line 2 not drawn", 31, 12, page},
      {"line 3 shows row 1", 30, 13, green},
      // Entry 5 of the map (i 1, k 1): weight 226, one pixel right; c 225
      // gives 225 + 7 over the page.
      {"displaced from nowhere", 50, 10, page},
      {"displaced", 51, 10, {232, 232, 232}},
      {"the last displaced", 54, 10, {232, 232, 232}},
      // One mosaic cell at the centre (70, 20), 4 x 4 from (68, 18).
      {"cell's corner", 68, 18, red},
      {"cell's far corner", 71, 21, red},
      {"right of the cell", 72, 18, page},
      {"below the cell", 70, 22, page},
  };
  for (const Expect& e : cases) EXPECT_EQ(At(px, e.x, e.y), e.want) << e.what;
  for (const char* line : {"reg 300 = 1", "reg 301 = 0", "reg 302 = 0", "reg 303 = 1"})
    EXPECT_TRUE(Printed(line)) << line << "\n" << out_;
}

}  // namespace
