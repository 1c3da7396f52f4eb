// Hit-map buttons: the button under the mouse through its hit map, the
// enabled, disabled and state registers with the per-state masks, the cells
// they give, and one pixel read per run of buttons on one map.
#include "menus/hit_map_buttons.h"
#include "menus/menu_commands.h"
#include "menus_fixture.h"
#include "support/operands.h"

namespace {

constexpr int32_t kButtonPicture = 70, kMapPicture = 71, kMapChr = 40;

// Buttons 0 to 2 (Chrs 30 to 32) on one hit map (Chr 40 at (0, 0), 8 x 8)
// with the mouse at (3, 3); cell i of the buttons' picture has source x = i.
class HitMap : public MenusTest {
 protected:
  void SetUp() override {
    MenusTest::SetUp();
    MakeSurf(kButtonPicture, 16, 8, 0xFF00FF00u);
    CellRect cells[16] = {};
    for (int i = 0; i < 16; ++i) cells[i] = CellRect{i, 0, 1, 1, 0, 0};
    ASSERT_EQ(DXGLsetCellTable(kButtonPicture, cells, 16, 1), 1);
    MakeSurf(kMapPicture, 8, 8, 0);
    PlaceChr(kMapChr, kMapPicture, 0, 0, 8, 8, 0);
    for (int i = 0; i < 3; ++i) {
      PlaceChr(30 + i, kButtonPicture, 100, 100, 1, 1, 1);
      Operands().Ints({i, 30 + i, 0, kMapChr}).Run(RunMWBTSet);
    }
    Mouse(3, 3);
  }
  static void MapPixel(uint32_t v) { SetPx(kMapPicture, 3, 3, v); }
  static void Update(int32_t count, uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3, int32_t flags = 0) {
    Operands()
        .Ints({count, static_cast<int32_t>(m0), static_cast<int32_t>(m1), static_cast<int32_t>(m2),
               static_cast<int32_t>(m3), flags})
        .Run(RunMWBTUpdate);
  }
  static int32_t Cell(int32_t chr) { return ChrAt(chr)->sourceX; }
};

TEST_F(HitMap, TheButtonUnderTheMouseInItsStates) {
  struct Case {
    const char* name;
    uint32_t pixel;
    int32_t r96, r97, r98;
    uint32_t mask3;
    int32_t hover, cell;
  } cases[] = {
      {"pixel 0x0C is button 2, enabled, hovered in state 1", 0x0C, 0, 0, 0, 0xFFFFFFFF, 4, 3},
      {"disabled", 0x0C, 0x4, 0, 0, 0xFFFFFFFF, 0, 2},
      {"state 2", 0x0C, 0, 0x4, 0, 0xFFFFFFFF, 4, 5},
      {"state 3 with a mask that allows it", 0x0C, 0, 0x4, 0x4, 0xFFFFFFFF, 4, 7},
      {"state 3 with a mask that lacks it", 0x0C, 0, 0, 0x4, 0xFFFFFFFB, 0, 6},
      {"bits 0, 1 and 8 up are not the number", 0xFFFFFF0Fu, 0, 0, 0, 0xFFFFFFFF, 4, 3},
      {"no button under the mouse", 0, 0, 0, 0, 0xFFFFFFFF, 0, 2},
      {"number 40 is no button", 40 << 2, 0, 0, 0, 0xFFFFFFFF, 0, 2},
  };
  for (const Case& c : cases) {
    MapPixel(c.pixel);
    RegisterFile[kHitMapEnabledRegister] = 0x4;
    RegisterFile[kHitMapDisabledRegister] = c.r96;
    RegisterFile[kHitMapState2Register] = c.r97;
    RegisterFile[kHitMapState3Register] = c.r98;
    RegisterFile[kHitMapHoverRegister] = 0x55;
    Update(3, 0, 0x4, 0xFFFFFFFF, c.mask3);
    EXPECT_EQ(RegisterFile[kHitMapPreviousHoverRegister], 0x55) << c.name;
    EXPECT_EQ(RegisterFile[kHitMapHoverRegister], c.hover) << c.name;
    EXPECT_EQ(Cell(32), c.cell) << c.name;
    EXPECT_EQ(Cell(30), 0) << c.name;  // buttons 0 and 1: state 0, not hovered
  }
}

TEST_F(HitMap, AButtonCanOnlyBeHoveredWhereItsMaskAllowsIt) {
  MapPixel(0x0C);
  RegisterFile[kHitMapEnabledRegister] = 0x4;
  Update(3, 0, 0, 0, 0);  // mask 1 lacks button 2
  EXPECT_EQ(RegisterFile[kHitMapHoverRegister], 0);
  EXPECT_EQ(Cell(32), 2);
  // A button without its sprite is passed over; the others still get cells.
  FreeChr(31);
  ChrAt(32)->changed = 0;
  Update(3, 0, 0x4, 0, 0);
  EXPECT_EQ(RegisterFile[kHitMapHoverRegister], 4);
  EXPECT_EQ(Cell(32), 3);
  EXPECT_EQ(ChrAt(32)->changed, 1);
  // The same cell again leaves the changed flag as it was.
  ChrAt(32)->changed = 0;
  Update(3, 0, 0x4, 0, 0);
  EXPECT_EQ(ChrAt(32)->changed, 0);
}

uint32_t g_reads = 0;
uint32_t g_hitOn = 0;  // the map Chr whose read names button 1
uint32_t CountingRead(int64_t chr) {
  ++g_reads;
  return static_cast<uint32_t>(chr) == g_hitOn ? 0x08u : 0u;
}

TEST_F(HitMap, OneReadPerRunOfButtonsOnOneMap) {
  const int32_t maps[6] = {40, 40, 41, 41, 40, 40};
  for (int i = 0; i < 6; ++i) Operands().Ints({i, 30, 0, maps[i]}).Run(RunMWBTSet);
  const HitMapPixelReader old = SetHitMapPixelReader(CountingRead);
  struct Case {
    uint32_t hitOn;
    uint32_t reads;
  } cases[] = {{0, 3}, {40, 1}, {41, 2}};
  for (const Case& c : cases) {
    g_reads = 0;
    g_hitOn = c.hitOn;
    Update(6, 0, 0, 0, 0);
    EXPECT_EQ(g_reads, c.reads) << c.hitOn;
  }
  // At most 32 buttons, whatever the count; buttons past 31 are not set.
  g_reads = 0;
  g_hitOn = 0;
  for (int i = 6; i < 32; ++i) Operands().Ints({i, 30, 0, 100 + i}).Run(RunMWBTSet);
  Update(1000, 0, 0, 0, 0);
  EXPECT_EQ(g_reads, 3u + 26u);
  Operands().Ints({32, 30, 0, 40}).Run(RunMWBTSet);
  Operands().Ints({-1, 30, 0, 40}).Run(RunMWBTSet);
  EXPECT_TRUE(Logged("MWBTSet: button 32 is not 0 to 31"));
  SetHitMapPixelReader(old);
}

TEST(HitMapNumbers, BitsTwoToSevenNameTheButton) {
  EXPECT_EQ(HitMapButtonNumber(0x00), 0);
  EXPECT_EQ(HitMapButtonNumber(0x04), 1);
  EXPECT_EQ(HitMapButtonNumber(0x80), 32);
  EXPECT_EQ(HitMapButtonNumber(0x84), 0);  // 33 to 63 name no button
  EXPECT_EQ(HitMapButtonNumber(0xFC), 0);
  EXPECT_EQ(HitMapButtonNumber(0xFFFFFF07u), 1);
}

}  // namespace
