// A game run by gkrun: a surface turned sepia in place, a blurred strip, a
// palette loaded and changed, a Chr's extended draw parameters, and a
// thumbnail of the work page drawn back into a corner, read from the shot
// and the printed registers.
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

const char kGame[] = R"(:start
SMake 10, 8, 8
SFillR 10, 0, 0, -1, -1, 0xFF808080
ColFilter 10, 10, 255, 17
CMake 1, 10, 0, 0, 8, 8, 0, 0
CShow 1, 1
SMake 11, 3, 1
SFillR 11, 0, 0, -1, -1, 0xFFFFFFFF
SMake 12, 16, 2
BlurFilter 1, 12, 11
SMake 13, 3, 1
BlurFilter 2, 13, 12, 1, 1
CMake 2, 13, 0, 0, 3, 1, 20, 0
CShow 2, 1
PalLoad 3, "pal", 200
PalGet 3, 0, 2, 201
PalSet 3, 0, 0xFF0000, 2, 128
PalGet 3, 0, 1, 203
CMake 3
CExtDraw 3, 4
CExtPrm 3, 5, -77, 0
CExtPrm 3, 5, 2, 35
CExtPrm 3, 5, 210, 255
// The page settles for 62 steps in one frame before it is first drawn.
Wait 66
ScrSnap 17, 1001
SMake 14, 120, 90
SFillR 14, 0, 0, -1, -1, 0xFF000000
ScrSnap 33, 14, 0, 0
CMake 4, 14, 0, 0, 120, 90, 600, 400
CShow 4, 1
:idle
Wait 1000
Jump "idle"
)";

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

TEST(EffectsE2e, FiltersPalettesSlotsAndAThumbnailThroughGkrun) {
  const std::filesystem::path gkrun = std::filesystem::path(TOOLS_BIN_DIR) / "gkrun";
  if (!std::filesystem::exists(gkrun)) GTEST_SKIP() << "gkrun not built";
  const std::string dir = MakeGameFolder();
  ASSERT_FALSE(dir.empty());
  WriteFile(dir + "/game/Script/_system.gks", std::vector<uint8_t>(kGame, kGame + sizeof kGame - 1));
  WriteFile(dir + "/game/Graph/pal", {0x10, 0x20, 0x30, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x01});
  const std::string cmd = "cd '" + dir + "' && '" + gkrun.string() +
                          "' game --steps 80 --shot shot.png --regs 200-210 >out.txt 2>err.txt";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  std::ifstream in(dir + "/out.txt");
  const std::string out((std::istreambuf_iterator<char>(in)), {});
  for (const char* line : {"reg 200 = 2\n", "reg 201 = 3153936\n", "reg 202 = -573785174\n", "reg 203 = 11542544\n",
                           "reg 210 = -38\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;

  std::ifstream f(dir + "/shot.png", std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(PlatformPngReadHeader(png.data(), png.size(), &w, &h));
  ASSERT_EQ(w * h, 800u * 600u);
  std::vector<uint32_t> px(800 * 600);
  ASSERT_TRUE(PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(px.data()), 800 * 4, w, h));
  auto at = [&](int x, int y) {
    const uint32_t v = px[static_cast<size_t>(y) * 800 + x];
    return Rgb{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
  };
  const Rgb sepia{128, 105, 90};
  EXPECT_EQ(at(0, 0), sepia);
  EXPECT_EQ(at(7, 7), sepia);
  EXPECT_EQ(at(20, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(at(21, 0), (Rgb{254, 254, 254}));  // three pixels: 2^24 / 3 is inexact
  EXPECT_EQ(at(22, 0), (Rgb{255, 255, 255}));
  // The thumbnail's first pixel averages screen pixels (0, 0), (3, 0), (0, 3)
  // and (3, 3), all sepia; column 2 samples x 13 and 17, outside the Chrs;
  // column 3 samples x 20 and 23: the strip's white once in four samples.
  EXPECT_EQ(at(600, 400), sepia);
  EXPECT_EQ(at(602, 400), (Rgb{0, 0, 0}));
  EXPECT_EQ(at(603, 400), (Rgb{63, 63, 63}));
  EXPECT_EQ(at(719, 489), (Rgb{0, 0, 0}));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
