// The demo's menus, run by gkrun on the demo's scripts and pictures: the
// quit confirmation from the close box and from the title's 終了, the
// title's other choices, a round button of the room lighting under the
// mouse, and the sound panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/picture_fixtures.h"
#include "platform/image_codec.h"
#include "support/demo_start.h"
#include "support/gkrun_run.h"

namespace {

class DemoMenus : public ::testing::Test {
 protected:
  std::string dir_;
  void SetUp() override {
    const std::filesystem::path bin(TOOLS_BIN_DIR);
    if (!GkrunBuilt() || !std::filesystem::exists(bin / "demopics")) GTEST_SKIP() << "not built";
    StartInAFolderThatExists();
    dir_ = MakeGameFolder();
    ASSERT_FALSE(dir_.empty());
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(SOURCE_ROOT) / "demo"))
      if (e.path().extension() == ".gks") std::filesystem::copy_file(e.path(), dir_ + "/" + e.path().filename().string());
    const std::string demopics = (bin / "demopics").string();
    const std::string cmd = "'" + demopics + "' '" + dir_ + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // gkrun for `steps` with this input; the picture it leaves in *shot.
  ToolRun Run(int steps, const std::string& input, const std::string& regs, std::vector<uint32_t>* shot = nullptr) {
    std::ofstream(dir_ + "/input.txt") << input;
    const std::string png = dir_ + "/shot.png";
    ToolRun r = RunGkrun(dir_, "--steps " + std::to_string(steps) + " --regs " + regs + " --input '" + dir_ +
                                   "/input.txt'" + (shot ? " --shot '" + png + "'" : ""));
    if (shot) {
      std::ifstream f(png, std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
      shot->assign(800 * 600, 0);
      EXPECT_TRUE(PlatformPngDecodeBgra(bytes.data(), bytes.size(), reinterpret_cast<uint8_t*>(shot->data()), 800 * 4,
                                        800, 600));
    }
    return r;
  }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * 800 + x] & 0xFFFFFF; }
};

// Without the opening movie (no movie is laid out here) the title shows from
// step 2 and waits; its choices はじめる, つづきから, 設定 and 終了 are bars
// at (300, 330), (300, 380), (300, 430) and (300, 480). The confirmation's
// panel at (240, 220) has a brown border, はい at (270, 310), いいえ at
// (410, 310).
constexpr uint32_t kPanelBorder = 0x785A3C;

std::string Click(int x, int y, int step) {
  return std::to_string(step - 2) + " mouse " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(step - 1) + " button DOWN left\n" + std::to_string(step) + " button UP left\n";
}

// The quit confirmation, opened by the close box or by the title's 終了 at
// step 250: はい quits (register 10, the quit request, and a normal end),
// いいえ closes it and the title's はじめる goes on to the room.
TEST_F(DemoMenus, TheQuitConfirmationFromTheCloseBoxAndFromTheTitle) {
  const struct {
    const char* what;
    std::string open;
  } openers[] = {{"close box", "250 close\n"}, {"終了", demo_start::ClickChoice(3, 250)}};
  for (const auto& o : openers) {
    SCOPED_TRACE(o.what);
    std::vector<uint32_t> shot;
    ToolRun r = Run(256, o.open, "10", &shot);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RegisterOf(r.out, 10), 0);
    EXPECT_EQ(At(shot, 241, 221), kPanelBorder);
    r = Run(400, o.open + Click(330, 330, 260), "10");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RegisterOf(r.out, 10), 1) << "はい: the run ended early, normally";
    const std::string no = o.open + Click(470, 330, 260);
    r = Run(270, no, "10", &shot);
    EXPECT_NE(At(shot, 241, 221), kPanelBorder) << "いいえ closed it";
    r = Run(310, no + demo_start::ClickChoice(0, 300), "131");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RegisterOf(r.out, 131), 1) << "back at the title's choices";
  }
}

// The title waits, its sky rippling; はじめる goes on to the room at once;
// 設定 opens the settings screen (register 900) over it, and when F1 closes
// it the choices take the mouse again; つづきから without a save is dimmed
// and a click on it only sounds the cancel.
TEST_F(DemoMenus, TheTitlesChoices) {
  std::vector<uint32_t> shot, later;
  ToolRun r = Run(2000, "", "131", &shot);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 131), 0) << "the title still waits";
  Run(2003, "", "131", &later);
  int rippled = 0;
  for (int x = 140; x < 440; x += 4) rippled += At(shot, x, 120) != At(later, x, 120);
  EXPECT_GT(rippled, 0) << "the sky still moves";
  // The words: はじめる black, つづきから dimmed under its veil (no pixel
  // near black).
  const auto dark = [&](int y0) {
    int n = 0;
    for (int y = y0; y < y0 + 30; ++y)
      for (int x = 320; x < 480; ++x) n += (At(shot, x, y) & 0xC0C0C0) == 0;
    return n;
  };
  EXPECT_GT(dark(335), 50);
  EXPECT_EQ(dark(385), 0);

  r = Run(110, demo_start::ClickChoice(0, 100), "131");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 131), 1);

  const std::string settings = demo_start::ClickChoice(2, 100);
  r = Run(110, settings, "900");
  EXPECT_EQ(RegisterOf(r.out, 900), 1) << "settings open";
  r = Run(110, settings, "131");
  EXPECT_EQ(RegisterOf(r.out, 131), 0);
  const std::string closed = settings + "120 key DOWN F1\n122 key UP F1\n";
  r = Run(130, closed, "900");
  EXPECT_EQ(RegisterOf(r.out, 900), 0) << "settings closed";
  r = Run(160, closed + demo_start::ClickChoice(0, 150), "131");
  EXPECT_EQ(RegisterOf(r.out, 131), 1) << "the choices work again";
  // A click on a panel open over the title (settings by F1, the sound
  // panel's 決定 by Q) chooses nothing under it.
  for (const std::string& panel : {std::string("100 key DOWN F1\n101 key UP F1\n") + Click(400, 350, 110),
                                   std::string("100 key DOWN Q\n101 key UP Q\n") + Click(310, 350, 110)}) {
    r = Run(120, panel, "131");
    EXPECT_EQ(RegisterOf(r.out, 131), 0) << panel;
  }

  // つづきから: hovered, then clicked; the click changes nothing but what
  // is heard.
  const std::string sndsynth = "'" + (std::filesystem::path(TOOLS_BIN_DIR) / "sndsynth").string() + "' '" + dir_ +
                               "/Sound' >/dev/null";
  ASSERT_EQ(std::system(sndsynth.c_str()), 0);
  const std::string hover = "96 mouse 400 400\n";
  const std::string audio = " --audio '" + dir_ + "/a.wav'";
  r = Run(130, hover + demo_start::ClickChoice(1, 100), "131-283" + audio);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 131), 0);
  EXPECT_EQ(RegisterOf(r.out, 283), 0);
  std::ifstream a(dir_ + "/a.wav", std::ios::binary);
  const std::string clicked((std::istreambuf_iterator<char>(a)), {});
  r = Run(130, hover, "131" + audio);
  std::ifstream b(dir_ + "/a.wav", std::ios::binary);
  const std::string hovered((std::istreambuf_iterator<char>(b)), {});
  ASSERT_EQ(clicked.size(), hovered.size());
  EXPECT_TRUE(clicked != hovered) << "the cancel sounds";
}

// With the opening movie (3 s, to step 189) laid out: a click or Return let
// go ends it (register 600: geometry.gks's poll of the movie); the click that
// ends it chooses nothing on the title, a second one does.
TEST_F(DemoMenus, TheOpeningMovieEndsOnAClick) {
  const std::string mkmovie = "'" + (std::filesystem::path(TOOLS_BIN_DIR) / "mkmovie").string() + "' '" + dir_ +
                              "/Movie/op.MPG' --size 320x240 --fps 25 --seconds 3 >/dev/null";
  std::filesystem::create_directories(dir_ + "/Movie");
  ASSERT_EQ(std::system(mkmovie.c_str()), 0);
  ToolRun r = Run(150, "", "600");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 600), 1) << "the movie plays";
  const std::string click = demo_start::ClickChoice(0, 100);
  for (const std::string& input : {click, std::string("99 key DOWN Return\n100 key UP Return\n")}) {
    r = Run(100, input, "131-600");
    EXPECT_EQ(RegisterOf(r.out, 600), 0) << input;
    EXPECT_EQ(RegisterOf(r.out, 131), 0) << input;
  }
  r = Run(140, click, "131");
  EXPECT_EQ(RegisterOf(r.out, 131), 0) << "the click that ended the movie chose nothing";
  r = Run(140, click + demo_start::ClickChoice(0, 130), "131");
  EXPECT_EQ(RegisterOf(r.out, 131), 1);
}

TEST_F(DemoMenus, ARoundButtonLightsUnderTheMouse) {
  const std::string start = demo_start::StartInput();
  ToolRun r = Run(195, start + "190 mouse 600 91\n", "94");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 94), 1);
  r = Run(195, start + "190 mouse 688 91\n", "94");
  EXPECT_EQ(RegisterOf(r.out, 94), 2);
  r = Run(195, start + "190 mouse 644 91\n", "94");
  EXPECT_EQ(RegisterOf(r.out, 94), 0);
}

// The sound panel (widgets.gks), a widget menu: Q opens it with the cursor
// on its first line, the arrows step the sliders and move between the
// lines, the right button cancels (the old levels back) and hides it; a
// click on a track puts the knob there and 決定 keeps it. Registers: 500
// open, 510 and 511 the sliders, 507 the attract.
constexpr uint32_t kSoundPanel = 0xF4F0E0;

TEST_F(DemoMenus, TheSoundPanelByKeys) {
  const std::string keys =
      demo_start::StartInput() + "200 key DOWN Q\n201 key UP Q\n210 key DOWN Right\n211 key UP Right\n215 key DOWN Right\n216 key UP Right\n"
      "220 key DOWN Down\n221 key UP Down\n225 key DOWN Left\n226 key UP Left\n240 button DOWN right\n"
      "241 button UP right\n";
  std::vector<uint32_t> shot;
  ToolRun r = Run(205, keys, "500-511", &shot);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 500), 1);
  EXPECT_EQ(At(shot, 225, 160), kSoundPanel);
  EXPECT_NE(At(shot, 241, 211), 0x6878A8u) << "the first line is lit under the cursor";
  r = Run(230, keys, "500-511");
  EXPECT_EQ(RegisterOf(r.out, 510), 10) << "two steps right, up to the bound";
  EXPECT_EQ(RegisterOf(r.out, 511), 9) << "down to the second line, one step left";
  r = Run(245, keys, "500-511", &shot);
  EXPECT_EQ(RegisterOf(r.out, 500), 0);
  EXPECT_EQ(RegisterOf(r.out, 510), 8) << "the cancel gives the old level back";
  EXPECT_EQ(RegisterOf(r.out, 511), 10);
  EXPECT_NE(At(shot, 225, 160), kSoundPanel);
  EXPECT_NE(At(shot, 241, 211), 0x6878A8u);
}

TEST_F(DemoMenus, TheSoundPanelByMouseAndItsAttract) {
  const std::string clicks = demo_start::StartInput() + "200 key DOWN Q\n201 key UP Q\n210 mouse 440 230\n212 button DOWN left\n"
                             "213 button UP left\n220 mouse 310 350\n222 button DOWN left\n223 button UP left\n";
  ToolRun r = Run(230, clicks, "500-511");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 510), 5) << "the knob where the track was clicked";
  EXPECT_EQ(RegisterOf(r.out, 500), 0) << "決定 closed it";
  // Left alone, the panel shows itself: the glide and the pulses step the
  // music down by four and back.
  const std::string open = demo_start::StartInput() + "200 key DOWN Q\n201 key UP Q\n";
  r = Run(600, open, "500-511");
  EXPECT_EQ(RegisterOf(r.out, 507), 1);
  EXPECT_LT(RegisterOf(r.out, 510), 8);
  r = Run(900, open, "500-511");
  EXPECT_EQ(RegisterOf(r.out, 507), 0);
  EXPECT_EQ(RegisterOf(r.out, 510), 8);
  EXPECT_EQ(RegisterOf(r.out, 511), 10);
}

}  // namespace
