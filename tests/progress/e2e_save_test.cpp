// Whole runs: what the global save keeps from one start of a game to the next.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/picture.h"
#include "restore_fixture.h"
#include "progress/progress_state.h"
#include "script/e2e_harness.h"
#include "shell/input_timeline.h"
#include "shell/app_info.h"
#include "support/demo_start.h"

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

// The picture of a shot as its pixels (RGB rows), empty when it does not
// decode.
std::vector<uint8_t> ShotPixels(const std::filesystem::path& png) {
  std::ifstream in(png, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int32_t bits = 0, w = 0, h = 0;
  if (!DecodePngHeader(file.data(), file.size(), &bits, &w, &h)) return {};
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  if (!DecodePngRows(pixels.data(), 4, w * 4, file.data(), file.size())) return {};
  return pixels;
}

TEST(SlotSaveRuns, ASecondRunThatLoadsTheSaveShowsTheSamePicture) {
  if (!std::filesystem::exists(std::string(TOOLS_BIN_DIR) + "/gkrun")) GTEST_SKIP() << "gkrun is not built";
  E2eGame game;
  const std::vector<uint8_t> png = PicturePng(64, 48, 40, false);
  game.AddFile("Graph/a.png", std::string(png.begin(), png.end()));
  // The first run builds the scene and saves it; a run that finds the save
  // loads it instead (register 2201, which no save keeps, says which).
  game.AddScript("_system.gks",
                 ":start\n"
                 "IFileSet 1, \"_system.gks\"\nIFileSet 3, \"Graph\\\\a.png\"\nIPageInit\n"
                 "ISurfSet 10\nIChrSet 20\n"
                 "IFileChk 1, 2200\n"
                 "If @2201 != 0, \"load\"\n"
                 "LoadPic 10, \"a.png\"\nLoadPicAdd 10, 20, 10, \"a.png\"\n"
                 "CMake 20, 10, 0, 0, 64, 48, 300, 200, 0, 0\nCShow 20, 1\n"
                 "IPageStart 1\nISave 1\n"
                 ":idle\nWait 1\nJump \"idle\"\n"
                 ":load\nILoad 1\nJump \"idle\"\n");
  const std::filesystem::path first = game.Dir() / "first.png", second = game.Dir() / "second.png";
  std::string out;
  ASSERT_EQ(Gkrun(game.Dir(), "--steps 6 --regs 2201 --shot '" + first.string() + "'", &out), 0);
  EXPECT_EQ(out, "reg 2201 = 0\n");
  ASSERT_TRUE(std::filesystem::exists(game.Dir() / "Save" / "QX7D_s01.dat"));
  ASSERT_EQ(Gkrun(game.Dir(), "--steps 6 --regs 2201 --shot '" + second.string() + "'", &out), 0);
  EXPECT_NE(out, "reg 2201 = 0\n") << "the second run found the save";
  const std::vector<uint8_t> a = ShotPixels(first), b = ShotPixels(second);
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "the loaded scene looks as the saved one";
  // (The scene shows: the picture is not all black.)
  size_t lit = 0;
  for (size_t i = 0; i < a.size(); i += 4) lit += (a[i] | a[i + 1] | a[i + 2]) != 0;
  EXPECT_GE(lit, 64u * 48u);
}

// Runs the game for `steps` steps with the input timeline `input`; false
// (with the line at fault) when the timeline does not parse.
::testing::AssertionResult RunWithInput(E2eGame& game, const std::string& input, int steps, E2eResult* out) {
  InputTimeline timeline;
  int line = 0;
  std::string why;
  if (!ParseInputTimeline(input, &timeline, &line, &why))
    return ::testing::AssertionFailure() << "input line " << line << ": " << why;
  UseInputTimeline(&timeline);
  *out = game.Run(steps);
  UseInputTimeline(nullptr);
  return ::testing::AssertionSuccess();
}

// The demo: its first page turned by a click and Return, the second saved
// with S, the third reached by Return and a second Return that keeps the
// (empty) name the story asks for between them; A loads the save (the
// second page starts again), Backspace steps back a page through the ring.
TEST(SlotSaveRuns, TheDemoLoadsItsSaveAndStepsBackAPage) {
  E2eGame game;
  game.AddDemoScripts();
  if (!game.AddDemoPictures()) GTEST_SKIP() << "demopics is not built";
  const std::string turns =
      demo_start::StartInput() + "320 button DOWN left\n322 button UP left\n600 key DOWN Return\n602 key UP Return\n"
      "1000 key DOWN S\n1002 key UP S\n1150 key DOWN Return\n1152 key UP Return\n"
      "1200 key DOWN Return\n1202 key UP Return\n";
  struct Case {
    const char* what;
    std::string input;
    int32_t page;
  } cases[] = {
      {"the third page", turns, 3},
      {"A loads the save of the second", turns + "1250 key DOWN A\n1252 key UP A\n", 2},
      {"Backspace steps back a page", turns + "1250 key DOWN Backspace\n1252 key UP Backspace\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    E2eResult r;
    ASSERT_TRUE(RunWithInput(game, c.input, 1270, &r));
    ASSERT_EQ(r.exitStatus, 0);
    EXPECT_EQ(Progress.PageWord & kPageWordIdMask, c.page);
    EXPECT_EQ(r.Reg(131), 1) << "the room is up";
  }
}

// The demo's title: つづきから cannot be chosen before there is a save; a
// run that saves the second page with S leaves one, and a second run that
// chooses つづきから builds the room and comes back to that page.
TEST(SlotSaveRuns, TheDemoTitlesContinueBringsTheSavedPageBack) {
  E2eGame game;
  game.AddDemoScripts();
  if (!game.AddDemoPictures()) GTEST_SKIP() << "demopics is not built";
  const auto run = [&game](const std::string& input, int steps) {
    E2eResult r;
    EXPECT_TRUE(RunWithInput(game, input, steps, &r));
    return r;
  };
  const std::string choose = demo_start::ClickChoice(1, demo_start::kRoomStep);
  E2eResult r = run(choose, 300);
  ASSERT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.Reg(131), 0) << "no save: the title stays";
  r = run(demo_start::StartInput() + "320 button DOWN left\n322 button UP left\n600 key DOWN Return\n"
                                     "602 key UP Return\n1000 key DOWN S\n1002 key UP S\n",
          1100);
  ASSERT_EQ(r.exitStatus, 0);
  ASSERT_EQ(Progress.PageWord & kPageWordIdMask, 2);
  ASSERT_TRUE(std::filesystem::exists(game.Dir() / "Save" / "QX7D_s00.dat"));
  r = run(choose, 300);
  ASSERT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.Reg(131), 1) << "the room is up";
  EXPECT_EQ(Progress.PageWord & kPageWordIdMask, 2) << "the saved page";
  r = run(demo_start::StartInput(), 300);
  EXPECT_EQ(Progress.PageWord & kPageWordIdMask, 1) << "はじめる starts from the first page";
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
