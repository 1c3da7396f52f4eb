// The demo's menus, run by gkrun on the demo's scripts and pictures: one
// click on the close box shows the quit confirmation and its はい quits,
// the title's はじめる starts the room at once and its 終了 asks for the
// confirmation, and a round button of the room lights under the mouse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/picture_fixtures.h"
#include "platform/image_codec.h"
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
// step 2 to 151, its choices at (300, 330), (300, 380) and (300, 430); the
// room comes at step 152. The confirmation's panel at (240, 220) has a brown
// border, はい at (270, 310).
constexpr uint32_t kPanelBorder = 0x785A3C;

TEST_F(DemoMenus, OneClickOnTheCloseBoxShowsTheConfirmationWhoseYesQuits) {
  const std::string click = "250 close\n255 mouse 330 330\n257 button DOWN left\n258 button UP left\n";
  std::vector<uint32_t> shot;
  ToolRun r = Run(256, click, "10", &shot);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 10), 0);
  EXPECT_EQ(At(shot, 241, 221), kPanelBorder);
  r = Run(400, click, "10");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 10), 1);  // quit: the run ended early, normally
}

TEST_F(DemoMenus, TheTitlesChoices) {
  // はじめる: the room comes at once (register 131), not at step 152.
  const auto choose = [](int y) {
    return "100 mouse 400 " + std::to_string(y) + "\n102 button DOWN left\n103 button UP left\n";
  };
  ToolRun r = Run(110, choose(350), "131");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 131), 1);
  r = Run(110, "", "131");
  EXPECT_EQ(RegisterOf(r.out, 131), 0);
  // 終了 opens the quit confirmation; the title stays.
  std::vector<uint32_t> shot;
  r = Run(106, choose(450), "131", &shot);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(At(shot, 241, 221), kPanelBorder);
  EXPECT_EQ(RegisterOf(r.out, 131), 0);
}

TEST_F(DemoMenus, ARoundButtonLightsUnderTheMouse) {
  ToolRun r = Run(195, "190 mouse 600 91\n", "94");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 94), 1);
  r = Run(195, "190 mouse 688 91\n", "94");
  EXPECT_EQ(RegisterOf(r.out, 94), 2);
  r = Run(195, "190 mouse 644 91\n", "94");
  EXPECT_EQ(RegisterOf(r.out, 94), 0);
}

}  // namespace
