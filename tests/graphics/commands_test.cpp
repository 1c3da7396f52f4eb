// The surface, cell, Chr and display commands from scripts: headless runs
// of script lines checked against registers (a Chr's words reach them
// through CCopyReg), and an engine kept up between frame steps where what
// the commands leave is not in registers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/chr.h"
#include "graphics/chr_commands.h"
#include "graphics/graphics_state.h"
#include "graphics/picture_cache.h"
#include "graphics/surface_commands.h"
#include "picture_fixtures.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/window.h"
#include "progress/progress_state.h"
#include "progress/surf_build_log.h"
#include "script/flow.h"
#include "script/e2e_harness.h"
#include "shell/app_info.h"
#include "shell/input.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/startup.h"

namespace {

// Drives the graphics commands through short scripts in two ways. RunCases starts a game for each
// row of a table, runs it for the row's number of steps and compares registers in the result;
// DumpReg finds a Chr's words among them. ScriptFrameTest leaves the engine running after one
// settle frame, so a test can call FrameStep itself and look at RegisterFile, the Chr records, the
// surfaces and the name table. kIdle stands between a script's own lines and its extra labels, so
// control does not fall into them.
const char kIdle[] = ":idle\nWait 1000\nJump \"idle\"\n";

// Registers are integers, so an expected float is given by its bits: 0.5f is 0x3F000000. The
// comparison is exact, with no tolerance for a scale computed in another precision.
int32_t FloatBits(float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Building the string from a range keeps the zero bytes of a PNG, at which a string built from a C
// string would stop.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A w x h RGB picture of one colour.
std::vector<uint8_t> FlatPng(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  PngPicture pngPic;
  pngPic.width = w;
  pngPic.height = h;
  pngPic.rows.clear();
  pngPic.rows.reserve(size_t{w} * h * 3);
  for (uint32_t i = 0; i < w * h; ++i) {
    pngPic.rows.push_back(r);
    pngPic.rows.push_back(g);
    pngPic.rows.push_back(b);
  }
  return MakePng(pngPic);
}

// A register of CCopyReg's dump of a Chr from `reg`: words 0 to 22, then 28 to 38.
int DumpReg(int reg, int word) { return word < 23 ? reg + word : reg + 23 + (word - 28); }

struct LinesCase {
  const char* name;
  std::string lines;  // after ":start"; the script then idles
  // The count matters to the rows that wait: the same CSrcA command leaves @301 at 0 after three
  // steps and at 1 after four.
  int steps;
  std::vector<std::pair<int, int32_t>> regs;
  std::string extra = "";  // labels after the idle loop
};

void RunCases(const std::vector<LinesCase>& cases) {
  for (const LinesCase& c : cases) {
    E2eGame game;
    game.AddFile("Graph/a.png", Bytes(FlatPng(2, 2, 10, 20, 30)));
    game.AddFile("Graph/b.png", Bytes(FlatPng(1, 1, 1, 2, 3)));
    game.AddScript("_system.gks", ":start\n" + c.lines + kIdle + c.extra);
    E2eResult r = game.Run(c.steps);
    EXPECT_EQ(r.exitStatus, 0) << c.name;
    for (const auto& [reg, want] : c.regs) EXPECT_EQ(r.Reg(reg), want) << c.name << ": register " << reg;
  }
}

// Some results worked out. CPosM 0x20 adds 6 to a y of 4, giving 10. CTone 256 and 511 give white
// with 511 minus the tone, so 255 and 0, while 100 stays 100 with black. CReductXY reads -65536 as
// -1.0 for x and leaves y at 0.5. CAdjMsg with (4, 6) takes the source x from 10 to 4 + 2 * (10 -
// 4) = 16, y from 20 to 6 + 2 * (20 - 6) = 34, and the size from 30 x 40 to 60 x 80.
TEST(GraphicsCommandLines, ChrCommandsAgainstRegisters) {
  // A dump fills 34 registers, so rows that take several place them 40 apart. From 4966 the last
  // one is 4999 and the dump is made; from 4967 it would be 5000, outside the file, so nothing is
  // written and @4967 keeps its 55. CSrcA with 3 holds the script in steps 1 to 3, and @301 is set
  // in step 4. CCellA with 2 takes cell 1, source (4, 4) and size 2 x 3, and lets the script go on
  // in step 3.
  RunCases({
      {"CPosM 0x11 sets x to 5, then adds 5", "CMake 5\nCPosM 5, 0x11, 5\nCCopyReg 300, 5\n", 1,
       {{DumpReg(300, 6), 10}, {DumpReg(300, 7), 0}}},
      {"CPosM adds to the current values", "CMake 5\nCPos 5, 3, 4\nCPosM 5, 0x20, 0, 6\nCCopyReg 300, 5\n", 1,
       {{DumpReg(300, 6), 3}, {DumpReg(300, 7), 10}}},
      {"CPos with only x moves x only", "CMake 5, 0, 0, 0, 0, 0, 1, 2, 3, 4\nCPos 5, 10\nCCopyReg 300, 5\n", 1,
       {{DumpReg(300, 6), 10}, {DumpReg(300, 7), 2}, {DumpReg(300, 8), 3}, {DumpReg(300, 9), 4},
        {DumpReg(300, 10), FloatBits(1.0f)}}},
      {"CPos's factor is num / den in single precision", "CMake 5\nCPos 5, 0, 0, 0, 0, 1, 3\nCCopyReg 300, 5\n", 1,
       {{DumpReg(300, 10), FloatBits(1.0f / 3.0f)}}},
      {"CTone 256 is untoned white, 511 fully white, 100 dark",
       "CMake 5\nCTone 5, 256\nCCopyReg 300, 5\nCTone 5, 511\nCCopyReg 340, 5\nCTone 5, 100\nCCopyReg 380, 5\n", 1,
       {{DumpReg(300, 28), 255}, {DumpReg(300, 31), 0xFFFFFF}, {DumpReg(340, 28), 0}, {DumpReg(340, 31), 0xFFFFFF},
        {DumpReg(380, 28), 100}, {DumpReg(380, 31), 0}}},
      {"CReduct's scales are float(num) / float(den); a zero denominator keeps them",
       "CMake 5\nCReduct 5, 7, 10\nCCopyReg 300, 5\nCReduct 5, 3, 0\nCCopyReg 340, 5\n", 1,
       {{DumpReg(300, 17), FloatBits(0.7f)}, {DumpReg(300, 19), FloatBits(0.7f)}, {DumpReg(340, 18), FloatBits(0.7f)}}},
      {"CReductXY's defaults are the current scales in 16.16",
       "CMake 5\nCReduct 5, 1, 2\nCReductXY 5, -65536\nCCopyReg 300, 5\nCReductXY 5, 1, 2, 3, 0\nCCopyReg 340, 5\n", 1,
       {{DumpReg(300, 17), FloatBits(-1.0f)}, {DumpReg(300, 18), FloatBits(0.5f)}, {DumpReg(300, 19), FloatBits(0.5f)},
        {DumpReg(340, 17), FloatBits(-1.0f)}}},
      {"CAlpha and CAlphaM", "CMake 5\nCAlpha 5, 77\nCCopyReg 300, 5\nCAlphaM 5, 50, 3\nCCopyReg 340, 5\n"
       "CAlphaM 5, 50, 9\nCCopyReg 380, 5\n", 1,
       {{DumpReg(300, 29), 77}, {DumpReg(300, 30), 1}, {DumpReg(340, 29), 50}, {DumpReg(340, 30), 3},
        {DumpReg(380, 29), 256}, {DumpReg(380, 30), 0}}},
      {"CSrcC keeps the fields given 0x80000000",
       "CMake 5, 0, 1, 2, 3, 4\nCSrcC 5, 9, 0x80000000, 8, 0x80000000, 7, 6\nCCopyReg 300, 5\n", 1,
       {{DumpReg(300, 11), 9}, {DumpReg(300, 12), 2}, {DumpReg(300, 13), 8}, {DumpReg(300, 14), 4},
        {DumpReg(300, 15), 7}, {DumpReg(300, 16), 6}}},
      {"CSrc with width 0 keeps the size", "CMake 5, 0, 1, 2, 3, 4\nCSrc 5, 5, 6, 0, 9\nCCopyReg 300, 5\n", 1,
       {{DumpReg(300, 11), 5}, {DumpReg(300, 12), 6}, {DumpReg(300, 13), 3}, {DumpReg(300, 14), 4}}},
      {"CSrcA 3 holds the script for three steps", "CMake 5\nCSrcA 5, 3, 1, 2, 3, 4\n@301 = 1\n", 3, {{301, 0}}},
      {"CSrcA 3 goes on at the fourth step", "CMake 5\nCSrcA 5, 3, 1, 2, 3, 4\n@301 = 1\nCCopyReg 310, 5\n", 4,
       {{301, 1}, {DumpReg(310, 11), 1}, {DumpReg(310, 14), 4}}},
      {"CSrcA -1 completes at once without changing the source",
       "CMake 5\nCSrcA 5, -1, 7, 7, 7, 7\n@301 = 1\nCCopyReg 310, 5\n", 1, {{301, 1}, {DumpReg(310, 11), 0}}},
      {"CSrcAC 2 holds for two steps", "CMake 5\nCSrcAC 5, 2, 1, 2, 3, 4, 5, 6\n@301 = 1\nCCopyReg 310, 5\n", 3,
       {{301, 1}, {DumpReg(310, 16), 6}}},
      {"CCellA 2 sets the cell at once and holds for two steps",
       "SMake 3, 8, 8\nCellTSet 3, \"cells\"\nCMake 5, 3\nCCellA 5, 1, 2\n@301 = 1\nCCopyReg 310, 5\n", 2,
       {{301, 0}}, ":cells\nCellI 0, 0, 4, 4, 0, 0\nCellI 4, 4, 2, 3, 1, 1\nCellI 0, 0, 0, 0, 0, 0\n"},
      {"CCellA goes on at the third step",
       "SMake 3, 8, 8\nCellTSet 3, \"cells\"\nCMake 5, 3\nCCellA 5, 1, 2\n@301 = 1\nCCopyReg 310, 5\n", 3,
       {{301, 1}, {DumpReg(310, 11), 4}, {DumpReg(310, 13), 2}, {DumpReg(310, 14), 3}, {DumpReg(310, 15), 1}},
       ":cells\nCellI 0, 0, 4, 4, 0, 0\nCellI 4, 4, 2, 3, 1, 1\nCellI 0, 0, 0, 0, 0, 0\n"},
      {"CWrk sets, divides by 0 as defined, and reads",
       "CWrk -1, 2, 7\nCWrk -1, 2, 100, 99\nCWrk -1, 1, 5\nCWrk -1, 1, 0, 19\nCWrk -1, 1, 101, 99\n"
       "CWrk -1, 4, 9\nCWrk -1, 3, -1, 99\n", 1,
       {{100, 7}, {101, 0}}},
      {"CLWrk on the context's locals", "CLWrk -1, 3, 9\nCLWrk -1, 3, 6, 16\nCLWrk -1, 3, 102, 99\n@103 = @@3\n"
       "CLWrk -1, 64, 1\n", 1,
       {{102, 15}, {103, 15}}},
      {"CCopyReg needs all 34 registers inside the file",
       "CMake 5\n@4967 = 55\n@4999 = 77\nCCopyReg 4967, 5\n@300 = @4967\nCCopyReg 4966, 5\n", 1,
       {{300, 55}, {4966, 1001}, {4999, 0}}},
      {"CExtPrm reads a parameter into a register (no slots yet: 0)",
       "CMake 5\n@300 = 9\nCExtPrm 5, 0, 300, 255\n@301 = 9\nCExtPrm 5, 19, 301, 255\n", 1, {{300, 0}, {301, 9}}},
      {"CAdjMsg with smooth text on doubles the source's distance from (x, y) and its size",
       "CMake 5, 0, 10, 20, 30, 40\nCAdjMsg 5, 4, 6\nCCopyReg 300, 5\n", 1,
       {{DumpReg(300, 11), 16}, {DumpReg(300, 12), 34}, {DumpReg(300, 13), 60}, {DumpReg(300, 14), 80}}},
      {"CMake and CErase refuse the main context", "CMake 1500\nCErase 1500\n@301 = 1\nCChk 302, -1\n", 1,
       {{301, 1}, {302, 1500}}},
      {"CErase -1 from a Chr's script ends that script at once",
       "CMake 5\nCAnime 5, \"anim\"\nWait 1\nCChk 302, 5\n", 3, {{301, 0}, {302, -1}, {303, 1}},
       ":anim\n@303 = 1\nCErase -1\n@301 = 1\n:stay\nWait 1\nJump \"stay\"\n"},
  });
}

// A mode of 5 toggled with 4 leaves 1, and clearing 1 leaves 0. SMake and SErase have no effect on
// surface 1001, which keeps its 800 x 600. The cache counts 16 for the 2 x 2 picture, four for
// each pixel, and 0 again after the 0xFFFF call.
TEST(GraphicsCommandLines, SurfaceCommandsAgainstRegisters) {
  // A background load of a picture that exists waits in a queue: SChk stays 0 across a wait until
  // SAsyncCtrl 1, 1 lets one load through, and after the next wait it is 1 with a size of 2 x 2.
  // While a load is queued, a surface already made under that id does not count, so surface 5
  // answers 0 first. A missing picture does not stay pending, and both checks give 1 at once.
  RunCases({
      {"SMode sets, toggles, clears and reads", "SMake 3, 4, 4\nSMode 3, 5, 1\nSMode 3, 4, 2\nSMode 3, 300, -1\n"
       "SMode 3, 1, 0\nSMode 3, 301, -1\nSMode 3, 8, 7\nSMode 3, 302, -1\n", 1,
       {{300, 1}, {301, 0}, {302, 8}}},
      {"SSize, and 0 without a surface", "SMake 3, 7, 9\nSSize 3, 300, 301\n@302 = 5\nSSize 4, 302, 303\n", 1,
       {{300, 7}, {301, 9}, {302, 0}, {303, 0}}},
      {"SMake leaves the device's surfaces alone", "SMake 1001, 4, 4\nSErase 1001\nSSize 1001, 300, 301\n", 1,
       {{300, 800}, {301, 600}}},
      {"FileExist", "FileExist 300, 0, \"Graph\", \"a.png\"\nFileExist 301, 0, \"Graph\", \"zz.png\"\n"
       "FileExist 302, 1, \"Graph\", \"zz.png\"\n", 1,
       {{300, 1}, {301, 0}, {302, 0}}},
      {"SCashCtrl sets the budget and reads it back",
       "SCashCtrl 300, 0, 0, 0, 100000, 4, -1\nSCashCtrl 301, 256, 256\nSCashCtrl 302, 256, 2\n"
       "SCashCtrl 303, 256, 3\nSCashCtrl 304, 256, 257\nLoadPic 3, \"a.png\"\nSCashCtrl 305, 256, 257\n"
       "SCashCtrl 306, 256, 9\nSCashCtrl 307, 0xFFFF\nSCashCtrl 308, 256, 257\n@309 = 77\nSCashCtrl 309, 5\n"
       "SCashCtrl 310, 0, 1\nSCashCtrl 311, 256, 2\nSCashCtrl 312, 256, 0\n", 1,
       {{300, 1}, {301, 100000}, {302, 100000}, {303, 4}, {304, 0}, {305, 16}, {306, 306}, {307, 1}, {308, 0},
        {309, 77}, {311, 100000}, {312, 1}}},
      {"A background load waits for SAsyncCtrl and then reports done",
       "LoadPic 3, \"a.png\", 0x10000\nSChk 300, 3\nSAsyncCtrl 2, 301, 3\nWait 1\nSChk 302, 3\n"
       "SAsyncCtrl 1, 1\nWait 1\nSChk 303, 3\nSAsyncCtrl 2, 304, 3\nSChk 305, 3, \"a.png\"\n"
       "SChk 306, 3, \"b.png\"\nSSize 3, 307, 308\n", 4,
       {{300, 0}, {301, 0}, {302, 0}, {303, 1}, {304, 1}, {305, 1}, {306, 0}, {307, 2}, {308, 2}}},
      {"A missing background picture ends as failed",
       "LoadPic 4, \"nothing.png\", 0x10000\nSChk 300, 4\nSAsyncCtrl 2, 301, 4\n", 1, {{300, 1}, {301, 1}}},
      {"An older surface does not answer for a queued load",
       "SMake 5, 2, 2\nLoadPic 5, \"a.png\", 0x10000\nSChk 300, 5\nSAsyncCtrl 2, 301, 5\nSAsyncCtrl 1, -1\n"
       "Wait 1\nSChk 302, 5\n", 3,
       {{300, 0}, {301, 0}, {302, 1}}},
      {"SChk with a name compares the resolved pictures",
       "LoadPic 3, \"a.png\"\nSChk 300, 3, \"A.PNG\"\nSChk 301, 3, \"b.png\"\nSChk 302, 3\nSMake 4, 2, 2\n"
       "SChk 303, 4, \"a.png\"\nSChk 304, 1007\n", 1,
       {{300, 1}, {301, 0}, {302, 1}, {303, 0}, {304, 0}}},
  });
}

TEST(GraphicsCommandLines, ShutdownStopsTheLoaderWithALoadInHand) {
  E2eGame game;
  game.AddFile("Graph/a.png", Bytes(FlatPng(2, 2, 10, 20, 30)));
  // Requests queued and allowed in the last step: the run ends with them
  // still to do.
  game.AddScript("_system.gks", std::string(":start\nWait 1\nLoadPic 3, \"a.png\", 0x10000\n"
                                            "LoadPic 4, \"a.png\", 0x10000\nSAsyncCtrl 1, -1\n") +
                                    kIdle);
  E2eResult r = game.Run(2);
  EXPECT_EQ(r.exitStatus, 0);
  // Destroying a std::thread that is still joinable ends the process, so the loader's thread has
  // to be joined by the time the run is over.
  EXPECT_FALSE(Graphics.PictureLoader.thread.joinable());
}

// The engine up between frame steps, for what the commands leave outside the
// registers and for steps of one frame.
class ScriptFrameTest : public ::testing::Test {
 protected:
  std::string folder_;
  // Starts the engine on the script and runs the settle frame after
  // start-up; `before` runs once the engine is up, before any script step.
  void Start(const std::string& lines, const std::string& extra = "", const std::function<void()>& before = {}) {
    folder_ = MakeGameFolder();
    ASSERT_FALSE(folder_.empty());
    ResetEngineState();
    // The clock and the drivers are set before the window is created and the engine starts. With
    // the clock held by the test, timing does not depend on the speed of the machine.
    PlatformUseManualClock(true);
    PlatformSetClock(100000);
    PlatformUseDummyDrivers(true);
    PlatformScriptMessageBoxes(true);
    ASSERT_TRUE(PlatformSetCurrentFolder(folder_));
    WriteFile(folder_ + "/Graph/a.png", FlatPng(2, 2, 10, 20, 30));
    const std::string script = ":start\n" + lines + kIdle + extra;
    WriteFile(folder_ + "/Script/_system.gks", std::vector<uint8_t>(script.begin(), script.end()));
    SetAppInfoDefaults();
    for (int32_t& e : InputEnables) e = 1;
    ASSERT_EQ(CreateMainWindow(), 1);
    ASSERT_EQ(EngineInit(), 1);
    ShutdownDue = 1;
    EngineRunning = 1;
    SetLoaderWaitsAtInstall(true);
    // This comes after ResetEngineState and EngineInit, so that what it plants is not reset, and
    // before the first frame, so that the script's first line already finds it.
    if (before) before();
    // This frame runs the script as far as its first wait, so a test can check results as soon as
    // Start returns.
    ASSERT_EQ(FrameStep(1), 0);
  }
  void TearDown() override {
    // The loader thread goes first, so that it is not still at work while the video and the folder
    // are taken away.
    StopPictureLoader();
    PlatformVideoQuit();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  // Returning a std::string makes EXPECT_EQ compare text and not addresses. The entry is used
  // unchecked, so the id must have one.
  static std::string Field(int32_t id, int k) { return GetSurfNameEntry(id)->field[k]; }
};

TEST_F(ScriptFrameTest, RedrawWaitWaitsInACatchUpStep) {
  // Each pass: RedrawWait, count, and a one-step wait.
  Start(":top\nRedrawWait\n@300 = @300 + 1\nWait 1\nJump \"top\"\n");
  const int32_t a = RegisterFile[300];
  ASSERT_EQ(FrameStep(1), 0);
  EXPECT_EQ(RegisterFile[300], a + 1);  // the first step after a frame goes on at once
  ASSERT_EQ(FrameStep(1), 0);
  EXPECT_EQ(RegisterFile[300], a + 2);
  // Two steps in one frame: the first counts and ends at Wait 1, the second stops at RedrawWait
  // before the count, so the frame adds 1 and not 2.
  ASSERT_EQ(FrameStep(2), 0);
  EXPECT_EQ(RegisterFile[300], a + 3);  // the second step of the frame waited
  ASSERT_EQ(FrameStep(1), 0);
  EXPECT_EQ(RegisterFile[300], a + 4);
}

TEST_F(ScriptFrameTest, SurfNameTableKeepsFileNamePartsCutOnWholeCharacters) {
  // 14 bytes, then a double-byte character across byte 15.
  Start("LoadPic 3, \"a.png\"\n"
        "LoadPic 4, \"pics:dir/0123456789abcd\x82\xA0.png\"\n"
        "LoadPic 5, \"dir\\\\averyveryverylongname.png\"\n"
        "LoadPic 6, \"a.png\"\nSMake 6, 2, 2\n"
        "LoadPic 7, \"a.png\"\nSErase 7\n");
  EXPECT_EQ(Field(3, 0), "a.png");
  // The folder part is dropped, and the field holds 15 bytes. The 14 digits and letters are
  // followed by a two-byte character that would need bytes 15 and 16, so it is left out whole.
  EXPECT_EQ(Field(4, 0), "0123456789abcd");  // stored even though the load failed
  EXPECT_EQ(Field(4, 1), "");
  EXPECT_EQ(Field(5, 0), "averyveryverylo");
  // SMake over a loaded surface clears its name, as SErase does for surface 7.
  EXPECT_EQ(Field(6, 0), "");
  EXPECT_EQ(Field(7, 0), "");
  EXPECT_EQ(GetSurf(7), nullptr);
}

TEST_F(ScriptFrameTest, ComposedPictureNamesGoToTheirRecordsField) {
  Start("SMake 3, 4, 4\nLoadPicAdd 3, 0, 0, \"a.png\"\nLoadPicAdd 3, 1, 1, \"a.png\", 0xFFFFFF, 0, 256\n"
        "SMake 4, 4, 4\nLoadPicAdd 4, 0, 0, \"a.png\"\n",
        "", [] {
          // The list keeps a surface id plus one, so the 4 stored here marks surface 3 as saved.
          Progress.SavedSurfaceList[0] = 3 + 1;
          Progress.FileCatalogue[0].storedKey = 7;
          std::strcpy(Progress.FileCatalogue[0].name, "Graph\\a.png");
        });
  // Surface 3 is saved: the made surface is record 1, the two compositions
  // records 2 and 3, so their names go to fields 1 and 2.
  EXPECT_EQ(GetSurfBuildLog().count[0], 3);
  // The record of the made surface names no file, so its field stays empty; record n goes to field
  // n - 1.
  EXPECT_EQ(Field(3, 0), "");
  EXPECT_EQ(Field(3, 1), "a.png");
  EXPECT_EQ(Field(3, 2), "a.png");
  // Surface 4 is not saved: field 0.
  EXPECT_EQ(Field(4, 0), "a.png");
}

TEST_F(ScriptFrameTest, SMakeKindsAndCellTables) {
  Start("SMake 3, 8, 8, 1\nSMake 4, 2, 2, 2\nSMake 5, 2, 2, 3\nSMake 999, 1, 1\nSMake 1000, 2, 2\n"
        "CellTSet 3, \"cells\"\nCellTSet 4, \"cells\"\nCellTSet 4, \"none\"\nCellTSet 5, \"cells\"\nCellTReset 5\n",
        ":cells\nCellI 0, 0, 4, 4, 0, 0\nCellI 4, 4, 2, 3, 1, 1\nCellI 1, 1, 0, 5, 0, 0\nReturn\n"
        ":none\nCellI 0, 0, 0, 0, 0, 0\nReturn\n");
  // Kinds 1 and 2 both give a compose scratch surface, whereas kind 3 goes into the kind bits as
  // it is.
  EXPECT_EQ(GetSurf(3)->kind, kSurfDib | kSurfComposeScratch);
  EXPECT_EQ(GetSurf(4)->kind, kSurfDib | kSurfComposeScratch);
  EXPECT_EQ(GetSurf(5)->kind, kSurfDib | 3u);
  // 999 can still be made; 1000 is the screen image, and its width stays 800 instead of the 2
  // asked for.
  EXPECT_NE(GetSurf(999), nullptr);
  EXPECT_EQ(GetSurf(1000)->width, 800);  // the screen image stays
  // The list ends at the first cell with a zero side.
  ASSERT_EQ(GetSurf(3)->cellCount, 2);
  EXPECT_EQ(GetSurf(3)->cellTable[1].anchorX, 1);
  EXPECT_EQ(GetSurf(3)->cellTable[1].height, 3);
  // A list that ends at once is refused: the old table stays.
  ASSERT_EQ(GetSurf(4)->cellCount, 2);
  EXPECT_EQ(GetSurf(5)->cellTable, nullptr);
  // Each CellTSet returned to its caller: the script went on to the end.
  EXPECT_EQ(CallStackDepth[kMainCallStack], 0u);
}

TEST_F(ScriptFrameTest, ShowGroupsPushAndPop) {
  Start("CMake 5\nCShow 5, 1\nCGroup 5, 0, 4\nCMake 6\nCShow 6, 1\nCGroup 6, 0, 1\nCMake 7\nCGroup 7, 0, 6\n"
        "CShowGroup 1, 4, 0, 1\n");
  ChrRecord* c5 = GetChr(5);
  ChrRecord* c6 = GetChr(6);
  ChrRecord* c7 = GetChr(7);
  EXPECT_EQ(c5->shown, 0);
  // The mask 4 shares a bit with the groups 4 and 6 but not with 1, so Chrs 5 and 7 are chosen.
  // The push saves the current state, 1 for Chr 5 and 0 for Chr 7, and then hides them.
  EXPECT_EQ(c5->showDepth, 1);
  EXPECT_EQ(c5->showStack[0], 1);
  EXPECT_EQ(c6->shown, 1);  // not in the group
  EXPECT_EQ(c6->showDepth, 0);
  EXPECT_EQ(c7->shown, 0);
  EXPECT_EQ(c7->showDepth, 1);
  // Cleared by hand, so that a flag seen after the pop was set by the pop.
  c5->changed = c7->changed = 0;
  ASSERT_EQ(ShowChrGroup(1, 4, -1, 0), 1);
  EXPECT_EQ(c5->shown, 1);
  EXPECT_EQ(c5->showDepth, 0);
  EXPECT_EQ(c5->changed, 1);
  EXPECT_EQ(c7->shown, 0);  // it was hidden before
  EXPECT_EQ(c7->changed, 0);
  // A pop from an empty stack keeps the state.
  ASSERT_EQ(ShowChrGroup(2, 0, -1, 0), 1);
  EXPECT_EQ(c5->shown, 1);
  EXPECT_EQ(c6->shown, 1);
}

TEST_F(ScriptFrameTest, ChangedFlagsFollowEachCommandsRule) {
  struct Case {
    const char* line;  // "#" stands for the Chr's id
    bool shownBefore;
    bool changed;
  };
  // Visibility counts differently from command to command: CPos with an x marks a shown Chr but
  // not a hidden one, while CSurf 3 and CDrawSurf 3 mark even a hidden one. CSrc marks the Chr
  // when its source x goes from 0 to 1, but not when the source stays as it was.
  const Case cases[] = {
      {"CShow #, 1", false, true},
      {"CShow #, 1", true, false},  // only a change of state counts
      {"CUpdate #", false, true},
      {"ChangeZ #, 3", true, false},
      {"CGroup #, 1, 1", true, false},
      {"CCKey #, 0", true, false},
      {"CClip #, 0, 0, 10, 10", true, false},
      {"CRedraw #", true, false},
      {"COvl #, 1, 0", true, false},
      {"CPos #", true, false},
      {"CPos #, 1", true, true},
      {"CPos #, 1", false, false},
      {"CPosZ #, 0, 0, 0", true, false},
      {"CPosZ #, 0, 0, 1", true, true},
      {"CPosM #", true, true},  // whether or not anything changes
      {"CPosM #", false, false},
      {"CDrawMode #, 0, 255", true, true},
      {"CDrawMode #, 2, 1", false, false},
      {"CDrawSurf #, 1001", true, false},
      {"CDrawSurf #, 3", false, true},
      {"CSurf #, 0", true, false},
      {"CSurf #, 3", false, true},
      {"CSrc #, 0, 0, 0, 0", true, false},
      {"CSrc #, 1, 0, 0, 0", false, true},
      {"CSrcC #, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 0x80000000", true, false},
      {"CReduct #, 1", false, true},
      {"CReduct #, 1, 0", false, false},
      {"CReductXY #", false, true},
      {"CTone #, 255", false, true},
      {"CAlpha #, 255", false, true},
      {"CToneC #, 0, 255", false, true},
      {"CAlphaM #, 0, 0", false, true},
      {"CMove #", true, false},  // the row takes the id alone
      {"CExtDraw #, 2", false, true},
      {"CExtDraw #, 48", false, false},
      {"CExtPrm #, 0, 1", false, true},
      {"CExtPrm #, 19, 1", false, false},
      {"CAdjMsg #, 0, 0", true, false},
      {"CCopy #, 6", true, false},
      {"CCell #, 0, 3", true, true},
      {"CCell #, 0, 3", false, false},
  };
  const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
  // Puts the id in place of the # and ends the line, so the first row becomes "CShow 10, 1".
  auto line = [](const char* text, int id) {
    std::string l;
    for (const char* c = text; *c; ++c) {
      if (*c == '#') {
        l += std::to_string(id);
      } else {
        l += *c;
      }
    }
    return l + "\n";
  };
  // Surface 3 with its cell table serves the CSurf and CCell rows, and Chr 6 the CCopy row. The
  // rows use ids from 10 up, one each, so that no row disturbs another's flag.
  std::string setUp = "SMake 3, 8, 8\nCellTSet 3, \"cells\"\nCMake 6\n";
  std::string commands;
  for (int i = 0; i < n; ++i) {
    setUp += "CMake " + std::to_string(10 + i) + "\n";
    if (cases[i].shownBefore) setUp += "CShow " + std::to_string(10 + i) + ", 1\n";
    commands += line(cases[i].line, 10 + i);
  }
  // The set-up's changed flags are cleared by the settle frame's
  // composition; then the composition stops, so the commands' flags stay.
  Start(setUp + "Wait 100\nForceNoDraw 1\n" + commands + "@399 = 1\n", ":cells\nCellI 0, 0, 4, 4, 0, 0\nCellI 0, 0, 0, 0, 0, 0\n");
  // The commands follow a Wait 100, so @399 is set only after many frames. The limit of 200 ends
  // the loop if the script never gets there, and the check below then fails.
  for (int k = 0; k < 200 && RegisterFile[399] == 0; ++k) ASSERT_EQ(FrameStep(1), 0);
  ASSERT_EQ(RegisterFile[399], 1);
  for (int i = 0; i < n; ++i) {
    ASSERT_NE(GetChr(10 + i), nullptr) << cases[i].line;
    EXPECT_EQ(GetChr(10 + i)->changed, cases[i].changed ? 1 : 0) << cases[i].line << " shown " << cases[i].shownBefore;
  }
}

TEST_F(ScriptFrameTest, CopyCommandsTakeThe34WordsByPosition) {
  Start("CMake 5, 3, 10, 20, 30, 40, 100, 200, 7, 9\nCGroup 5, 0x11, 0x22\nCTone 5, 128\nCAlphaM 5, 100, 2\n"
        "CCKey 5, 0x123456\nCWrk 5, 0, 11\nCWrk 5, 3, 44\nCReductXY 5, 32768, -65536\nCShow 5, 1\n"
        "CExtDraw 5, 4\nCClip 5, 1, 2, 3, 4\nCDrawMode 5, 0x55\nCPos 5, 100, 200, 7, 9, 1, 4\n"
        "CCopyReg 300, 5\nCMake 6\nCCopy 6, 5\n");
  const ChrRecord* c5 = GetChr(5);
  const ChrRecord* c6 = GetChr(6);
  ASSERT_NE(c5, nullptr);
  ASSERT_NE(c6, nullptr);
  int reg = 300;
  for (int w = 0; w < kChrRecordWords; ++w) {
    // Words 0 to 22 and 28 to 38 are copied: 23 + 11 = 34. reg moves on for these alone, since
    // CCopyReg packs them without a gap.
    const bool copied = w < 23 || (w >= 28 && w < 39);
    if (copied) {
      EXPECT_EQ(RegisterFile[reg++], GetChrWord(*c5, w)) << "word " << w;
      EXPECT_EQ(GetChrWord(*c6, w), GetChrWord(*c5, w)) << "word " << w;
    }
  }
  EXPECT_EQ(reg, 334);
  EXPECT_EQ(RegisterFile[334], 0);
  // The others stay the copy's own.
  EXPECT_EQ(c6->shown, 0);
  EXPECT_EQ(c6->extDrawMode, 0);
  EXPECT_EQ(c6->clipIndex, 0);
  // CExtDraw 4 is stored as 5, one more than the mode, as 0 stands for none.
  EXPECT_EQ(c5->extDrawMode, 5);
  EXPECT_NE(c5->clipIndex, 0);
  EXPECT_EQ(c6->work[3], 44);
  EXPECT_EQ(c6->drawModeBits, 0x55u);
  EXPECT_EQ(c6->positionFactor, 0.25f);
}

TEST_F(ScriptFrameTest, ExtendedModesAndLayers) {
  Start("CMake 5\nCExtDraw 5, 47\nCMake 6\nCExtDraw 6, 3\nCExtDraw 6, -2\nCExtDraw 6, 48\nCMake 7\nCExtDraw 7, 0\n"
        "CExtDraw 7, -1\nCExtDraw 9, -1\nCMake 8\nCOvl 8, 2, 5\nCMake 9\nCOvl 9, 1, 5\nCOvl 9, 7, 6\n");
  // 47 is the highest mode taken, and it is stored as 48.
  EXPECT_EQ(GetChr(5)->extDrawMode, 48);
  EXPECT_EQ(GetChr(6)->extDrawMode, 4);  // -2 and 48 refused
  // Mode 0 was switched on and -1 took it off again. The stored 0 therefore means none; mode 0
  // itself would be stored as 1.
  EXPECT_EQ(GetChr(7)->extDrawMode, 0);
  EXPECT_EQ(GetChr(7)->extDrawSlot, 0);
  EXPECT_EQ(GetChr(8)->layer, kLayerFollowing);
  EXPECT_EQ(GetChr(8)->followedChr, 5);
  // Layer 1 does not keep the 5 it was given as a Chr to follow. Layer 7 is refused and leaves the
  // overlay in place.
  EXPECT_EQ(GetChr(9)->layer, kLayerOverlay);
  EXPECT_EQ(GetChr(9)->followedChr, 0);
}

}  // namespace
