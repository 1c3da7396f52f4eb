// Frames composed by scripts, through gkrun --shot: tiny PNG and BMP
// pictures in a game folder, the surface, Chr and display commands, and the
// shot's pixels checked against values worked by hand from the pixel rule
// (coverage, 7-bit weights, tone weights and offsets) and the placement of
// scaled and mirrored Chrs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shot_fixture.h"

namespace {

constexpr Rgb kBackground = {64, 64, 64};
constexpr Rgb kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255}, kYellow = {255, 255, 0};

// The colour of part i of the box sheets.
Rgb PartColour(int i) { return Rgb{16 * i + 8, 250 - 10 * i, 3 * i + 1}; }

std::vector<uint8_t> RgbaPng(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
  PngPicture pngPic;
  pngPic.width = w;
  pngPic.height = h;
  pngPic.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  pngPic.rows = rgba;
  return MakePng(pngPic);
}

// A sheet of 2 x 2 parts side by side: the parts listed, in order.
std::vector<uint8_t> PartsSheet(const std::vector<int>& parts) {
  const uint32_t w = 2 * static_cast<uint32_t>(parts.size());
  std::vector<uint8_t> rgba;
  for (int row = 0; row < 2; ++row)
    for (int part : parts)
      for (int x = 0; x < 2; ++x) {
        const Rgb c = PartColour(part);
        rgba.insert(rgba.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b), 255});
      }
  return RgbaPng(w, 2, rgba);
}

class ShotCommandsTest : public ShotTest {
 protected:
  void SetUp() override {
    ShotTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::vector<int> all, firstAndLast;
    for (int i = 0; i < 16; ++i) all.push_back(i);
    for (int i : {0, 1, 2, 3, 12, 13, 14, 15}) firstAndLast.push_back(i);
    const std::string graph = dir_ + "/game/Graph/";
    WriteFile(graph + "src.png", RgbaPng(4, 2, {200, 200, 200, 128, 10, 20, 30, 0, 255, 255, 255, 255, 90, 60, 30, 255,
                                                1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
    PngPicture strip;
    strip.width = 4;
    strip.rows = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    WriteFile(graph + "strip.png", MakePng(strip));
    // 24-bit: blue, green, red; the loader gives them alpha 0.
    WriteFile(graph + "key.bmp", MakeBmp(3, 1, 24, {{255, 0, 0, 0, 255, 0, 0, 0, 255}}));
    WriteFile(graph + "parts16.png", PartsSheet(all));
    WriteFile(graph + "parts8.png", PartsSheet(firstAndLast));
  }
};

const char kCompose[] = R"(:start
SFillR 1001, 0, 0, -1, -1, 0xFF404040
LoadPic 10, "src.png"
SMake 11, 4, 4
SFillR 11, 0, 0, -1, -1, 0xFF0000FF
SFillR 11, 2, 2, -1, -1, 0xFFFF0000
LoadPic 12, "key.bmp"
LoadPic 13, "strip.png"
SMake 14, 2, 1
SFillR 14, 0, 0, -1, -1, 0x00FFFFFF
SMake 15, 2, 1
SFillR 15, 0, 0, 1, 1, 0xFF800000
SFillR 15, 1, 0, 1, 1, 0xFF000000
SCopyRL 14, 3, 0, 0, 15, 2, 0, 0, 100, 100
LoadPic 16, "parts16.png"
LoadPic 17, "parts8.png"
SMake 18, 10, 10
SFillR 18, 0, 0, -1, -1, 0xFFFFFFFF
CMake 1, 11, 0, 0, 4, 4, 10, 10
CMake 2, 10, 0, 0, 4, 2, 20, 10
CDrawMode 2, 0x10001
CMake 3, 11, 0, 0, 2, 2, 30, 10
CAlpha 3, 128
CMake 4, 11, 2, 2, 2, 2, 40, 10
CAlphaM 4, 100, 2
CMake 5, 11, 2, 2, 2, 2, 50, 10
CAlphaM 5, 100, 3
CMake 6, 11, 0, 0, 2, 2, 60, 10
CTone 6, 128
CMake 7, 11, 0, 0, 2, 2, 70, 10
CTone 7, 300
CMake 8, 11, 0, 0, 2, 2, 80, 10
CToneC 8, 0xFF8000, 0
CMake 9, 12, 0, 0, 3, 1, 90, 10
CCKey 9, 0xFF
CMake 10, 11, 0, 0, 4, 4, 100, 10
CReduct 10, 2, 1
CMake 11, 13, 0, 0, 4, 1, 130, 10
CReductXY 11, -65536, 65536
CMake 12, 11
CSurf 12, 13
CSrc 12, 1, 0, 2, 1
CSrcC 12, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 1, 0
CPos 12, 151, 10
CMake 13, 14, 0, 0, 2, 1, 160, 10
CDrawMode 13, 0x10001
CMake 14, 18, 0, 0, 10, 10, 170, 10
CReduct 14, 7, 10
PartsBuilt 1001, 200, 10, 16, 0, 0, 2, 2, 0xFFFF, 0, 0
PartsBuilt 1001, 220, 10, 17, 0, 0, 2, 2, 0xF00F, 0, 0
CShowGroup 2, 0, 1, 0
CMake 20, 11, 0, 0, 4, 4, 399, 299
CReduct 20, 1, 2
CShow 20, 1
CMake 21, 13, 0, 0, 4, 1, 398, 300
MChkChr 300, 20
MChkChr 301, 21
MChkChr 302, 1
:idle
Wait 1000
Jump "idle"
)";

TEST_F(ShotCommandsTest, ACompositionOfSurfaceAndChrCommands) {
  Script(kCompose);
  std::vector<uint32_t> px;
  ASSERT_TRUE(Shot(2, &px, "300-302"));
  struct Expect {
    const char* what;
    int x, y;
    Rgb want;
  };
  const Expect cases[] = {
      {"SFillR -1 reaches the bottom-right corner", 10, 10, kBlue},
      {"SFillR -1 from (2, 2)", 12, 12, kRed},
      {"SFillR -1 from (2, 2), last pixel", 13, 13, kRed},
      {"SFillR -1 leaves the rest", 11, 13, kBlue},
      {"the page outside the Chr", 14, 14, kBackground},
      // Source alpha (draw-mode bit 1 clear), copy: coverage = the pixel's alpha.
      // Alpha 128 over 64: (64 x 64 >> 7) + (200 x 64 >> 7) = 32 + 100.
      {"source alpha 128", 20, 10, {132, 132, 132}},
      {"source alpha 0 leaves the page", 21, 10, kBackground},
      {"source alpha 255 replaces it", 23, 10, {90, 60, 30}},
      {"source alpha, second row", 20, 11, {1, 2, 3}},
      // CAlpha 128: coverage 128 of opaque blue: 32 + (255 x 64 >> 7) = 32 + 127.
      {"CAlpha 128", 30, 10, {32, 32, 159}},
      // Additive, alpha 100: 64 + (255 x 50 >> 7) = 64 + 99.
      {"CAlphaM 2 adds", 40, 10, {163, 64, 64}},
      {"CAlphaM 3 subtracts", 51, 11, {0, 64, 64}},
      // Tone 128: weights 64, offsets 0 (black): 255 x 64 >> 7 = 127.
      {"CTone 128 darkens", 60, 10, {0, 0, 127}},
      // CTone 300: tone 211 toward white: weights 106, offsets 255 x 44 / 255 = 44.
      {"CTone 300 whitens", 70, 10, {44, 44, 255}},
      // Tone 0 toward 0xFF8000: weights 0, offsets the colour.
      {"CToneC 0 is the tone colour", 81, 11, {255, 128, 0}},
      {"CCKey skips the key pixel", 90, 10, kBackground},
      {"CCKey draws the others", 91, 10, kGreen},
      {"CCKey draws the others (red)", 92, 10, kRed},
      // Scale 2: every source pixel twice in each direction.
      {"CReduct 2: source (0, 0)", 101, 11, kBlue},
      {"CReduct 2: source (1, 1)", 103, 13, kBlue},
      {"CReduct 2: source (2, 2)", 104, 14, kRed},
      {"CReduct 2: source (3, 3)", 107, 17, kRed},
      {"CReduct 2: past the picture", 108, 17, kBackground},
      // Mirrored: from x - 5, the last column first.
      {"mirrored: column 3", 125, 10, kYellow},
      {"mirrored: column 2", 126, 10, kBlue},
      {"mirrored: column 1", 127, 10, kGreen},
      {"mirrored: column 0", 128, 10, kRed},
      {"mirrored: nothing at x - 1", 129, 10, kBackground},
      {"mirrored: nothing at x - 6", 124, 10, kBackground},
      // CSurf, CSrc, CSrcC's anchor 1, CPos (151, 10).
      {"CSrc 1: column 1 at x - 1", 150, 10, kGreen},
      {"CSrc 1: column 2", 151, 10, kBlue},
      {"CSrc: two columns only", 152, 10, kBackground},
      {"CSrcC's anchor", 149, 10, kBackground},
      // SCopyRL put red 128 into the white surface's alpha.
      {"SCopyRL: alpha 128", 160, 10, {159, 159, 159}},
      {"SCopyRL: alpha 0", 161, 10, kBackground},
      // 10 x float(7) / float(10) is 7 in single precision (6 in double).
      {"CReduct 7/10: seventh column", 176, 10, {255, 255, 255}},
      {"CReduct 7/10: no eighth column", 177, 10, kBackground},
      {"CReduct 7/10: seventh row", 170, 16, {255, 255, 255}},
      {"CReduct 7/10: no eighth row", 170, 17, kBackground},
      // PartsBuilt 0xFFFF, 0 x 0: a 3 x 3 box of parts 0, 1, 3 / 4, 5, 7 / 12, 13, 15.
      {"box: part 0", 200, 10, PartColour(0)},
      {"box: part 1", 203, 11, PartColour(1)},
      {"box: part 3", 204, 10, PartColour(3)},
      {"box: part 4", 201, 13, PartColour(4)},
      {"box: part 5", 202, 12, PartColour(5)},
      {"box: part 7", 205, 13, PartColour(7)},
      {"box: part 12", 200, 14, PartColour(12)},
      {"box: part 13", 203, 15, PartColour(13)},
      {"box: part 15", 205, 15, PartColour(15)},
      {"box: three columns", 206, 10, kBackground},
      {"box: three rows", 200, 16, kBackground},
      // Only the first and last rows: parts 0, 1, 3 over 12, 13, 15.
      {"rows 0 and 3: part 0", 220, 10, PartColour(0)},
      {"rows 0 and 3: part 3", 225, 11, PartColour(3)},
      {"rows 0 and 3: part 12", 220, 12, PartColour(12)},
      {"rows 0 and 3: part 15", 224, 13, PartColour(15)},
      {"rows 0 and 3: two rows", 221, 14, kBackground},
  };
  for (const Expect& e : cases) EXPECT_EQ(At(px, e.x, e.y), e.want) << e.what << " at " << e.x << "," << e.y;
  // The mouse rests at (400, 300): Chr 20 at scale 0.5 maps it to source
  // (2, 2), red; the hidden Chr 21 is tested all the same (column 2, blue);
  // Chr 1 is not under it.
  EXPECT_TRUE(Printed("reg 300 = " + std::to_string(static_cast<int32_t>(0xFFFF0000u)))) << out_;
  EXPECT_TRUE(Printed("reg 301 = " + std::to_string(static_cast<int32_t>(0xFF0000FFu)))) << out_;
  EXPECT_TRUE(Printed("reg 302 = 0")) << out_;
}

// Display switches over a few steps: the shot after n steps shows each.
// Display switches over a few steps: the shot after n steps shows each. The
// first wait outlasts the settle run after start-up (one frame of 63 logic
// steps), so that every later phase is composed frame by frame.
const char kSwitches[] = R"(:start
SFillR 1001, 0, 0, -1, -1, 0xFF404040
SMake 11, 4, 4
SFillR 11, 0, 0, -1, -1, 0xFFFF0000
SMake 12, 4, 4
SFillR 12, 0, 0, -1, -1, 0xFF0000FF
CMake 1, 11, 0, 0, 4, 4, 10, 10, 0, 0
CMake 2, 12, 0, 0, 4, 4, 12, 12, 0, -5
COvl 2, 1, 0
CShow 1, 1
CShow 2, 1
Wait 70
OvlCtrl 0
Wait 15
OvlCtrl 1
Wait 15
ForceNoDraw 1
CSurf 1, 12
CPos 2, 100, 100
Wait 15
ForceNoDraw 0
Wait 15
DispOff
:idle
Wait 1000
Jump "idle"
)";

TEST_F(ShotCommandsTest, OverlaysNoDrawAndDispOff) {
  Script(kSwitches);
  std::vector<uint32_t> px;
  // Overlays on: the layer-2 Chr over the normal one whatever its priority.
  ASSERT_TRUE(Shot(69, &px));
  EXPECT_EQ(At(px, 13, 13), kBlue);
  EXPECT_EQ(At(px, 10, 10), kRed);
  // Overlays off: drawn with the normal layer by priority, under it.
  ASSERT_TRUE(Shot(84, &px));
  EXPECT_EQ(At(px, 13, 13), kRed);
  EXPECT_EQ(At(px, 15, 15), kBlue);
  // On again.
  ASSERT_TRUE(Shot(99, &px));
  EXPECT_EQ(At(px, 13, 13), kBlue);
  // Drawing stopped: the changes wait.
  ASSERT_TRUE(Shot(114, &px));
  EXPECT_EQ(At(px, 10, 10), kRed);
  EXPECT_EQ(At(px, 13, 13), kBlue);
  EXPECT_EQ(At(px, 100, 100), kBackground);
  // Drawing again: the Chrs changed meanwhile are drawn.
  ASSERT_TRUE(Shot(129, &px));
  EXPECT_EQ(At(px, 10, 10), kBlue);
  EXPECT_EQ(At(px, 100, 100), kBlue);
  // DispOff: every Chr hidden and the page black.
  ASSERT_TRUE(Shot(140, &px));
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {10, 10}, {100, 100}, {799, 599}})
    EXPECT_EQ(At(px, x, y), (Rgb{0, 0, 0})) << x << "," << y;
}

}  // namespace
