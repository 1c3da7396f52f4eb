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
#include "script/e2e_harness.h"
#include "script/registers.h"
#include "shell/input_timeline.h"
#include "shell/startup.h"
#include "text/message_state.h"
#include "text_fixture.h"

namespace {

using text_test::HaveGothicFace;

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

// Every escape of styles, ruby, faces, names, voices and stand pictures,
// none built yet: the text around them must type as without them.
std::string PendingEscapes() {
  std::string faceInit = "\\FaceInit(1";
  for (int i = 0; i < 33; ++i) faceInit += ",0";
  faceInit += ")";
  return "\\Shadow(1,0,7)\\ShadowR(1,0,7)\\FontCol(0,1,2,3,4,5,6,7)\\Col(5,6)\\ColS(5,6,7,8)\\ColF(257,5,6)"
         "\\RA(\"x\")\\R(\"Q\",\"R\")" +
         faceInit +
         "\\FaceConv(0,1,2,3,4,5,6)\\Face(3,4)\\FaceMode(0,255)\\Name(0,1)\\NameR(0,1)\\NameGet(0,1,300,2)"
         "\\Voice(0,1,2,100)\\Efc(1)\\EfcR(1)\\DifTbl(1,2,3,4,5,6,7,8,9,10)\\DifCur(1,2,3,4,5)"
         "\\StandS(10,0,103,299)\\StandM(10,0,103)\\StandW()\\StandE()";
}

struct Character {
  int x, y;  // pen at double size
  bool full;
};

// The picture: the panel, and on it the text boxes (each character a box
// of its advance by 48, inset one pixel, at double size) halved: a block of
// c text pixels of 4 is (4 - c) quarters of the panel.
std::vector<uint32_t> WantedPage(const std::vector<Character>& text) {
  std::vector<uint32_t> page(800 * 600, 0);
  std::vector<uint8_t> ink(800 * 200, 0);
  for (const Character& c : text) {
    const int w = c.full ? 48 : 24;
    for (int y = c.y + 1; y < c.y + 47; ++y)
      for (int x = c.x + 1; x < c.x + w - 1; ++x) ink[y * 800 + x] = 1;
  }
  for (int by = 0; by < kPanelH; ++by)
    for (int bx = 0; bx < kPanelW; ++bx) {
      int n = 0;
      for (int k = 0; k < 4; ++k) n += ink[(2 * by + (k >> 1)) * 800 + 2 * bx + (k & 1)];
      const uint32_t v = static_cast<uint32_t>((4 - n) * 0xE0 / 4);
      page[(kPanelY + by) * 800 + kPanelX + bx] = n ? (v << 16 | v << 8 | v) : kPanel;
    }
  return page;
}

const std::vector<Character> kFirstPage = {{0, 0, false}, {24, 0, false}, {0, 56, false}, {24, 56, false}};
const std::vector<Character> kSecondPage = {{0, 0, false}, {24, 0, false}};

bool ReadRgbPng(const std::string& path, std::vector<uint32_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> rgb;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const bool ok = w == 800 && h == 600 && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB &&
                  png_get_bit_depth(png, info) == 8;
  rgb.assign(static_cast<size_t>(w) * h * 3, 0);
  std::vector<png_bytep> rows(h);
  for (uint32_t r = 0; r < h; ++r) rows[r] = rgb.data() + static_cast<size_t>(r) * w * 3;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  out->assign(800 * 600, 0);
  for (size_t i = 0; ok && i < out->size(); ++i)
    (*out)[i] = static_cast<uint32_t>(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
  return ok;
}

std::string FirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
  for (size_t i = 0; i < want.size(); ++i)
    if ((got[i] & 0xFFFFFF) != (want[i] & 0xFFFFFF)) {
      char line[96];
      std::snprintf(line, sizeof line, "(%zu, %zu): %06X, want %06X", i % 800, i / 800, got[i] & 0xFFFFFF,
                    want[i] & 0xFFFFFF);
      return line;
    }
  return "";
}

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
    const std::string png = (game_.Dir() / "shot.png").string();
    const std::string out = (game_.Dir() / "out.txt").string();
    std::filesystem::remove(png);
    const std::string gkrun = gkrun_.string(), dir = game_.Dir().string(), count = std::to_string(steps);
    const std::string input = (game_.Dir() / "input.txt").string();
    const std::string cmd = "'" + gkrun + "' '" + dir + "' --steps " + count + " --input '" + input +
                            "' --box-font --shot '" + png + "' --regs 200-213 >'" + out + "' 2>/dev/null";
    const int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << cmd;
    std::map<int, int32_t> regs;
    std::ifstream in(out);
    std::string reg, eq;
    int n;
    int32_t v;
    while (in >> reg >> n >> eq >> v) regs[n] = v;
    if (shot) {
      EXPECT_TRUE(ReadRgbPng(png, shot));
    }
    return regs;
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

// The escapes still to be built change nothing: the same pixels and
// registers as the text alone, in process.
TEST(MessageEndToEnd, PendingEscapesLeaveTheTextAlone) {
  if (!HaveGothicFace()) GTEST_SKIP() << "no fixed-pitch Gothic face installed";
  struct Outcome {
    std::vector<uint32_t> pixels;
    std::vector<int32_t> registers;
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
    return o;
  };
  const Outcome plain = run("");
  const Outcome mixed = run(PendingEscapes());
  ASSERT_EQ(plain.pixels.size(), 800u * 600u);
  EXPECT_EQ(FirstDifference(plain.pixels, WantedPage(kFirstPage)), "");
  EXPECT_EQ(FirstDifference(mixed.pixels, plain.pixels), "");
  EXPECT_EQ(mixed.registers, plain.registers);
  int notYet = 0;
  for (const std::string& l : mixed.log) notYet += l.find("has no run handler yet") != std::string::npos;
  EXPECT_EQ(notYet, 20) << "one line per escape row still to be built";
}

// The demo's message window: its first page typed and waiting, turned by a
// click to its last line, then by Return to the second page.
TEST(MessageEndToEnd, TheDemoTypesItsPagesAndTurnsThem) {
  if (!HaveGothicFace()) GTEST_SKIP() << "no fixed-pitch Gothic face installed";
  E2eGame game;
  game.AddDemoScripts();
  InputTimeline timeline;
  int line = 0;
  std::string why;
  ASSERT_TRUE(ParseInputTimeline("1 mouse 400 300\n320 button DOWN left\n322 button UP left\n"
                                 "600 key DOWN Return\n602 key UP Return\n",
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
      {1100, 2, "after Return the second page's three lines, waiting"},
  };
  for (const Case& c : cases) {
    const E2eResult r = game.Run(c.steps);
    ASSERT_EQ(r.exitStatus, 0);
    const MessageWindow& w = MessageWindowTable[0];
    EXPECT_EQ(w.windowId, 31) << c.what;
    EXPECT_EQ(w.line, c.line) << c.what;
    EXPECT_EQ(w.waiting, 1) << c.what;
    EXPECT_GT(w.column, 30) << c.what;
  }
  PlatformUseBoxFont(false);
  UseInputTimeline(nullptr);
}

}  // namespace
