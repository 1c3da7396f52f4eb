// Animation channels in a game run by gkrun: a move over a register block
// comes to its end values, and a click ends a move where it stands.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "graphics/picture_fixtures.h"

namespace {

// Block 200 (as a Chr's words: x 206, y 207, z 208, priority 209, scales
// 217 and 218) moves from (656, 428, 256, 5) to the centre at depth 512,
// priority 9, seen from 256, in two frames. Block 240 moves its depth from
// 100 to 200 over 100 frames, ending early on a button.
const char kGame[] = R"(:start
@206 = 656
@207 = 428
@208 = 256
@209 = 5
@217 = 0x3F800000
@218 = 0x3F800000
@248 = 100
AutoDBCtrl 190, 256, 0, 0, 200
AutoDBCtrl 190, 256, 1, 0, 240
AutoDBCtrl 190, 512, 20, 0x1010, 0, 256, 0, 0, 0, 512, 9
AutoDBCtrl 190, 512, 21, 0x1010, 0x1000000, 256, 0, 0, 0, 200, 0
AutoDBCtrl 191, 768, 2, 0, 20
AutoDBCtrl 192, 768, 100, 1, 21
:idle
Wait 1000
Jump "idle"
)";

class AnimE2e : public ::testing::Test {
 protected:
  std::string dir_;
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(TOOLS_BIN_DIR) / "gkrun")) GTEST_SKIP() << "gkrun not built";
    dir_ = MakeGameFolder();
    ASSERT_FALSE(dir_.empty());
    WriteFile(dir_ + "/game/Script/_system.gks", std::vector<uint8_t>(kGame, kGame + sizeof kGame - 1));
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::map<int, int32_t> Run(int steps, const std::string& input) {
    std::ofstream(dir_ + "/input.txt") << input;
    const std::string cmd = "cd '" + dir_ + "' && '" + (std::filesystem::path(TOOLS_BIN_DIR) / "gkrun").string() +
                            "' game --steps " + std::to_string(steps) +
                            " --input input.txt --regs 190-260 >out.txt 2>err.txt";
    const int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    std::ifstream in(dir_ + "/out.txt");
    std::map<int, int32_t> reg;
    for (std::string line; std::getline(in, line);) {
      int n = 0;
      long v = 0;
      if (std::sscanf(line.c_str(), "reg %d = %ld", &n, &v) == 2) reg[n] = static_cast<int32_t>(v);
    }
    return reg;
  }
};

TEST_F(AnimE2e, MovesComeToTheirEndAndAClickEndsOneWhereItStands) {
  std::map<int, int32_t> r = Run(90, "");
  EXPECT_EQ(r[190], 1);
  EXPECT_EQ(r[191], 1);
  EXPECT_EQ(r[192], 1);
  EXPECT_EQ(r[206], 400);
  EXPECT_EQ(r[207], 300);
  EXPECT_EQ(r[208], 512);
  EXPECT_EQ(r[209], 9);
  EXPECT_EQ(r[217], 0x3F000000) << "scale 0.5";
  EXPECT_EQ(r[224], 1) << "changed";
  const int32_t running = r[248];
  EXPECT_GT(running, 100);
  EXPECT_LT(running, 200);
  // A click at step 100 ends the long move there; it stays where it stood.
  const std::string click = "100 button DOWN left\n101 button UP left\n";
  const int32_t clicked = Run(130, click)[248];
  EXPECT_GT(clicked, running);
  EXPECT_LT(clicked, 200);
  EXPECT_EQ(Run(260, click)[248], clicked);
  EXPECT_EQ(Run(260, "")[248], 200) << "without the click it comes to its end";
}

}  // namespace
