// Whole runs: what the global save keeps from one start of a game to the next.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  game.AddDemoScripts();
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

TEST(SlotSaveRuns, TwoRunsAtTheSameTimeWriteTheSameSlotFile) {
  if (!std::filesystem::exists(std::string(TOOLS_BIN_DIR) + "/gkrun")) GTEST_SKIP() << "gkrun is not built";
  E2eGame game;
  game.AddScript("_system.gks",
                 ":start\n"
                 "IFileSet 1, \"_system.gks\"\n"
                 "IPageInit\n"
                 "IPageStart 1\n"
                 "Wait 3\n"
                 "ISave 0\n"
                 "IFileChk 0, 200\n"
                 ":idle\nWait 1\nJump \"idle\"\n");
  const std::filesystem::path slot = game.Dir() / "Save" / "QX7D_s00.dat";
  std::string first, out;
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(Gkrun(game.Dir(), "--steps 80 --regs 200-204 --time 2024-05-06T07:08:09", &out), 0);
    EXPECT_EQ(out, "reg 200 = 2024\nreg 201 = 5\nreg 202 = 6\nreg 203 = 7\nreg 204 = 8\n");
    std::ifstream in(slot, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 226836u);
    if (run == 0) first = bytes;
    EXPECT_TRUE(bytes == first) << "the second run wrote other bytes";
    std::filesystem::remove(slot);
  }
  EXPECT_EQ(Gkrun(game.Dir(), "--steps 1 --time 2024-13-01T00:00:00", &out), 2);
}

TEST(SlotSaveRuns, TheMemorySavesOfTheShutdownComeBackInTheNextRun) {
  E2eGame game;
  game.AddScript("_system.gks",
                 ":start\n"
                 "@23 = 0x10000\n"
                 "IPageStart 1\n"
                 ":idle\nWait 1\nJump \"idle\"\n");
  ASSERT_EQ(game.Run(3).exitStatus, 0);
  const std::filesystem::path resume = game.Dir() / "00";
  ASSERT_TRUE(std::filesystem::exists(resume));
  EXPECT_EQ(std::filesystem::file_size(resume), 10887392u);
  game.AddScript("_system.gks",
                 ":start\n"
                 "IQSaveCtrl 1\n"
                 "IQSaveCtrl 16, 200\n"
                 "IFileChk 0x800000, 201\n"
                 ":idle\nWait 1\nJump \"idle\"\n");
  E2eResult r = game.Run(3);
  ASSERT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.Reg(200), 1);
  EXPECT_NE(r.Reg(202), 0) << "the pushed entry has its time";
  EXPECT_FALSE(std::filesystem::exists(resume)) << "read once";
}

}  // namespace
