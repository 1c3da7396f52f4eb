// The extended modes end to end: a game whose script sets modes and
// parameters with CExtDraw and CExtPrm, run by gkrun --shot, the shot's
// pixels checked against values worked by hand.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/picture_fixtures.h"
#include "platform/image_codec.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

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

class ExtDrawShotTest : public ::testing::Test {
 protected:
  std::string dir_;
  std::string out_;
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(TOOLS_BIN_DIR) / "gkrun")) GTEST_SKIP() << "gkrun not built";
    dir_ = MakeGameFolder();
    ASSERT_FALSE(dir_.empty());
    WriteFile(dir_ + "/game/Script/_system.gks", std::vector<uint8_t>(kScene, kScene + sizeof kScene - 1));
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool Shot(int steps, std::vector<uint32_t>* pixels) {
    const std::string cmd = "cd '" + dir_ + "' && '" + (std::filesystem::path(TOOLS_BIN_DIR) / "gkrun").string() +
                            "' game --steps " + std::to_string(steps) +
                            " --shot shot.png --regs 300-301 >out.txt 2>err.txt";
    const int st = std::system(cmd.c_str());
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return false;
    std::ifstream in(dir_ + "/out.txt");
    out_.assign(std::istreambuf_iterator<char>(in), {});
    std::ifstream f(dir_ + "/shot.png", std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
    uint32_t w = 0, h = 0;
    if (!PlatformPngReadHeader(png.data(), png.size(), &w, &h) || w != 800 || h != 600) return false;
    pixels->assign(800u * 600u, 0);
    return PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(pixels->data()), 800 * 4, w, h);
  }
  static Rgb At(const std::vector<uint32_t>& px, int x, int y) {
    const uint32_t v = px[static_cast<size_t>(y) * 800 + x];
    return Rgb{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
  }
};

TEST_F(ExtDrawShotTest, ModesSetByScriptCommandsDrawTheirPixels) {
  std::vector<uint32_t> px;
  ASSERT_TRUE(Shot(3, &px));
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
  EXPECT_NE(out_.find("reg 300 = 1\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("reg 301 = 256\n"), std::string::npos) << out_;
}

}  // namespace
