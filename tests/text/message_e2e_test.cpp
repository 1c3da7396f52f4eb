// End to end: a game types two pages into a message window (a keyed text
// surface shown halved by a mode-17 Chr fitted by CAdjMsg, over a light
// panel) and waits at "\p"; the player turns the pages with a click and with
// Return through gkrun --input. Registers set after each wait, read at
// chosen step counts, show when it ended; the shots are compared with
// pictures built here from the box font's rule.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "progress/page_state.h"
#include "script/e2e_harness.h"
#include "script/registers.h"
#include "shell/input_timeline.h"
#include "shell/startup.h"
#include "text/message_state.h"
#include "shot_fixture.h"
#include "text_fixture.h"
#include "support/demo_start.h"

namespace {

using text_test::Character;
using text_test::DrawWantedWindow;
using text_test::FirstDifference;
using text_test::HaveGothicFace;
using text_test::ReadRgbPng;

constexpr uint32_t kPanel = 0xE0E0E0;
constexpr int kPanelX = 100, kPanelY = 400, kPanelW = 400, kPanelH = 100;

// Font number 18 is set 0, slot 0 (24 x 12); the window's sizes are given
// with \md: advance 24, line height 28. The text surface is twice the shown
// size; smooth text is on, so the text is drawn at double size.
std::string Game(const std::string& firstPageMiddle) {
  return ":start\n"
         "FontCtrl 0, 256\n"
         "FontCtrl 0, 273, 0, 1\n"
         "FontCtrl 0, 274, 0, \"Gothic\"\n"
         "FontCtrl 0, 289, 0, 24, 12, 400\n"
         "FontCtrl 0, 305, 18, 0, 0\n"
         "FontCtrl 0, 0\n"
         "VoiceChrSet 1, 5, 0, -1, -1, -1, -1, \"Ann\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"\n"
         "IGblFlgSet 5\n"
         "SMake 10, 400, 100\n"
         "SFillR 10, 0, 0, -1, -1, -2039584\n"
         "CMake 10, 10, 0, 0, 400, 100, 100, 400, 0, 0\n"
         "CShow 10, 1\n"
         "SMake 20, 800, 200\n"
         "SFillR 20, 0, 0, -1, -1, -16711936\n"
         "CMake 20, 20, 0, 0, 400, 100, 100, 400, 0, 1\n"
         "CCKey 20, -16711936\n"
         "CExtDraw 20, 17\n"
         "CAdjMsg 20, 0, 0\n"
         "CShow 20, 1\n"
         "TSet 20, 18, 0, 0, 0, 0, 0, 0\n"
         "{20 \\md 0, 18, 12, 24, 24, 28;\\e\\TextWait(32)A" +
         firstPageMiddle +
         "B\\n\\wCD\\r\\p}\n"
         "@201 = 1\n"
         "{20 \\eEF\\p}\n"
         "@202 = 1\n"
         "MsgRect 0, 99, 210, 211, 212, 213\n"
         ":idle\n"
         "Wait 1\n"
         "Jump \"idle\"\n";
}

// Every escape of styles, ruby, faces, names, voices and stand pictures in
// the middle of the first line: from there on the text is in colour 1; "Q"
// is drawn by \R( (with no ruby), "Ann" by \Name( and again by \NameR(
// (its ruby name is empty); \NameGet( copies the name into register 300
// and \Voice( records the page's voice (its file is missing); the face,
// name-plate and stand escapes draw nothing here (no face Chr, no page, the
// stand channels never move, so \StandW( and \StandE( come before \StandM(
// starts one).
constexpr uint32_t kColour1 = 0x3060A0;
std::string EveryEscape() {
  std::string faceInit = "\\FaceInit(1";
  for (int i = 0; i < 33; ++i) faceInit += ",0";
  faceInit += ")";
  const std::string c = std::to_string(kColour1);
  return "\\FontCol(1," + c + "," + c + "," + c + "," + c + "," + c + "," + c + "," + c +
         ")\\Shadow(1,0,7)\\ShadowR(1,0,7)\\Col(1,1)\\ColS(1,1)\\ColF(257,1,1)\\RA(\"\")\\R(\"Q\",\"\")" + faceInit +
         "\\FaceConv(0,1,2,3,4,5,6)\\Face(3,4)\\FaceMode(0,255)\\Name(0,1)\\NameR(0,1)\\NameGet(0,1,300,2)"
         "\\Voice(0,1,2,100)\\Efc(1)\\EfcR(1)\\DifTbl(1,2,3,4,5,6,7,8,9,10)\\DifCur(1,2,3,4,5)"
         "\\StandS(-1,0,103,299)\\StandW()\\StandE()\\StandM(10,0,103)";
}

// The picture: the panel, and on it the text boxes.
std::vector<uint32_t> WantedPage(const std::vector<Character>& text) {
  std::vector<uint32_t> page(800 * 600, 0);
  DrawWantedWindow(page, text, kPanelX, kPanelY, kPanelW, kPanelH, kPanel);
  return page;
}

const std::vector<Character> kFirstPage = {{0, 0, false}, {24, 0, false}, {0, 56, false}, {24, 56, false}};
const std::vector<Character> kSecondPage = {{0, 0, false}, {24, 0, false}};

class MessageGkrun : public ::testing::Test {
 protected:
  void SetUp() override {
    gkrun_ = std::filesystem::path(TOOLS_BIN_DIR) / "gkrun";
    if (!std::filesystem::exists(gkrun_)) GTEST_SKIP() << "gkrun not built";
    if (!HaveGothicFace()) GTEST_SKIP() << "no fixed-pitch Gothic face installed";
    game_.AddScript("_system.gks", Game(""));
    game_.AddFile("input.txt",
                  "# the pointer on the picture, a click, then Return\n"
                  "1 mouse 400 300\n"
                  "100 button DOWN left\n"
                  "103 button UP left\n"
                  "150 key DOWN Return\n"
                  "153 key UP Return\n");
  }
  // gkrun for `steps` steps: the registers it printed, and the shot.
  std::map<int, int32_t> Run(int steps, std::vector<uint32_t>* shot) {
    return text_test::RunGkrun(gkrun_, game_.Dir(), steps, "200-213", shot);
  }
  std::filesystem::path gkrun_;
  E2eGame game_;
};

TEST_F(MessageGkrun, TwoPagesTurnedByAClickAndByReturn) {
  std::vector<uint32_t> shot;
  // Waiting at the first page: its two lines on the panel.
  std::map<int, int32_t> r = Run(100, &shot);
  EXPECT_EQ(r[201], 0) << "the click of step 100 ends the wait in that step; the script goes on at the next";
  EXPECT_EQ(FirstDifference(shot, WantedPage(kFirstPage)), "");
  r = Run(101, nullptr);
  EXPECT_EQ(r[201], 1);
  EXPECT_EQ(r[202], 0);
  // Waiting at the second page, cleared and typed anew; the held button
  // from the click does not turn it.
  r = Run(150, &shot);
  EXPECT_EQ(r[202], 0);
  EXPECT_EQ(FirstDifference(shot, WantedPage(kSecondPage)), "");
  r = Run(151, nullptr);
  EXPECT_EQ(r[202], 1);
  // MsgRect copies the extents of "EF" (window units) into 210 to 213.
  EXPECT_EQ(r[210], 0);
  EXPECT_EQ(r[211], 0);
  EXPECT_EQ(r[212], 24);
  EXPECT_EQ(r[213], 28);
}

TEST_F(MessageGkrun, TypingTakesItsTime) {
  // \TextWait(32): two steps a character. The first page is reached at step
  // 1; "A" appears at step 3, "B" at step 5, then "CD" at once (\w).
  std::vector<uint32_t> shot;
  Run(2, &shot);
  EXPECT_EQ(FirstDifference(shot, WantedPage({})), "");
  Run(3, &shot);
  EXPECT_EQ(FirstDifference(shot, WantedPage({kFirstPage[0]})), "");
  Run(5, &shot);
  EXPECT_EQ(FirstDifference(shot, WantedPage(kFirstPage)), "");
}

// Every escape of the middle of the first line does what it says, in
// process: the picture and the registers that follow from them.
TEST(MessageEndToEnd, EveryRichEscapeInOnePage) {
  if (!HaveGothicFace()) GTEST_SKIP() << "no fixed-pitch Gothic face installed";
  struct Outcome {
    std::vector<uint32_t> pixels;
    std::vector<int32_t> registers;
    std::vector<int32_t> pageVoice;
    std::vector<std::string> log;
  };
  auto run = [](const std::string& middle) {
    E2eGame game;
    game.AddScript("_system.gks", Game(middle));
    Outcome o;
    auto old = SetDebugLogSink([&o](uint32_t, const std::string& l) { o.log.push_back(l); });
    PlatformUseBoxFont(true);
    ShotRequest shot;
    const int code = RunEngineHeadless(game.Dir().c_str(), 80, &shot);
    PlatformUseBoxFont(false);
    SetDebugLogSink(old);
    EXPECT_EQ(ExitStatusFromCode(code), 0);
    EXPECT_TRUE(shot.taken);
    o.pixels = shot.pixels;
    o.registers.assign(RegisterFile, RegisterFile + kRegisterCount);
    o.pageVoice.assign(PageVoice, PageVoice + kPageVoiceWords);
    o.pageVoice.push_back(PageVoiceSet);
    return o;
  };
  const Outcome plain = run("");
  const Outcome rich = run(EveryEscape());
  ASSERT_EQ(plain.pixels.size(), 800u * 600u);
  EXPECT_EQ(FirstDifference(plain.pixels, WantedPage(kFirstPage)), "");
  std::vector<Character> want = {{0, 0, false}, {24, 0, false, kColour1}};  // A, then Q
  for (int i = 0; i < 6; ++i) want.push_back({48 + 24 * i, 0, false, kColour1});  // "Ann" twice
  want.push_back({192, 0, false, kColour1});  // B
  want.push_back({0, 56, false, kColour1});   // C and D
  want.push_back({24, 56, false, kColour1});
  EXPECT_EQ(FirstDifference(rich.pixels, WantedPage(want)), "");
  std::vector<int32_t> registers = plain.registers;
  registers[300] = 'A' | 'n' << 8 | 'n' << 16;
  EXPECT_EQ(rich.registers, registers);
  EXPECT_EQ(rich.pageVoice, (std::vector<int32_t>{0, 1, 2, 100, 1}));
  EXPECT_EQ(plain.pageVoice, (std::vector<int32_t>{0, 0, 0, 0, 0}));
  for (const std::string& l : rich.log) EXPECT_EQ(l.find("has no run handler yet"), std::string::npos) << l;
}

// The demo's message window: its first page typed and waiting, turned by a
// click to its last line, then by Return to the second page.
TEST(MessageEndToEnd, TheDemoTypesItsPagesAndTurnsThem) {
  if (!HaveGothicFace()) GTEST_SKIP() << "no fixed-pitch Gothic face installed";
  E2eGame game;
  game.AddDemoScripts();
  if (!game.AddDemoPictures()) GTEST_SKIP() << "demopics is not built";
  InputTimeline timeline;
  int line = 0;
  std::string why;
  ASSERT_TRUE(ParseInputTimeline(demo_start::StartInput() +
                                     "320 button DOWN left\n322 button UP left\n600 key DOWN Return\n602 key UP Return\n",
                                 &timeline, &line, &why));
  UseInputTimeline(&timeline);
  PlatformUseBoxFont(true);
  struct Case {
    int steps;
    int32_t line;
    const char* what;
  };
  const Case cases[] = {
      {300, 1, "the first page's two lines typed, waiting"},
      {560, 2, "after the click its third line, waiting again"},
      {1100, 1, "after Return the second page's two lines, waiting"},
  };
  for (const Case& c : cases) {
    const E2eResult r = game.Run(c.steps);
    ASSERT_EQ(r.exitStatus, 0);
    // The window of id 31 (the backlog's has a table entry too).
    const MessageWindow* found = nullptr;
    for (const MessageWindow& m : MessageWindowTable)
      if (m.windowId == 31) found = &m;
    ASSERT_NE(found, nullptr) << c.what;
    const MessageWindow& w = *found;
    EXPECT_EQ(w.line, c.line) << c.what;
    EXPECT_EQ(w.waiting, 1) << c.what;
    EXPECT_GT(w.column, 30) << c.what;
  }
  PlatformUseBoxFont(false);
  UseInputTimeline(nullptr);
}

}  // namespace
