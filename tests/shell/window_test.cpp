#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "graphics/compose.h"
#include "graphics/device.h"
#include "menus/popup.h"
#include "platform/present.h"
#include "platform/clock.h"
#include "progress/global_save.h"
#include "progress/progress_state.h"
#include "resources/data_file.h"
#include "script/registers.h"
#include "shell/main_loop.h"
#include "graphics/graphics_state.h"
#include "shell_fixture.h"

namespace {

PlatformEvent Event(PlatformEventKind kind, int32_t a = 0, int32_t b = 0) {
  PlatformEvent ev;
  ev.kind = kind;
  ev.a = a;
  ev.b = b;
  return ev;
}

// Handles queued window events as the main loop does (the quit event stops).
bool DispatchQueued() {
  PlatformEvent ev;
  while (PlatformTakeWindowEvent(&ev)) {
    if (ev.kind == PlatformEventKind::Quit) return true;
    MainWindowProc(ev);
  }
  return false;
}

TEST(WindowPlacement, Table) {
  // 1920 x 1080 with a 40-pixel panel at the bottom; 4-pixel frame, 24-pixel caption.
  WindowGeometry g{1920, 1080, {0, 0, 1920, 1040}, 808, 632, 4, 24, 800};
  WindowGeometry leftPanel = g;
  leftPanel.work.left = 64;
  struct Case {
    const char* name;
    const WindowGeometry* geometry;
    int32_t x, y;  // stored position (without the 0x10000); 0/0 = none stored
    bool none;
    int32_t wantX, wantY;
    bool store;
  };
  const Case cases[] = {
      {"first start is centred", &g, 0, 0, true, 556, 224, true},
      {"a reachable position stays", &g, 100, 100, false, 100, 100, false},
      {"client middle left of the work area", &g, -500, 100, false, 0, 100, true},
      {"client middle right of it", &g, 1600, 100, false, 1112, 100, true},
      {"caption above the work area", &g, 100, -30, false, 100, 0, true},
      {"caption below it", &g, 100, 1030, false, 100, 408, true},
      {"half off the left but its middle on", &leftPanel, -300, 10, false, -300, 10, false},
      {"middle exactly on the left edge", &leftPanel, -340, 10, false, 64, 10, true},
  };
  for (const Case& c : cases) {
    int32_t v11 = c.none ? 0 : c.x + 0x10000, v12 = c.none ? 0 : c.y + 0x10000;
    WindowPlacement p = ComputeWindowPlacement(v11, v12, *c.geometry);
    EXPECT_EQ(p.x, c.wantX) << c.name;
    EXPECT_EQ(p.y, c.wantY) << c.name;
    EXPECT_EQ(p.store, c.store) << c.name;
  }
}

class WindowTest : public EngineUpTest {
 protected:
  void SetUp() override {
    EngineUpTest::SetUp();
    ASSERT_EQ(FrameStep(1), 0);  // the start-up settle
  }
};

// The system names no rectangle for an expose: the whole client area is
// repainted, so the whole page is presented as it stands; not once the
// engine has stopped.
TEST_F(WindowTest, AnExposePresentsThePage) {
  uint32_t* page = reinterpret_cast<uint32_t*>(Graphics.SurfTable[kWorkPage0]->store);
  page[0] = 0xFF123456u;
  page[800 * 600 - 1] = 0xFF654321u;
  PlatformRecordPresents(true);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  PlatformPumpEvents();
  EXPECT_FALSE(DispatchQueued());
  std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].hasUnion);
  ASSERT_EQ(shown[0].screen.size(), 800u * 600u);
  EXPECT_EQ(shown[0].screen[0], 0xFF123456u);
  EXPECT_EQ(shown[0].screen[800 * 600 - 1], 0xFF654321u);

  EngineRunning = 0;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  PlatformPumpEvents();
  DispatchQueued();
  EXPECT_TRUE(PlatformTakePresents().empty());
  EngineRunning = 1;
}

TEST_F(WindowTest, CloseBoxAsksTheScriptsFirst) {
  MainWindowProc(Event(PlatformEventKind::CloseBox));
  ASSERT_EQ(PopupCommandQueue.count, 1);
  EXPECT_EQ(PopupCommandQueue.commands[0], 0x101u);  // open the quit menu
  ASSERT_EQ(FrameStep(1), 0);
  EXPECT_EQ(GetRegister(kQuitRequestRegister), 0);
  EXPECT_NE(PopupMenuControl(kPopupControlRead, 1, 0, nullptr) & kPopupMenuOpen, 0);

  // With the menu open, a second click puts the reopen and then the quit at
  // the front of the queue; the reopen does nothing, the quit takes the
  // farewell voice and closes the menu.
  int32_t farewell[32] = {4};
  PopupMenuControl(kPopupControlWrite, 15, 15, farewell);
  MainWindowProc(Event(PlatformEventKind::CloseBox));
  ASSERT_EQ(PopupCommandQueue.count, 2);
  EXPECT_EQ(PopupCommandQueue.commands[0], 0x101u);
  EXPECT_EQ(PopupCommandQueue.commands[1], 0x1F1u);
  ASSERT_EQ(FrameStep(1), 0);
  EXPECT_EQ(GetRegister(kQuitRequestRegister), 1);
  EXPECT_EQ(FarewellVoice, 4);
  EXPECT_EQ(PopupMenuControl(kPopupControlRead, 1, 0, nullptr) & kPopupMenuOpen, 0);
  EXPECT_EQ(FrameStep(1), 1);
  EXPECT_EQ(EngineShutdownCalls, 1);

  // Once a quit is requested the close box adds nothing.
  PopupCommandQueue.count = 0;
  MainWindowProc(Event(PlatformEventKind::CloseBox));
  EXPECT_EQ(PopupCommandQueue.count, 0);
}

TEST_F(WindowTest, ACloseFromOutsideShutsDownAndEndsTheLoop) {
  // A signal is no click on the close box: it asks no script and needs no
  // second request.
  PlatformPostWindowEvent(Event(PlatformEventKind::CloseRequest));
  LogicStepBudget = 500;  // a failing test must still end
  EXPECT_EQ(RunMainLoop(), kExitNormal);
  EXPECT_EQ(PopupCommandQueue.count, 0);
  EXPECT_EQ(EngineShutdownCalls, 1);
  EXPECT_EQ(ShutdownDue, 0);
  EXPECT_EQ(WindowClosing, 1);
  EXPECT_EQ(LogicStepsRun, kSettleSteps + 1);  // no step ran after it
  // A second one, and the destruction that follows, shut nothing down again.
  MainWindowProc(Event(PlatformEventKind::CloseRequest));
  DestroyMainWindow();
  EXPECT_EQ(EngineShutdownCalls, 1);
}

TEST_F(WindowTest, AltF4QuitsThroughTheNextStep) {
  PlatformPostWindowEvent(Event(PlatformEventKind::AltF4));
  LogicStepBudget = 500;  // a failing test must still end
  EXPECT_EQ(RunMainLoop(), kExitNormal);
  EXPECT_EQ(LogicStepsRun, kSettleSteps + 1);  // no step ran after the request
  EXPECT_EQ(EngineShutdownCalls, 1);
  EXPECT_FALSE(PlatformHasMainWindow());
}

TEST_F(WindowTest, BoundedRunEndsNormallyAfterItsSteps) {
  LogicStepBudget = 100;
  uint32_t before = PlatformTicksMs();
  EXPECT_EQ(RunMainLoop(), kExitNormal);
  EXPECT_EQ(LogicStepsRun, kSettleSteps + 1 + 100);
  // One step per period on the manual clock (the settle ran in one frame).
  uint32_t elapsed = PlatformTicksMs() - before;
  EXPECT_GE(elapsed, 99u * 16u);
  EXPECT_LE(elapsed, 101u * 16u);
}

TEST_F(WindowTest, AltEnterSwitchesAndTheCompletionRecordsIt) {
  MainWindowProc(Event(PlatformEventKind::AltEnter));
  EXPECT_EQ(FullScreen, 1);
  EXPECT_EQ(SwitchInProgress, 1);
  EXPECT_EQ(SettleRequest, 1);
  EXPECT_EQ(EngineRunning, 1);
  // A second switch is refused until the first has finished.
  MainWindowProc(Event(PlatformEventKind::AltEnter));
  EXPECT_EQ(FullScreen, 1);
  EXPECT_FALSE(DispatchQueued());
  EXPECT_EQ(SwitchInProgress, 0);
  EXPECT_EQ(GetGlobalFlag(kGlobalFlagFullScreen), 1);
  EXPECT_EQ(GetRegister(31), 1);

  // Losing the focus in full screen drops to a window.
  SetRegister(31, 0);
  MainWindowProc(Event(PlatformEventKind::FocusLost));
  EXPECT_EQ(FullScreen, 0);
  EXPECT_FALSE(DispatchQueued());
  EXPECT_EQ(GetGlobalFlag(kGlobalFlagFullScreen), 0);
  EXPECT_EQ(GetRegister(31), 1);
}

// A full-screen request that the system does not carry out (a window
// manager that ignores it, a bare X server) leaves the game windowed, the
// picture placed and the pointer mapped in the window's real size, and
// windowed saved; a later request may still succeed.
TEST_F(WindowTest, AFullScreenTheSystemRefusesStaysWindowed) {
  PlatformRefuseWindowResize(true);
  SetGlobalFlag(kGlobalFlagFullScreen);
  for (int press = 0; press < 2; ++press) {
    SetRegister(31, 0);
    MainWindowProc(Event(PlatformEventKind::AltEnter));
    EXPECT_FALSE(DispatchQueued());
    EXPECT_EQ(FullScreen, 0) << press;
    EXPECT_FALSE(PlatformIsFullScreen()) << press;
    EXPECT_EQ(GetGlobalFlag(kGlobalFlagFullScreen), 0) << press;
    EXPECT_EQ(GetRegister(31), 1) << press;
    EXPECT_EQ(SwitchInProgress, 0) << press;
  }
  PlatformRecordPresents(true);
  PresentRect(nullptr);
  std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].clientWidth, 800);
  EXPECT_EQ(shown[0].clientHeight, 600);
  EXPECT_EQ(shown[0].placement.x, 0);
  EXPECT_EQ(shown[0].placement.y, 0);
  EXPECT_EQ(shown[0].placement.width, 800);
  EXPECT_EQ(shown[0].placement.height, 600);
  float x = 0, y = 0;
  ASSERT_TRUE(PlatformWindowToPicture(700, 500, &x, &y));
  EXPECT_EQ(x, 700.0f);
  EXPECT_EQ(y, 500.0f);

  // Carried out, the picture fills the display and the pointer follows it.
  PlatformRefuseWindowResize(false);
  MainWindowProc(Event(PlatformEventKind::AltEnter));
  EXPECT_FALSE(DispatchQueued());
  EXPECT_EQ(FullScreen, 1);
  EXPECT_EQ(GetGlobalFlag(kGlobalFlagFullScreen), 1);
  int32_t cw = 0, ch = 0;
  PlatformGetClientSize(&cw, &ch);
  ASSERT_GT(cw, 800);
  const PlatformPlacement p = PlatformPlacePicture(cw, ch, 800, 600);
  ASSERT_TRUE(PlatformWindowToPicture(p.x + p.width / 2, p.y + p.height / 2, &x, &y));
  EXPECT_EQ(x, 400.0f);
  EXPECT_EQ(y, 300.0f);
}

// Started in full screen (the device made while the window is hidden), on
// a system that does not carry it out once the window shows: windowed, and
// the next start windowed too.
TEST_F(WindowTest, AFullScreenStartTheSystemRefusesGoesOnWindowed) {
  PlatformShowWindow(false);
  PlatformRefuseWindowResize(true);
  FullScreen = 1;
  SetGlobalFlag(kGlobalFlagFullScreen);
  DXGLswitchMode(800, 600, 32, Graphics.GraphicsDevice.options | kDeviceFullScreen);
  EXPECT_EQ(DXGLfullScreenHeld(), 1);  // hidden, the request waits
  PlatformShowWindow(true);
  PlaceMainWindow();
  EXPECT_EQ(FullScreen, 0);
  EXPECT_EQ(DXGLfullScreenHeld(), 0);
  EXPECT_EQ(Graphics.GraphicsDevice.options & kDeviceFullScreen, 0);
  EXPECT_EQ(GetGlobalFlag(kGlobalFlagFullScreen), 0);
  int32_t cw = 0, ch = 0;
  PlatformGetClientSize(&cw, &ch);
  EXPECT_EQ(cw, 800);
  EXPECT_EQ(ch, 600);
}

TEST_F(WindowTest, AltEnterDoesNothingOnceClosing) {
  SetRegister(kQuitRequestRegister, 1);
  ASSERT_EQ(FrameStep(1), 1);
  SettleRequest = 0;
  MainWindowProc(Event(PlatformEventKind::AltEnter));
  EXPECT_EQ(FullScreen, 0);
  EXPECT_EQ(EngineRunning, 0);
  EXPECT_EQ(SettleRequest, 0);
}

TEST_F(WindowTest, ClosingInFullScreenRemembersIt) {
  MainWindowProc(Event(PlatformEventKind::AltEnter));
  DispatchQueued();
  ClearGlobalFlag(kGlobalFlagFullScreen);
  SetRegister(kQuitRequestRegister, 1);
  ASSERT_EQ(FrameStep(1), 1);
  EXPECT_EQ(FullScreen, 0);
  EXPECT_EQ(GetGlobalFlag(kGlobalFlagFullScreen), 1);
  EXPECT_TRUE(DispatchQueued());  // the completion is handled, then the quit
}

TEST_F(WindowTest, AWindowDragIsStoredOnceItRests) {
  Progress.GlobalWriteEnabled = 1;
  static int writes;
  writes = 0;
  SetDataWriteObserver([](const char*, uint32_t, void*) { ++writes; }, nullptr);
  const int writesBefore = writes;
  for (int i = 0; i < 20; ++i) {
    PlatformAdvanceClock(10);
    MainWindowProc(Event(PlatformEventKind::Moved, 200 + i, 150 + i));
    SettleWindowMove(PlatformTicksMs());
  }
  EXPECT_EQ(writes, writesBefore);
  PlatformAdvanceClock(kMoveSettleMs);
  SettleWindowMove(PlatformTicksMs());
  EXPECT_EQ(GetGlobalValue(11), 219 + 0x10000);
  EXPECT_EQ(GetGlobalValue(12), 169 + 0x10000);
  EXPECT_EQ(writes, writesBefore + 2);
  SetDataWriteObserver(nullptr, nullptr);

  // Moves in full screen, or while the engine is not running, store nothing.
  struct Case {
    const char* name;
    int32_t fullScreen, running;
  };
  const Case cases[] = {{"full screen", 1, 1}, {"not running", 0, 0}};
  for (const Case& c : cases) {
    FullScreen = c.fullScreen;
    EngineRunning = c.running;
    MainWindowProc(Event(PlatformEventKind::Moved, 30, 40));
    FullScreen = 0;
    EngineRunning = 1;
    PlatformAdvanceClock(kMoveSettleMs);
    SettleWindowMove(PlatformTicksMs());
    EXPECT_EQ(GetGlobalValue(11), 219 + 0x10000) << c.name;
    EXPECT_EQ(GetGlobalValue(12), 169 + 0x10000) << c.name;
  }
}

}  // namespace
