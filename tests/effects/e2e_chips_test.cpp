// Chips in a game run by gkrun: an emitter of twinkles warmed up by
// ChipUpdate, its particles counted and its words read back with ChipPrm,
// a particle's sprite placed as CCopyReg reads it, and the sprite drawn in
// the shot.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "graphics/picture_fixtures.h"
#include "platform/image_codec.h"

namespace {

// Registers: 200 the emitter, 201 its particles, 204 its spawns a period,
// 205 the first particle's sprite, 206 its id read back, 207 the live
// particles of a second count after ChipDel; 220 to 253 the sprite's words.
const char kGame[] = R"(:start
SMake 5, 8, 8
SFillR 5, 0, 0, -1, -1, 0xFFFFFFFF
ChipAlloc 200, 2, 100, 1, 300, 5, 262144
ChipUpdate 30
Call "count"
@201 = @210
ChipPrm @200, 5, 204, 255
ChipPrm @200, 5, 3, 16
ChipPrm @200, 5, 209, 255
ChipPrm 2, 10, 205, 255
ChipPrm 2, 0, 206, 255
CCopyReg 220, @205
Wait 1
ChipDel 2
Call "count"
@207 = @210
:idle
Wait 1000
Jump "idle"
:count
@210 = 0
@211 = 1
:count_next
@211 = @211 + 1
@212 = 0
ChipPrm @211, 1, 212, 255
If2 @212 == @200
  @210 = @210 + 1
EndIf
If @211 < 100, "count_next"
Return
)";

TEST(ChipsE2e, EmitterWordsAndSpritesThroughGkrun) {
  const std::filesystem::path gkrun = std::filesystem::path(TOOLS_BIN_DIR) / "gkrun";
  if (!std::filesystem::exists(gkrun)) GTEST_SKIP() << "gkrun not built";
  const std::string dir = MakeGameFolder();
  ASSERT_FALSE(dir.empty());
  WriteFile(dir + "/game/Script/_system.gks", std::vector<uint8_t>(kGame, kGame + sizeof kGame - 1));
  const std::string cmd = "cd '" + dir + "' && '" + gkrun.string() +
                          "' game --steps 70 --time 2026-04-01T09:00:00 --shot shot.png --regs 200-253 >out.txt 2>err.txt";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  std::ifstream in(dir + "/out.txt");
  std::map<int, int32_t> reg;
  for (std::string line; std::getline(in, line);) {
    int n = 0;
    long v = 0;
    if (std::sscanf(line.c_str(), "reg %d = %ld", &n, &v) == 2) reg[n] = static_cast<int32_t>(v);
  }
  EXPECT_EQ(reg[200], 1);
  EXPECT_EQ(reg[201], 60);  // two a pass, thirty passes, none dead yet
  EXPECT_EQ(reg[204], 2);
  EXPECT_EQ(reg[209], 5);
  EXPECT_EQ(reg[206], 2);
  const int32_t sprite = reg[205];
  EXPECT_GE(sprite, 100);
  EXPECT_LT(sprite, 300);
  // The sprite: source surface 5, placed (a projection gave its place and
  // a positive scale), its depth between the words' 45 and 90, its alpha
  // of a twinkle.
  const int32_t x = reg[220 + 6], y = reg[220 + 7], z = reg[220 + 8], alpha = reg[220 + 24];
  float scale = 0;
  std::memcpy(&scale, &reg[220 + 17], sizeof scale);
  EXPECT_EQ(reg[220 + 3], 5);
  EXPECT_TRUE(x > -4000 && x < 4000) << x;
  EXPECT_TRUE(y > -4000 && y < 4000) << y;
  EXPECT_GT(scale, 0.0f);
  EXPECT_TRUE(z >= 45 && z <= 90) << z;
  EXPECT_TRUE(alpha >= -1 && alpha <= 255) << alpha;
  // Three spawns a step from the third: after ChipDel of one particle and
  // one more step the count grew by five less one.
  EXPECT_EQ(reg[207], 60 + 5 - 1);

  // Some twinkles are drawn, added onto the black page the view reset left
  // (the game's random numbers are seeded from the clock, set here so that
  // the run is the same every time; the twinkles flicker, so only their
  // being there is checked).
  std::ifstream f(dir + "/shot.png", std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
  std::vector<uint32_t> px(800 * 600);
  ASSERT_TRUE(PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(px.data()), 800 * 4, 800, 600));
  int bright = 0;
  for (uint32_t p : px) bright += (p & 0xFF) > 0;
  EXPECT_GT(bright, 20);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Rain streaks drawn as thick lines of their colour (0x0FFFFF) on the black
// page the view's reset leaves.
TEST(ChipsE2e, RainStreaksAreDrawnAsLines) {
  const std::filesystem::path gkrun = std::filesystem::path(TOOLS_BIN_DIR) / "gkrun";
  if (!std::filesystem::exists(gkrun)) GTEST_SKIP() << "gkrun not built";
  const std::string dir = MakeGameFolder();
  ASSERT_FALSE(dir.empty());
  const char game[] = ":start\nChipAlloc 200, 1, 0, 1, 1500\nChipUpdate 100\n:idle\nWait 1000\nJump \"idle\"\n";
  WriteFile(dir + "/game/Script/_system.gks", std::vector<uint8_t>(game, game + sizeof game - 1));
  const std::string cmd = "cd '" + dir + "' && '" + gkrun.string() + "' game --steps 70 --shot shot.png >out.txt 2>err.txt";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  std::ifstream f(dir + "/shot.png", std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
  std::vector<uint32_t> px(800 * 600);
  ASSERT_TRUE(PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(px.data()), 800 * 4, 800, 600));
  int streak = 0, other = 0;
  for (uint32_t p : px) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (g > 100 && b > 100 && r < g / 4) ++streak;
    else if (r | g | b) ++other;
  }
  EXPECT_GT(streak, 200);
  EXPECT_LT(other, streak);  // soft edges only
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
