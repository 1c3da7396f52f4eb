// A game's input tests through gkrun --input: KeyJump, KeyStsGet, the wheel
// and a controller write registers; a bad timeline runs nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/window.h"
#include "script/e2e_harness.h"
#include "shell/input_timeline.h"
#include "support/gkrun_run.h"

namespace {

// Register 100 counts the steps; 110 and 111 count KeyJump's jumps on a
// pressed and on a held decide button; 120, 121 and 130 the steps at which
// page up, page down and button 6 were pressed; 131 the last step the left
// button was held; 140 and 141 the raw pressed mask holding button 14, and
// its step; 142 the pressed mask of that step.
constexpr char kInputGame[] =
    ":start\n"
    ":tick\n"
    "@100 = @100 + 1\n"
    "KeyJump 0x10, 0, \"pressed\"\n"
    ":afterpressed\n"
    "KeyJump 0x10, 1, \"held\"\n"
    ":afterheld\n"
    "KeyStsGet 2, 101\n"
    "If2 (@101 & 0x40000000) != 0\n  @120 = @100\nEndIf\n"
    "If2 (@101 & 0x80000000) != 0\n  @121 = @100\nEndIf\n"
    "If2 (@101 & 0x40) != 0\n  @130 = @100\nEndIf\n"
    "KeyStsGet 0, 102\n"
    "If2 (@102 & 1) != 0\n  @131 = @100\nEndIf\n"
    "KeyStsGet 130, 103\n"
    "If2 (@103 & 0x4000) != 0\n  @140 = @103\n  @141 = @100\n  KeyStsGet 2, 142\nEndIf\n"
    "Wait 1\n"
    "Jump \"tick\"\n"
    ":pressed\n@110 = @110 + 1\nJump \"afterpressed\"\n"
    ":held\n@111 = @111 + 1\nJump \"afterheld\"\n";

// The first 62 steps settle with the input cleared.
constexpr char kTimeline[] =
    "# decide: Return held for steps 70 to 74, Space tapped at 80\n"
    "70 key DOWN Return\n"
    "75 key UP Return\n"
    "80 key DOWN Space\n"
    "  80 key UP 0x39\n"
    "90 wheel 1\n"
    "95 wheel -1\n"
    "\n"
    "100 pad 0 attach\n"
    "200 pad 0 DOWN 8\n"
    "201 pad 0 UP 8\n"
    "210 axis 0 x 0\n"
    "# Up held, then Home (button 14): the conflict rule takes 14 out of the\n"
    "# pressed mask, the raw one keeps it\n"
    "220 key DOWN Up\n"
    "225 key down Home\n";

TEST(InputThroughGkrun, AScriptsInputTestsWriteRegisters) {
  if (!std::filesystem::exists(std::string(TOOLS_BIN_DIR) + "/gkrun")) GTEST_SKIP() << "gkrun is not built";
  StartInAFolderThatExists();
  E2eGame game;
  game.AddScript("_system.gks", kInputGame);
  game.AddFile("input.txt", kTimeline);
  ToolRun r = RunGkrun(game.Dir(), "--steps 230 --regs 100-142 --input '" + (game.Dir() / "input.txt").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 100), 230);
  EXPECT_EQ(RegisterOf(r.out, 110), 2);       // pressed at 70 and 80
  EXPECT_EQ(RegisterOf(r.out, 111), 6);       // held 70 to 74, and the tap's step
  EXPECT_EQ(RegisterOf(r.out, 120), 90);      // a wheel notch is page up for its step
  EXPECT_EQ(RegisterOf(r.out, 121), 95);
  EXPECT_EQ(RegisterOf(r.out, 130), 200);     // pad button 8 is button 6; the pad was seen by then
  EXPECT_EQ(RegisterOf(r.out, 131), 230);     // the stick held left to the end
  EXPECT_EQ(RegisterOf(r.out, 140), 0x4000);  // raw pressed: 14
  EXPECT_EQ(RegisterOf(r.out, 141), 225);
  EXPECT_EQ(RegisterOf(r.out, 142), 0);       // pressed: 14 taken out by the conflict rule
  EXPECT_EQ(r.err, "");

  // The same timeline in process gives the same registers.
  InputTimeline timeline;
  int line = 0;
  std::string why;
  ASSERT_TRUE(ParseInputTimeline(kTimeline, &timeline, &line, &why)) << line << ": " << why;
  UseInputTimeline(&timeline);
  E2eResult in = game.Run(230);
  UseInputTimeline(nullptr);
  StartInAFolderThatExists();
  for (int reg = 100; reg <= 142; ++reg) EXPECT_EQ(in.Reg(reg), RegisterOf(r.out, reg)) << reg;
}

TEST(InputThroughGkrun, ABadLineRunsNothing) {
  if (!std::filesystem::exists(std::string(TOOLS_BIN_DIR) + "/gkrun")) GTEST_SKIP() << "gkrun is not built";
  StartInAFolderThatExists();
  E2eGame game;
  game.AddScript("_system.gks", ":start\n@200 = 1\n:idle\nWait 1\nJump \"idle\"\n");
  const char* const bad[] = {
      "5 key DOWN NoSuchKey",  "5 key SIDEWAYS Return", "0 key DOWN Return", "x key DOWN Return",
      "5 key DOWN 0x100",      "5 key DOWN 0x00",       "5 mouse 10",        "5 mouse 10 20 30",
      "5 button DOWN thumb",   "5 wheel",               "5 wheel two",       "5 pad 2 DOWN 1",
      "5 pad 0 DOWN 16",       "5 pad 0 plug",          "5 axis 0 w 10",     "5 axis 0 x 65536",
      "5 axis 1 y -1",         "5 focus away",          "5 jump",            "5",
      "5 close now",
  };
  for (const char* line : bad) {
    game.AddFile("input.txt", std::string("# line 1 is this comment\n\n10 key DOWN Return\n") + line + "\n");
    ToolRun r = RunGkrun(game.Dir(), "--steps 5 --regs 200 --input '" + (game.Dir() / "input.txt").string() + "'");
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_EQ(r.out, "") << line;  // nothing ran
    EXPECT_NE(r.err.find("input.txt:4: "), std::string::npos) << line << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << line << ": one line";
  }
  ToolRun missing = RunGkrun(game.Dir(), "--steps 5 --input '" + (game.Dir() / "none.txt").string() + "'");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
}

// The demo shows the input in its window title.
TEST(InputThroughGkrun, TheDemoShowsTheInputInItsTitle) {
  StartInAFolderThatExists();
  E2eGame game;
  game.AddDemoScripts();
  InputTimeline timeline;
  int line = 0;
  std::string why;
  ASSERT_TRUE(ParseInputTimeline("70 mouse 12 34\n70 key DOWN E\n71 key UP E\n"
                                 "80 key DOWN D\n81 key UP D\n90 key DOWN D\n91 key UP D\n",
                                 &timeline, &line, &why));
  UseInputTimeline(&timeline);
  struct Case {
    int steps;
    const char* tail;
  };
  // E let go starts a skip; D let go ends it (the pages have not begun:
  // the movie and the title come first); D let go again switches auto mode
  // on.
  const Case cases[] = {
      {69, " - mouse 400,300 - pressed 00000000 - skip 0 auto 0"},
      {71, " - mouse 12,34 - pressed 00008000 - skip 1 auto 0"},
      {81, " - mouse 12,34 - pressed 00002000 - skip 0 auto 0"},
      {91, " - mouse 12,34 - pressed 00002000 - skip 0 auto 1"},
  };
  for (const Case& c : cases) {
    E2eResult r = game.Run(c.steps);
    ASSERT_EQ(r.exitStatus, 0);
    EXPECT_EQ(PlatformWindowTitle(), "Vorlane Engine Demo - run " + std::to_string(r.Reg(101)) + c.tail) << c.steps;
  }
  UseInputTimeline(nullptr);
  StartInAFolderThatExists();
}

// What the parser makes of the lines it takes.
TEST(InputTimelineParse, EventsInStepOrder) {
  InputTimeline t;
  int line = 0;
  std::string why;
  ASSERT_TRUE(ParseInputTimeline("9 focus lost\n3 key up Left Shift\n3 hwheel -2\n9 axis 1 r 65535\n"
                                 "2 button down x2\n\t# indented comment\n7 pad 1 UP 15\n9 CLOSE\n",
                                 &t, &line, &why))
      << line << ": " << why;
  ASSERT_EQ(t.events.size(), 7u);
  EXPECT_EQ(t.events[0].step, 2);
  EXPECT_EQ(t.events[0].kind, TimelineEventKind::Button);
  EXPECT_EQ(t.events[0].b, 4);
  EXPECT_EQ(t.events[1].kind, TimelineEventKind::Key);  // same step: as written
  EXPECT_EQ(t.events[1].a, 0);
  EXPECT_EQ(t.events[1].b, 0x2A);
  EXPECT_EQ(t.events[2].kind, TimelineEventKind::HWheel);
  EXPECT_EQ(t.events[2].a, -2);
  EXPECT_EQ(t.events[3].kind, TimelineEventKind::PadButton);
  EXPECT_EQ(t.events[3].c, 15);
  EXPECT_EQ(t.events[4].kind, TimelineEventKind::Focus);
  EXPECT_EQ(t.events[5].kind, TimelineEventKind::PadAxis);
  EXPECT_EQ(t.events[5].c, 65535);
  EXPECT_EQ(t.events[6].kind, TimelineEventKind::Close);
}

}  // namespace
