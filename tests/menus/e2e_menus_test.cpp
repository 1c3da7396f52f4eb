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
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

std::string Png(int w, int h, const std::function<uint32_t(int, int)>& pixel) { return TestPng(w, h, pixel); }
std::string Tone(uint32_t n) { return TestToneWav(n); }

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

// A widget menu (menu 0, its own sprite Chr 25 at (300, 100)) with two
// items that no animation shows: item 0 (kind 401, Chr 20 at (100, 100))
// sets register 420 to 1 on a left click while hovered; item 1 (kind 204,
// Chr 21 at (200, 100)) steps register 421 up on the right arrow. From the
// script's step 100 a linear glide takes the cursor to (300, 200), and
// register 424 reads %MouseX once it has arrived; from step 150 pulses
// press the right arrow with no input; at step 200 the menu is hidden. The
// script request runs pair 2 (this file, "on_request") on Chr 25 once,
// which counts in register 427.
constexpr char kWidgetGame[] =
    ":start\n"
    "LoadPic 10, \"look.png\"\n"
    "SMake 30, 800, 600\n"
    "SFillR 30, 0, 0, -1, -1, 0xFF000000\n"
    "CMake 30, 30, 0, 0, 800, 600, 0, 0, 0, -20\n"
    "CShow 30, 1\n"
    "CMake 20, 10, 0, 0, 16, 16, 100, 100\n"
    "CShow 20, 1\n"
    "CMake 21, 10, 0, 0, 16, 16, 200, 100\n"
    "CShow 21, 1\n"
    "CMake 25, 10, 0, 0, 16, 16, 300, 100\n"
    "CShow 25, 1\n"
    "MenuCtrl -1, 0, 0, 0, 0x1000002, 25\n"
    "MenuCtrl -1, 0, 4096, 0, 401, 0x1000002, 20\n"
    "MenuCtrl -1, 0, 4096, 1, 204, 0x1000002, 21\n"
    "MenuCtrl -1, 0, 4113, 0, 435, 3, 0x010100F3, 420, 1\n"
    "MenuCtrl -1, 0, 4113, 1, 375, 3, 0x010000F2, 421, 9\n"
    "MenuCtrl -1, 0, 3, 2, \"on_request\"\n"
    "MenuCtrl -1, 0, 16, 75, 0x820000, 1\n"
    ":count\n"
    "@100 = @100 + 1\n"
    "Wait 1\n"
    "If2 @100 == 100\n"
    "  MenuCtrl -1, 0, 8192, 1, 0\n"
    "  MenuCtrl -1, 0, 8208, 1, 300, 200, 4\n"
    "  MenuCtrl 423, 0, 8210\n"
    "  @424 = %MouseX\n"
    "  @425 = %MouseY\n"
    "  MenuCtrl -1, 0, 8192, 0, 0\n"
    "EndIf\n"
    "If2 @100 == 150\n"
    "  MenuCtrl -1, 0, 8192, 0, 1\n"
    "  MenuCtrl -1, 0, 8224, 1, 0, 2, 2, 3, 1\n"
    "  MenuCtrl 426, 0, 8226\n"
    "  MenuCtrl -1, 0, 8192, 0, 0\n"
    "EndIf\n"
    "If2 @100 == 200\n"
    "  MenuCtrl -1, 0, 16, 75, 0x400000, 1\n"
    "EndIf\n"
    "Jump \"count\"\n"
    ":on_request\n"
    "@427 = @427 + 1\n"
    ":rest\n"
    "Wait 1000\n"
    "Jump \"rest\"\n";

constexpr char kWidgetTimeline[] =
    "64 mouse 105 105\n"
    "66 button DOWN left\n"
    "67 button UP left\n"
    "70 mouse 205 105\n"
    "72 button DOWN left\n"
    "73 button UP left\n"
    "75 key DOWN Right\n"
    "76 key UP Right\n";

class WidgetGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GkrunBuilt()) GTEST_SKIP() << "gkrun is not built";
    StartInAFolderThatExists();
    game_.AddScript("_system.gks", kWidgetGame);
    game_.AddFile("Graph/look.png", Png(16, 16, [](int, int) { return 0xFF00FF00u; }));
    game_.AddFile("input.txt", kWidgetTimeline);
  }
  ToolRun Run(int steps, const std::string& more = "") {
    return RunGkrun(game_.Dir(), "--steps " + std::to_string(steps) + " --regs 420-427 --input '" +
                                     (game_.Dir() / "input.txt").string() + "' " + more);
  }
  E2eGame game_;
};

TEST_F(WidgetGame, ClickKeyGlidePulsesAndHide) {
  const fs::path shot = game_.Dir() / "shot.png";
  ToolRun r = Run(300, "--shot '" + shot.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 420), 1) << "the click over item 0";
  EXPECT_EQ(RegisterOf(r.out, 424), 300) << "%MouseX after the glide";
  EXPECT_EQ(RegisterOf(r.out, 425), 200);
  EXPECT_EQ(RegisterOf(r.out, 423), 1);
  EXPECT_EQ(RegisterOf(r.out, 426), 1);
  EXPECT_EQ(RegisterOf(r.out, 421), 2) << "the right arrow, then a pulse";
  EXPECT_EQ(RegisterOf(r.out, 427), 1) << "the script request ran once";
  std::ifstream f(shot, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
  std::vector<uint32_t> px(800 * 600);
  ASSERT_TRUE(PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(px.data()), 800 * 4, 800, 600));
  // The hidden menu: its sprite and both items gone.
  for (int x : {105, 205, 305}) EXPECT_EQ(At(px, x, 105), 0u) << x;
  // Before the hide all three are drawn.
  ASSERT_EQ(Run(150, "--shot '" + shot.string() + "'").status, 0);
  std::ifstream g(shot, std::ios::binary);
  const std::vector<uint8_t> png2((std::istreambuf_iterator<char>(g)), {});
  ASSERT_TRUE(PlatformPngDecodeBgra(png2.data(), png2.size(), reinterpret_cast<uint8_t*>(px.data()), 800 * 4, 800, 600));
  for (int x : {105, 205, 305}) EXPECT_EQ(At(px, x, 105), 0x00FF00u) << x;
}

}  // namespace
