#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/chr.h"
#include "graphics/compose.h"
#include "graphics/device.h"
#include "graphics/graphics_state.h"
#include "platform/input.h"
#include "progress/skip.h"
#include "script/chr_scripts.h"
#include "script/registers.h"
#include "shell/cursor_state.h"
#include "shell/ime.h"
#include "shell/input.h"
#include "shell/main_loop.h"
#include "shell_fixture.h"

namespace {

class FrameStepTest : public EngineUpTest {
 protected:
  std::vector<std::string> trace_;
  void SetUp() override {
    EngineUpTest::SetUp();
    PlatformInjectMouseMove(100, 100);
  }
  void TearDown() override {
    SetFrameStepTrace(nullptr);
    EngineUpTest::TearDown();
  }
  // Uses up the settle run that follows start-up.
  void Settle() {
    ASSERT_EQ(FrameStep(1), 0);
    ASSERT_EQ(StepCount, kSettleSteps + 1);
  }
  int Count(const char* stage) { return static_cast<int>(std::count(trace_.begin(), trace_.end(), stage)); }
};

TEST_F(FrameStepTest, OneStepRunsItsStagesInOrder) {
  Settle();
  SetFrameStepTrace(&trace_);
  ASSERT_EQ(FrameStep(1), 0);
  const std::vector<std::string> want = {"SyncImeState",      "InstallFinishedLoads", "UpdateInput",
                                         "UpdatePopupMenus",  "RunScriptsForFrame",   "UpdateWidgetMenus",
                                         "UpdateChips",       "UpdateAutoDBChannels", "Compose"};
  EXPECT_EQ(trace_, want);
  EXPECT_EQ(StepCount, 1);
  EXPECT_EQ(FrameDrawn, 1);

  trace_.clear();
  Graphics.DeviceLostFlag = 1;
  ASSERT_EQ(FrameStep(1), 0);
  const std::vector<std::string> rebuilt = {"SyncImeState",      "InstallFinishedLoads", "UpdateInput",
                                            "RebuildDisplay",    "UpdatePopupMenus",     "RunScriptsForFrame",
                                            "UpdateWidgetMenus", "UpdateChips",          "UpdateAutoDBChannels",
                                            "Compose",           "PresentWhole"};
  EXPECT_EQ(trace_, rebuilt);
  EXPECT_EQ(Graphics.DeviceLostFlag, 0);
}

// A renderer that lost its textures or its device is rebuilt at the next
// step, and the page presented whole again, once.
TEST_F(FrameStepTest, ALostRendererRebuildsTheDisplayAtTheNextStep) {
  Settle();
  for (uint32_t type : {SDL_RENDER_DEVICE_RESET, SDL_RENDER_TARGETS_RESET}) {
    SCOPED_TRACE(type);
    SDL_Event e{};
    e.type = type;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    PlatformPumpEvents();
    PlatformRecordPresents(true);
    trace_.clear();
    SetFrameStepTrace(&trace_);
    ASSERT_EQ(FrameStep(1), 0);
    EXPECT_EQ(Count("RebuildDisplay"), 1);
    EXPECT_EQ(Graphics.DeviceLostFlag, 0);
    std::vector<RecordedPresent> shown = PlatformTakePresents();
    ASSERT_FALSE(shown.empty());
    EXPECT_FALSE(shown[0].hasUnion);
    trace_.clear();
    ASSERT_EQ(FrameStep(1), 0);
    EXPECT_EQ(Count("RebuildDisplay"), 0);
    PlatformRecordPresents(false);
  }
}

// Headless, no present waits for a vertical blank, though the frame step
// asks for the wait, whichever path presents: nothing would be shown for it.
TEST_F(FrameStepTest, HeadlessPresentsTakeNoVsyncPacing) {
  Settle();
  for (bool renderer : {false, true}) {
    SCOPED_TRACE(renderer ? "renderer" : "window surface");
    PlatformPreferRenderer(renderer);
    RebuildDisplay();
    PlatformRecordPresents(true);
    const uint64_t presents = PlatformPresentCount(), paced = PlatformPacedPresentCount();
    for (int i = 0; i < 3; ++i) {
      Graphics.RedrawAllFlag = 1;
      SetFrameStepTrace(&trace_);
      ASSERT_EQ(FrameStep(1), 0);
      SetFrameStepTrace(nullptr);
      EXPECT_EQ(VsyncWait, 1);
      // A page that changed, so that the present sends it.
      DXGLfillRect(kWorkPage0, nullptr, 0xFF102030u + static_cast<uint32_t>(i));
      DXGLpresent(0, nullptr, 1);
    }
    EXPECT_GE(PlatformPresentCount(), presents + 3);
    EXPECT_EQ(PlatformPacedPresentCount(), paced);
    std::vector<RecordedPresent> shown = PlatformTakePresents();
    ASSERT_GE(shown.size(), 3u);
    int sent = 0;
    for (const RecordedPresent& rec : shown) {
      EXPECT_TRUE(rec.vsync);
      EXPECT_FALSE(rec.paced);
      // What changed goes to the window (a page as it was sends nothing).
      if (rec.changed.right > rec.changed.left) {
        EXPECT_GT(rec.sent.right, rec.sent.left);
        ++sent;
      }
    }
    EXPECT_GE(sent, 3);
    PlatformRecordPresents(false);
  }
  PlatformPreferRenderer(false);
}

// An animated cursor icon presents its own rectangle when its frame
// changes, and nothing goes to the window between its frames.
TEST_F(FrameStepTest, AnAnimatedIconPresentsOnlyItsRectangle) {
  Settle();
  ASSERT_EQ(DXGLcreateSurf(kCursorPictureSurface, 64, 32, 0), 1);
  ASSERT_EQ(DXGLcreateSurf(kCursorSaveSurface, 64, 32, 0), 1);
  DXGLfillRect(kCursorPictureSurface, nullptr, 0xFF2040F0u);
  const GfxRect second{32, 0, 64, 32};  // the second frame looks otherwise
  DXGLfillRect(kCursorPictureSurface, &second, 0xFFF04020u);
  CursorFrameTable[0][0] = CursorFrame{3, 0, 0, 0, 32, 32, 0, 0};
  CursorFrameTable[0][1] = CursorFrame{3, -2, 32, 0, 32, 32, 0, 0};
  CursorIconTable[0] = 0;
  CursorHandle = 0;
  CursorMode = 1;  // at the pointer, which the set-up put at (100, 100)
  ASSERT_EQ(FrameStep(1), 0);  // the icon's first frame
  PlatformRecordPresents(true);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(FrameStep(1), 0);
  std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 4u);  // a frame change every three steps
  for (const RecordedPresent& rec : shown) {
    EXPECT_TRUE(rec.hasUnion);
    EXPECT_EQ(rec.sent.left, 100);
    EXPECT_EQ(rec.sent.top, 100);
    EXPECT_EQ(rec.sent.right, 132);
    EXPECT_EQ(rec.sent.bottom, 132);
  }
  PlatformRecordPresents(false);
  CursorMode = 0;
}

TEST_F(FrameStepTest, ZeroStepsDrawsWithoutInput) {
  Settle();
  SetFrameStepTrace(&trace_);
  ASSERT_EQ(FrameStep(0), 0);
  EXPECT_EQ(trace_, (std::vector<std::string>{"SyncImeState", "Compose"}));
  EXPECT_EQ(StepCount, 0);
}

TEST_F(FrameStepTest, QuitRequestClosesBeforeInputIsRead) {
  Settle();
  SetRegister(kQuitRequestRegister, 2);  // any non-zero request quits
  SetFrameStepTrace(&trace_);
  EXPECT_EQ(FrameStep(3), 1);
  EXPECT_EQ(trace_, (std::vector<std::string>{"SyncImeState", "Quit"}));
  EXPECT_EQ(WindowClosing, 1);
  EXPECT_EQ(EngineRunning, 0);
  EXPECT_EQ(ShutdownDue, 0);
  EXPECT_EQ(EngineShutdownCalls, 1);
  // Later steps find the engine stopped and shut nothing down again.
  EXPECT_EQ(FrameStep(1), 1);
  EXPECT_EQ(EngineShutdownCalls, 1);
  PlatformEvent ev;
  bool sawQuit = false;
  while (PlatformTakeWindowEvent(&ev)) sawQuit |= ev.kind == PlatformEventKind::Quit;
  EXPECT_TRUE(sawQuit);
}

TEST_F(FrameStepTest, SettleRunsClearedStepsBackToBack) {
  // Right after start-up a held button is ignored through the settle steps,
  // and the one normal step after them sees it.
  PlatformInjectMouseButton(0, true);
  SetFrameStepTrace(&trace_);
  ASSERT_EQ(FrameStep(1), 0);
  EXPECT_EQ(StepCount, kSettleSteps + 1);
  EXPECT_EQ(Count("Settle"), kSettleSteps);
  EXPECT_EQ(Count("Compose"), 1);
  EXPECT_EQ(MouseButtonMasks[0], 0u);  // the press fell into the settle
  EXPECT_EQ(MouseButtonMasks[2], 1u);  // still held at the normal step

  // Alt+Enter and regaining the focus settle again, whatever the count given.
  struct Trigger {
    const char* name;
    PlatformEventKind first, second;
    int32_t steps;
  };
  const Trigger triggers[] = {
      {"Alt+Enter, 1 step", PlatformEventKind::AltEnter, PlatformEventKind::AltEnter, 1},
      {"Alt+Enter, 5 steps", PlatformEventKind::AltEnter, PlatformEventKind::AltEnter, 5},
      {"focus regained", PlatformEventKind::FocusLost, PlatformEventKind::FocusGained, 3},
  };
  for (const Trigger& t : triggers) {
    ASSERT_EQ(FrameStep(1), 0);
    ASSERT_EQ(StepCount, 1) << t.name;
    PlatformEvent ev;
    ev.kind = t.first;
    MainWindowProc(ev);
    if (t.second != t.first) {
      ASSERT_EQ(FrameStep(1), 0);  // the loss alone does not settle
      EXPECT_EQ(StepCount, 1) << t.name;
      ev.kind = t.second;
      MainWindowProc(ev);
    }
    trace_.clear();
    ASSERT_EQ(FrameStep(t.steps), 0);
    EXPECT_EQ(StepCount, kSettleSteps + 1) << t.name;
    EXPECT_EQ(Count("Compose"), 1) << t.name;
    PlatformClearWindowEvents();
    SwitchInProgress = 0;
  }
}

TEST_F(FrameStepTest, TextInputStaysOffUntilTheInputMethodAsks) {
  // The system starts with text input on, and an input method would then
  // take the game's keys.
  EXPECT_FALSE(SDL_IsTextInputActive());
  Settle();
  EXPECT_FALSE(SDL_IsTextInputActive());
  ImeRequests.enableRequest = 1;
  ImeRequests.openRequest = 1;
  ASSERT_EQ(FrameStep(0), 0);
  EXPECT_TRUE(SDL_IsTextInputActive());
  ImeRequests.openRequest = 0;
  ASSERT_EQ(FrameStep(0), 0);
  EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(FrameStepTest, BreakFlagEndsTheStepsButStillDraws) {
  Settle();
  BreakFlag = 1;
  SetFrameStepTrace(&trace_);
  ASSERT_EQ(FrameStep(4), 0);
  EXPECT_EQ(StepCount, 1);
  EXPECT_EQ(BreakFlag, 0);
  EXPECT_EQ(Count("Compose"), 1);
  EXPECT_EQ(FrameDrawn, 1);
}

TEST(PresentChoice, Table) {
  struct Case {
    int normal, overlay, cursor, dirty;
    PresentChoice want;
  };
  const Case cases[] = {
      {1, 0, 0, 0, PresentChoice::Whole},     {1, 1, 1, 3, PresentChoice::Whole},
      {0, 1, 0, 2, PresentChoice::DirtyList}, {0, 0, 1, 1, PresentChoice::DirtyList},
      {0, 1, 1, 0, PresentChoice::Whole},     {0, 0, 0, 5, PresentChoice::Nothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChoosePresent(c.normal, c.overlay, c.cursor, c.dirty), c.want)
        << c.normal << c.overlay << c.cursor << " dirty " << c.dirty;
  }
}

TEST_F(FrameStepTest, PresentsTheWholePageOnlyWhenTheNormalLayerDrew) {
  Settle();
  PlatformRecordPresents(true);
  ASSERT_EQ(FrameStep(1), 0);
  EXPECT_TRUE(PlatformTakePresents().empty());  // nothing changed: nothing presented

  // A changed Chr redraws the normal layer, and the whole page is presented.
  ASSERT_EQ(DXGLcreateSurf(5, 2, 2, 0), 1);
  DXGLfillRect(5, nullptr, 0xFF112233u);
  ChrRecord* c = CreateChr(1);
  c->sourceSurface = 5;
  c->sourceWidth = c->sourceHeight = 2;
  c->x = 10;
  c->y = 20;
  c->shown = c->changed = 1;
  ASSERT_EQ(FrameStep(1), 0);
  std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].hasUnion);
  ASSERT_EQ(shown[0].screen.size(), 800u * 600u);
  EXPECT_EQ(shown[0].screen[20 * 800 + 10], 0xFF112233u);
  EXPECT_EQ(shown[0].screen[20 * 800 + 12], 0u);
  EXPECT_EQ(c->changed, 0);
  EXPECT_EQ(Graphics.RedrawAllFlag, 0);
}

}  // namespace
