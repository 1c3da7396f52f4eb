// A name typed into a text-entry field of a whole game: the input method's
// composition and commit, the edit keys and Return from gkrun's --input, the
// text read back as Shift-JIS, the field's picture, and the candidate
// rectangle the system is given at the caret.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/chr.h"
#include "graphics/surface.h"
#include "platform/image_codec.h"
#include "platform/ime.h"
#include "platform/present.h"
#include "script/e2e_harness.h"
#include "shell/ime.h"
#include "shell/input_timeline.h"
#include "shell/shell_fixture.h"
#include "shell/text_entry.h"
#include "shell/text_entry_commands.h"
#include "support/gkrun_run.h"
#include "support/operands.h"
#include "text/message_state.h"
#include "text/text_fixture.h"

namespace {

// Field 0 on Chr 10 at (100, 100), drawn at double size and halved: 24
// columns of 12 pixels, 30 a line; the text in row 7, segment 3 (input not
// yet converted) on a background. The editor runs each step until Tab,
// Return or Esc; its result stays in 200, the caret in 201 and 202, the text
// in 300 on; afterwards the input method is closed and the text read into
// 320 on every step.
constexpr char kNameGame[] =
    ":start\n"
    "FontCtrl 0, 256\n"
    "FontCtrl 0, 273, 0, 1\n"
    "FontCtrl 0, 274, 0, \"Gothic\"\n"
    "FontCtrl 0, 289, 0, 24, 12, 400\n"
    "FontCtrl 0, 305, 0, 0, 0\n"
    "FontCtrl 0, 0\n"
    "SMake 5, 800, 600\n"
    "SFillR 5, 0, 0, -1, -1, -1\n"
    "CMake 5, 5, 0, 0, 800, 600, 0, 0, 0, 1\n"
    "CShow 5, 1\n"
    "SMake 10, 600, 120\n"
    "CMake 10, 10, 0, 0, 600, 120, 100, 100, 0, 2\n"
    "CCKey 10, -16711936\n"
    "CExtDraw 10, 17\n"
    "CShow 10, 1\n"
    "IMMCtrl -1, 128, 0, 10, 40, 24, 0, 12, 24, 24, 30, -1, -1, -1, -1, 0\n"
    "IMMCtrl -1, 129, 0, 7, 0, -1, -1, -1, 0\n"
    "IMMCtrl -1, 129, 0, 3, 0, 0, -1, -1, 0\n"
    "IMMCtrl -1, 17, 1\n"
    "IMMCtrl -1, 145, 0\n"
    ":loop\n"
    "IMMCtrl 200, 146, 0x10000011, 201, 202\n"
    "If @200 != 0, \"done\"\n"
    "Wait 1\n"
    "Jump \"loop\"\n"
    ":done\n"
    "IMMCtrl -1, 148, 300, 0\n"
    "IMMCtrl -1, 147\n"
    ":idle\n"
    "IMMCtrl -1, 146, 0, -1, -1\n"
    "IMMCtrl -1, 148, 320, 0\n"
    "Wait 1\n"
    "Jump \"idle\"\n";

// The packed string of the printed registers from `first`.
std::string PackedAt(const std::string& out, int first) {
  std::string s;
  for (int r = first;; ++r) {
    const uint32_t v = static_cast<uint32_t>(RegisterOf(out, r));
    for (int b = 0; b < 4; ++b) {
      const char c = static_cast<char>(v >> (8 * b));
      if (c == 0) return s;
      s += c;
    }
  }
}

class NameEntry : public ::testing::Test {
 protected:
  E2eGame game_;
  void SetUp() override {
    if (!GkrunBuilt()) GTEST_SKIP() << "gkrun is not built";
    StartInAFolderThatExists();
    game_.AddScript("_system.gks", kNameGame);
  }
  std::string Input(const std::string& name, const std::string& lines) {
    game_.AddFile(name, lines);
    return "--input '" + (game_.Dir() / name).string() + "'";
  }
};

TEST_F(NameEntry, CompositionCommitKeysAndReturn) {
  // "あいう〜" composed and committed; Left, Backspace (the う goes), Return.
  // A commit after the entry closed the input method is lost.
  const std::string input = Input("keys.txt",
                                  "70 ime edit 0 0 あいう〜\n75 ime commit あいう〜\n"
                                  "80 key DOWN Left\n81 key UP Left\n85 key DOWN Backspace\n86 key UP Backspace\n"
                                  "90 key DOWN Return\n91 key UP Return\n100 ime commit ん\n");
  const ToolRun r = RunGkrun(game_.Dir(), "--steps 110 --regs 200-330 " + input);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(RegisterOf(r.out, 200), 16);
  EXPECT_EQ(PackedAt(r.out, 300), "\x82\xA0\x82\xA2\x81\x60") << "あい〜, the tilde as 81 60";
  EXPECT_EQ(RegisterOf(r.out, 201), 48) << "the caret after い, 24 x 4 / 2";
  EXPECT_EQ(RegisterOf(r.out, 202), 0);
  EXPECT_EQ(PackedAt(r.out, 320), "\x82\xA0\x82\xA2\x81\x60");
}

TEST_F(NameEntry, TheFieldShowsItsTextAndTheCompositionAfterIt) {
  if (!text_test::HaveGothicFace()) GTEST_SKIP() << "no fixed-pitch Gothic face installed";
  const std::string input = Input("shot.txt", "70 ime commit あい\n75 ime edit 0 0 かな\n");
  const std::filesystem::path shot = game_.Dir() / "shot.png";
  const ToolRun r = RunGkrun(game_.Dir(), "--steps 82 --box-font --regs 200-202 --shot '" + shot.string() + "' " + input);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(RegisterOf(r.out, 200), 0);
  EXPECT_EQ(RegisterOf(r.out, 201), 48) << "the display caret is the composition's cursor";
  std::ifstream f(shot, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
  std::vector<uint32_t> px(800 * 600);
  ASSERT_TRUE(PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(px.data()), 800 * 4, 800, 600));
  // Black pixels and others in a rectangle of the picture.
  auto count = [&](int x0, int x1, int y0, int y1, bool black) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += ((px[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF) == 0) == black;
    return n;
  };
  // The text: two boxes with light between them; the composition from
  // column 4 on: boxes on their black background; nothing after it.
  EXPECT_GT(count(100, 148, 102, 120, true), 400);
  EXPECT_GT(count(100, 148, 102, 120, false), 0);
  EXPECT_EQ(count(148, 196, 102, 120, false), 0);
  EXPECT_EQ(count(196, 260, 95, 135, true), 0);
  EXPECT_EQ(count(90, 100, 95, 135, true), 0);
}

TEST(InputTimelineParse, InputMethodAndBoxEvents) {
  InputTimeline t;
  int line = 0;
  std::string why;
  ASSERT_TRUE(ParseInputTimeline("5 ime edit 1 2 かんじ へんかん  \n6 ime edit 0 0\n7 ime commit a b\n8 box NO\n", &t,
                                 &line, &why))
      << line << ": " << why;
  ASSERT_EQ(t.events.size(), 4u);
  EXPECT_EQ(t.events[0].kind, TimelineEventKind::ImeEdit);
  EXPECT_EQ(t.events[0].a, 1);
  EXPECT_EQ(t.events[0].b, 2);
  EXPECT_EQ(t.events[0].text, "かんじ へんかん");
  EXPECT_EQ(t.events[1].text, "") << "emptied";
  EXPECT_EQ(t.events[2].kind, TimelineEventKind::ImeCommit);
  EXPECT_EQ(t.events[2].text, "a b");
  EXPECT_EQ(t.events[3].kind, TimelineEventKind::Box);
  EXPECT_EQ(t.events[3].a, kAnswerNo);
  for (const char* bad : {"1 ime commit\n", "1 ime edit 1\n", "1 ime edit -1 0 x\n", "1 ime talk x\n", "1 box maybe\n",
                          "1 box ok now\n"}) {
    EXPECT_FALSE(ParseInputTimeline(bad, &t, &line, &why)) << bad;
    EXPECT_EQ(line, 1);
  }
}

// A box with its answer given ahead in the timeline; without one it takes
// its default button.
TEST(InputTimelineParse, BoxAnswersComeFromTheTimeline) {
  E2eGame game;
  game.AddScript("_system.gks",
                 ":start\n"
                 "Wait 2\n"
                 "MsgBox 0x10300, 100, 200\n"
                 "MsgBox 0x10300, 100, 201\n"
                 ":idle\nWait 1\nJump \"idle\"\n");
  InputTimeline timeline;
  int line = 0;
  std::string why;
  ASSERT_TRUE(ParseInputTimeline("1 box yes\n", &timeline, &line, &why));
  UseInputTimeline(&timeline);
  const E2eResult r = game.Run(70);
  UseInputTimeline(nullptr);
  ASSERT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.Reg(200), 0x3000000);
  EXPECT_EQ(r.Reg(201), 0x4000000) << "No, the default";
}

// The candidate list's rectangle goes to the system at the display caret,
// in the window's coordinates.
class CaretRectangle : public EngineUpTest {};

TEST_F(CaretRectangle, AtTheDisplayCaretThroughFullScreensScale) {
  ASSERT_EQ(DXGLcreateSurf(10, 600, 120, 0), 1);
  ChrRecord* chr = InstallChr(10);
  ASSERT_NE(chr, nullptr);
  chr->sourceSurface = 10;
  chr->x = 100;
  chr->y = 100;
  chr->sourceWidth = 600;
  chr->sourceHeight = 120;
  chr->extDrawMode = 17 + 1;
  Operands().Ints({-1, 128, 0, 10, 40, 24, 0, 12, 24, 24, 30, -1, -1, -1, -1, 0}).Run(RunIMMCtrl);
  Operands().Int(-1).Int(144).Int(0).Str("ab").Run(RunIMMCtrl);
  Operands().Ints({-1, 145, 0}).Run(RunIMMCtrl);
  Operands().Ints({-1, 146, 0, -1, -1}).Run(RunIMMCtrl);
  PlatformImeRecord r = PlatformImeRecorded();
  ASSERT_TRUE(r.caretSet);
  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_TRUE(PlatformPictureToWindow(124, 100, &left, &top));
  ASSERT_TRUE(PlatformPictureToWindow(148, 130, &right, &bottom));
  EXPECT_EQ(r.caret.left, left);
  EXPECT_EQ(r.caret.top, top);
  EXPECT_EQ(r.caret.right, right);
  EXPECT_EQ(r.caret.bottom, bottom);
  // The field was drawn into the Chr's surface and the Chr marked changed.
  EXPECT_EQ(chr->changed, 1);
  // In full screen the picture is scaled between bands.
  MainWindowProc(PlatformEvent{PlatformEventKind::AltEnter, 0, 0, {}});
  ASSERT_EQ(FullScreen, 1);
  Operands().Ints({-1, 146, 0, -1, -1}).Run(RunIMMCtrl);
  r = PlatformImeRecorded();
  ASSERT_TRUE(PlatformPictureToWindow(124, 100, &left, &top));
  EXPECT_EQ(r.caret.left, left);
  EXPECT_EQ(r.caret.top, top);
  int32_t cw = 0, ch = 0;
  PlatformGetClientSize(&cw, &ch);
  ASSERT_GT(cw, 800) << "the dummy display is larger than the picture";
  EXPECT_GT(r.caret.left, 124) << "scaled to the display";
  EXPECT_GT(r.caret.right - r.caret.left, 24);
}

}  // namespace

namespace {

// The demo's settings screen: F1 opens it, Return on its first line types a
// name, the arrows change a setting; the next start has both back, and the
// window's title ends with the name.
TEST(DemoSettings, ANameAndASettingKeptForTheNextStart) {
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  E2eGame game;
  game.AddDemoScripts();
  InputTimeline timeline;
  int line = 0;
  std::string why;
  ASSERT_TRUE(ParseInputTimeline("300 key DOWN F1\n301 key UP F1\n310 key DOWN Return\n311 key UP Return\n"
                                 "330 ime edit 0 0 ゆき\n340 ime commit ゆき\n350 key DOWN Return\n351 key UP Return\n"
                                 "360 key DOWN Down\n361 key UP Down\n370 key DOWN Right\n371 key UP Right\n",
                                 &timeline, &line, &why))
      << line << ": " << why;
  UseInputTimeline(&timeline);
  E2eResult r = game.Run(400);
  UseInputTimeline(nullptr);
  ASSERT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.Reg(900), 1) << "the screen is open";
  EXPECT_EQ(static_cast<uint32_t>(r.Reg(901)), 0xAB82E482u) << "ゆき";
  EXPECT_EQ(r.Reg(920), 2) << "the text speed went from normal to slow";
  EXPECT_EQ(TextSpeedTable[0], 60);
  const std::string title = PlatformWindowTitle();
  EXPECT_EQ(title.substr(title.size() - 12), " - name \x82\xE4\x82\xAB");
  r = game.Run(5);
  ASSERT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.Reg(900), 0);
  EXPECT_EQ(static_cast<uint32_t>(r.Reg(901)), 0xAB82E482u);
  EXPECT_EQ(r.Reg(920), 2);
  EXPECT_EQ(TextSpeedTable[1], 60);
  std::filesystem::current_path(std::filesystem::temp_directory_path());
}

}  // namespace
