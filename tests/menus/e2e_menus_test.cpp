// A game with a sprite menu, a hit-map button and a quit confirmation
// behind the close box, run by gkrun with an input timeline: the mouse
// lights the button once with its sound, clicks light, decide and cancel
// the sprite menu with theirs, the close box opens the confirmation, which
// holds the sprite menu while it is open, "no" closes it, and a second click
// on the close box quits.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/image_codec.h"
#include "script/e2e_harness.h"
#include "support/gkrun_run.h"

namespace {

namespace fs = std::filesystem;

std::string Png(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = pixel(x, y);
  std::vector<uint8_t> png;
  EXPECT_TRUE(PlatformPngEncode(reinterpret_cast<const uint8_t*>(px.data()), w * 4, w, h, true, &png));
  return std::string(png.begin(), png.end());
}

// A 1 kHz tone of n samples, mono 16-bit at 22050 Hz.
std::string Tone(uint32_t n) {
  const uint32_t rate = 22050;
  std::string w = "RIFF";
  auto u32 = [&w](uint32_t v) { for (int i = 0; i < 4; ++i) w += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&w](uint16_t v) { w += static_cast<char>(v); w += static_cast<char>(v >> 8); };
  u32(36 + 2 * n);
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  w += "data";
  u32(2 * n);
  for (uint32_t i = 0; i < n; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(20000 * std::sin(6.2831853 * 1000.0 * i / rate))));
  return w;
}

// Pictures: the confirmation's frame (surface 10, dark blue), its looks
// (11: normal grey above, lit yellow below), the sprite menu's hit picture
// (12) and its items' highlight (13, green); a black background (30).
// Popup menu 1: the frame (Chr 100) at (300, 200), "yes" (Chr 101) at
// (305, 230) queues the farewell quit, "no" (Chr 102) at (355, 230) and the
// cancel close the menu; decide on release, "SEok" on decide.
// The sprite menu: items 0 and 1 (Chrs 20, 21) at (100, 100) and (120,
// 100), polled every step: register 111 the item decided, 112 its step,
// 113 the step of a cancel; 100 counts the steps the script ran on.
// A hit-map button (Chr 40, cells of surface 14 at (200, 100)) on its map
// (Chr 41, surface 15), enabled and hoverable in state 1, "SEcmove" when
// it lights.
constexpr char kGame[] =
    ":start\n"
    "LoadPic 10, \"frame.png\"\n"
    "LoadPic 11, \"looks.png\"\n"
    "LoadPic 12, \"hit.png\"\n"
    "LoadPic 13, \"item.png\"\n"
    "SMake 30, 800, 600\n"
    "SFillR 30, 0, 0, -1, -1, 0xFF000000\n"
    "CMake 30, 30, 0, 0, 800, 600, 0, 0, 0, -20\n"
    "CShow 30, 1\n"
    "ExCmdCtrl -1, 1, 1, 0, 0x80100000, 2, 0, 0, 0x100, 0, 0x1F1, 0, 0x100, 0\n"
    "ExCmdCtrl -1, 1, 1, 1, 10, -1, 100, 0, 0, 100, 60, 0, 0, 300, 200, 0, 10\n"
    "ExCmdCtrl -1, 1, 1, 2, 11, -1, 101, 0, 0, 40, 20, -5, -30, 0, 0, 0, 11\n"
    "ExCmdCtrl -1, 1, 1, 3, 11, -1, 101, 0, 20, 40, 20, -5, -30\n"
    "ExCmdCtrl -1, 1, 1, 4, 11, -1, 102, 0, 0, 40, 20, -55, -30, 0, 0, 0, 11\n"
    "ExCmdCtrl -1, 1, 1, 5, 11, -1, 102, 0, 20, 40, 20, -55, -30\n"
    "CMake 20, 13, 0, 0, 8, 8, 100, 100\n"
    "CMake 21, 13, 0, 0, 8, 8, 120, 100\n"
    "LoadPic 14, \"bcells.png\"\n"
    "LoadPic 15, \"bmap.png\"\n"
    "CellTSet 14, \"cells\"\n"
    "CMake 40, 14, 0, 0, 8, 8, 200, 100\n"
    "CShow 40, 1\n"
    "CMake 41, 15, 0, 0, 8, 8, 200, 100\n"
    "MWBTSet 0, 40, 0, 41\n"
    "@90 = 1\n"
    "MenuInit\n"
    "SetMenu 0, 20, 1\n"
    "SetMenu 1, 21, 1\n"
    ":loop\n"
    "@100 = @100 + 1\n"
    "MWBTUpdate 1, 0, 1, 0, 0, 0x40000\n"
    "Menu 2, 110, 0x8006, 12\n"
    "If2 @110 >= 0\n  @111 = @110\n  @112 = @100\nEndIf\n"
    "If2 @110 == -1\n  @113 = @100\nEndIf\n"
    "Wait 1\n"
    "Jump \"loop\"\n"
    ":cells\n"
    "CellI 0, 0, 8, 8, 0, 0\nCellI 8, 0, 8, 8, 0, 0\nCellI 16, 0, 8, 8, 0, 0\nCellI 24, 0, 8, 8, 0, 0\n"
    "CellI 0, 0, 0, 0, 0, 0\n";

// The first 62 steps settle with the input cleared.
constexpr char kTimeline[] =
    "64 mouse 203 103\n"
    "70 mouse 104 104\n"
    "72 button DOWN left\n"
    "73 button UP left\n"
    "80 button DOWN right\n"
    "81 button UP right\n"
    "90 close\n"
    "95 mouse 370 240\n"
    "97 button DOWN left\n"
    "98 button UP left\n"
    "110 close\n"
    "112 close\n";

uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF; }

class MenusGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GkrunBuilt()) GTEST_SKIP() << "gkrun is not built";
    StartInAFolderThatExists();
    game_.AddScript("_system.gks", kGame);
    game_.AddFile("Graph/frame.png", Png(100, 60, [](int, int) { return 0xFF202080u; }));
    game_.AddFile("Graph/looks.png", Png(40, 40, [](int, int y) { return y < 20 ? 0xFF808080u : 0xFFFFFF00u; }));
    game_.AddFile("Graph/hit.png", Png(8, 8, [](int, int) { return 0xFFFFFFFFu; }));
    game_.AddFile("Graph/item.png", Png(8, 8, [](int, int) { return 0xFF00FF00u; }));
    game_.AddFile("Graph/bcells.png", Png(32, 8, [](int x, int) { return x < 24 ? 0xFF404040u : 0xFFFF8000u; }));
    game_.AddFile("Graph/bmap.png", Png(8, 8, [](int, int) { return 0xFF000004u; }));
    game_.AddFile("Sound/SEok.WAV", Tone(2205));
    game_.AddFile("Sound/SEcmove.WAV", Tone(1102));
    game_.AddFile("input.txt", kTimeline);
  }
  ToolRun Run(int steps, const std::string& more) {
    return RunGkrun(game_.Dir(), "--steps " + std::to_string(steps) + " --regs 10-113 --input '" +
                                     (game_.Dir() / "input.txt").string() + "' " + more);
  }
  std::vector<uint32_t> Shot(int steps) {
    const fs::path shot = game_.Dir() / "shot.png";
    ToolRun r = Run(steps, "--shot '" + shot.string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream f(shot, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
    std::vector<uint32_t> px(800 * 600);
    if (!PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(px.data()), 800 * 4, 800, 600))
      return {};
    return px;
  }
  E2eGame game_;
};

TEST_F(MenusGame, ClicksAndTheCloseBox) {
  // The whole timeline: the second click on the close box ends the run
  // before its 300 steps.
  const fs::path audio = game_.Dir() / "out.wav";
  ToolRun r = Run(300, "--audio '" + audio.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 10), 1);    // the quit request
  EXPECT_EQ(RegisterOf(r.out, 111), 0);   // item 0 decided
  EXPECT_EQ(RegisterOf(r.out, 112), 73);  // on the release, in the step it came
  EXPECT_EQ(RegisterOf(r.out, 113), 81);  // the right button cancels
  // Steps 90 to 98 the confirmation held the sprite menu, and again from
  // 110 until the program ended at 113.
  EXPECT_EQ(RegisterOf(r.out, 100), 90 + (110 - 99));

  // "SEok" sounds from the decide's step, not before; again for "no".
  std::ifstream in(audio, std::ios::binary);
  const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(wav.size(), 44u);
  auto level = [&wav](int firstStep, int lastStep) {
    const size_t a = size_t(firstStep - 1) * 7056 / 10, b = size_t(lastStep) * 7056 / 10;
    double sum = 0;
    size_t n = 0;
    for (size_t f = a; f < b && 44 + 4 * f + 3 < wav.size(); ++f, ++n) {
      const int16_t l = static_cast<int16_t>(wav[44 + 4 * f] | wav[44 + 4 * f + 1] << 8);
      sum += double(l) * l;
    }
    return n ? std::sqrt(sum / n) : 0.0;
  };
  // "SEcmove" once as the button lights, not again while the mouse stays.
  EXPECT_LT(level(63, 63), 1.0);
  EXPECT_GT(level(64, 65), 1000.0);
  EXPECT_LT(level(68, 72), 1.0);
  EXPECT_GT(level(73, 75), 1000.0);
  EXPECT_LT(level(85, 97), 1.0);
  EXPECT_GT(level(98, 100), 1000.0);
}

TEST_F(MenusGame, TheLitItemAndTheConfirmation) {
  // Step 66: the mouse over the hit-map button gives it its lit cell.
  std::vector<uint32_t> px = Shot(66);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(At(px, 203, 103), 0xFF8000u);
  // Step 71: the mouse over item 0 lights its highlight, the button goes
  // back to its cell of state 1.
  px = Shot(71);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(At(px, 103, 103), 0x00FF00u);
  EXPECT_NE(At(px, 123, 103), 0x00FF00u);
  EXPECT_EQ(At(px, 203, 103), 0x404040u);
  // Step 96: the confirmation is open, "no" under the mouse in its lit look.
  px = Shot(96);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(At(px, 302, 202), 0x202080u);  // the frame
  EXPECT_EQ(At(px, 310, 235), 0x808080u);  // "yes"
  EXPECT_EQ(At(px, 360, 235), 0xFFFF00u);  // "no", lit
  // Step 100: "no" closed it.
  px = Shot(100);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(At(px, 302, 202), 0x000000u);
}

}  // namespace
