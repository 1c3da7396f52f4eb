// Whole runs: what the global save keeps from one start of a game to the next.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "script/e2e_harness.h"
#include "shell/app_info.h"

namespace {

// gkrun on the folder; its standard output in *out, its exit status returned.
int Gkrun(const std::filesystem::path& folder, const std::string& args, std::string* out) {
  std::string cmd = std::string(TOOLS_BIN_DIR) + "/gkrun '" + folder.string() + "' " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[256];
  out->clear();
  while (fgets(buf, sizeof buf, p)) *out += buf;
  int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(GlobalSaveRuns, AGameRunTwiceKeepsItsCountAndFullScreen) {
  if (!std::filesystem::exists(std::string(TOOLS_BIN_DIR) + "/gkrun")) GTEST_SKIP() << "gkrun is not built";
  E2eGame game;
  game.AddScript("_system.gks",
                 ":start\n"
                 "ILoadGbl\n"
                 "IGblValGet 200, 100, 1\n"
                 "@200 = @200 + 1\n"
                 "IGblValSet 100, 200, 1\n"
                 "IGblFlgGet 201, 21\n"
                 "IGblValGet 202, 11, 1\n"
                 "IGblFlgSet 21\n"
                 ":idle\nWait 1\nJump \"idle\"\n");
  std::string out;
  ASSERT_EQ(Gkrun(game.Dir(), "--steps 2 --regs 200-201", &out), 0);
  EXPECT_EQ(out, "reg 200 = 1\nreg 201 = 0\n");
  ASSERT_TRUE(std::filesystem::exists(game.Dir() / "QX7D_gbl.dat"));
  ASSERT_EQ(Gkrun(game.Dir(), "--steps 2 --regs 200-202", &out), 0);
  // The second start began in full screen; the window's place came back too.
  EXPECT_EQ(out.substr(0, out.rfind("reg 202")), "reg 200 = 2\nreg 201 = 1\n");
  EXPECT_NE(out.find("reg 202 = "), std::string::npos);
  EXPECT_EQ(out.find("reg 202 = 0\n"), std::string::npos);
}

TEST(GlobalSaveRuns, TheDemoCountsItsRunsInTheWindowTitle) {
  E2eGame game;
  std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "demo" / "_system.gks",
                             game.Dir() / "_system.gks");
  for (int run = 1; run <= 2; ++run) {
    E2eResult r = game.Run(3);
    ASSERT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.Reg(101), run);
    const AppInfoEntry* title = FindAppInfo(0);
    ASSERT_NE(title, nullptr);
    // (The input follows in the title: the input tests read it.)
    const std::string prefix = "Vorlane Engine Demo - run " + std::to_string(run) + " - ";
    EXPECT_EQ(std::string(title->text).substr(0, prefix.size()), prefix);
  }
}

}  // namespace
