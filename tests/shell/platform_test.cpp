#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "platform/input.h"
#include "platform/present.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/input.h"
#include "shell/main_loop.h"
#include "shell_fixture.h"

namespace {

TEST(PlatformPresent, RecordsEachPresentAndCanFailOne) {
  PlatformUseDummyDrivers(true);
  ASSERT_TRUE(PlatformCreateMainWindow("present", 800, 600));
  ASSERT_TRUE(PlatformPresentInit(800, 600));
  std::vector<uint32_t> screen(800 * 600, 0xFF102030u);
  screen[599 * 800 + 799] = 0xFFFFFFFFu;
  PlatformRecordPresents(true);
  PlatformPresentFrame f{};
  f.pixels = screen.data();
  f.pitchBytes = 800 * 4;
  f.width = 800;
  f.height = 600;
  f.changed = {0, 0, 800, 600};
  f.vsync = true;
  EXPECT_TRUE(PlatformPresentScreen(f));
  // A changed area reaching past the image is cut to it, never read outside it.
  f.changed = {790, 590, 900, 700};
  f.hasUnion = true;
  f.unionRect = {790, 590, 900, 700};
  f.count = 2;
  f.offsetX = 4;
  f.offsetY = -6;
  f.vsync = false;
  EXPECT_TRUE(PlatformPresentScreen(f));
  PlatformFailNextPresent();
  EXPECT_FALSE(PlatformPresentScreen(f));
  EXPECT_TRUE(PlatformPresentScreen(f));
  std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_FALSE(shown[0].hasUnion);
  EXPECT_TRUE(shown[0].vsync);
  EXPECT_TRUE(shown[1].hasUnion);
  EXPECT_EQ(shown[1].count, 2);
  EXPECT_EQ(shown[1].offsetX, 4);
  EXPECT_EQ(shown[1].offsetY, -6);
  EXPECT_FALSE(shown[1].vsync);
  EXPECT_EQ(shown[1].screen[599 * 800 + 799], 0xFFFFFFFFu);
  PlatformRecordPresents(false);
  PlatformVideoQuit();
}

TEST(PlatformInput, EdgesLatchAndOverflow) {
  PlatformResetInput();
  // A tap inside one poll keeps both edges; a repeated press is no edge.
  PlatformInjectKey(0x1C, true);
  PlatformInjectKey(0x1C, true);
  PlatformInjectKey(0x1C, false);
  PlatformKeyEdge edges[kPlatformKeyBuffer];
  ASSERT_EQ(PlatformTakeKeyEdges(edges, kPlatformKeyBuffer), 2);
  EXPECT_TRUE(edges[0].down);
  EXPECT_FALSE(edges[1].down);
  EXPECT_FALSE(PlatformKeyIsDown(0x1C));

  // The real-time latch reports the tap once.
  bool pressed = false;
  EXPECT_FALSE(PlatformQueryKeyLatch(0x1C, &pressed));
  EXPECT_TRUE(pressed);
  PlatformQueryKeyLatch(0x1C, &pressed);
  EXPECT_FALSE(pressed);

  // A flood keeps the newest edges.
  for (int i = 0; i < kPlatformKeyBuffer + 10; ++i) PlatformInjectKey(0x39, i % 2 == 0);
  int n = PlatformTakeKeyEdges(edges, kPlatformKeyBuffer);
  ASSERT_EQ(n, kPlatformKeyBuffer);
  EXPECT_FALSE(edges[n - 1].down);
  EXPECT_EQ(PlatformTakeKeyEdges(edges, kPlatformKeyBuffer), 0);
  PlatformResetInput();
}

// What the system's own events become: window events for the window
// procedure, key edges for the input layer.
TEST(PlatformEvents, SystemEventsBecomeWindowEvents) {
  PlatformUseDummyDrivers(true);
  ASSERT_TRUE(PlatformCreateMainWindow("events", 800, 600));
  PlatformPumpEvents();
  PlatformClearWindowEvents();
  PlatformResetInput();
  auto key = [](SDL_Scancode sc, uint16_t mod, uint8_t repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    return e;
  };
  auto windowEvent = [](uint8_t which) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    return e;
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  struct Case {
    const char* name;
    SDL_Event event;
    bool windowEvent;
    PlatformEventKind kind;
  };
  const Case cases[] = {
      {"close box", windowEvent(SDL_WINDOWEVENT_CLOSE), true, PlatformEventKind::CloseBox},
      {"signal", quit, true, PlatformEventKind::CloseRequest},
      {"focus gained", windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), true, PlatformEventKind::FocusGained},
      {"focus lost", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), true, PlatformEventKind::FocusLost},
      {"expose", windowEvent(SDL_WINDOWEVENT_EXPOSED), true, PlatformEventKind::Expose},
      {"Alt+Enter", key(SDL_SCANCODE_RETURN, KMOD_LALT, 0), true, PlatformEventKind::AltEnter},
      {"Alt+keypad Enter", key(SDL_SCANCODE_KP_ENTER, KMOD_RALT, 0), true, PlatformEventKind::AltEnter},
      {"Alt+F4", key(SDL_SCANCODE_F4, KMOD_RALT, 0), true, PlatformEventKind::AltF4},
      {"Enter alone", key(SDL_SCANCODE_RETURN, 0, 0), false, PlatformEventKind::AltEnter},
      {"Alt+Enter repeated by the system", key(SDL_SCANCODE_RETURN, KMOD_LALT, 1), false, PlatformEventKind::AltEnter},
  };
  for (const Case& c : cases) {
    SDL_Event e = c.event;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << c.name;
    PlatformPumpEvents();
    PlatformEvent got;
    bool taken = PlatformTakeWindowEvent(&got);
    ASSERT_EQ(taken, c.windowEvent) << c.name;
    if (taken) {
      EXPECT_EQ(got.kind, c.kind) << c.name;
    }
    EXPECT_FALSE(PlatformHasWindowEvent()) << c.name;
    // Key releases between the cases keep every press an edge.
    SDL_Event up = e;
    up.type = SDL_KEYUP;
    if (e.type == SDL_KEYDOWN) SDL_PushEvent(&up);
    PlatformPumpEvents();
  }
  // The keys reached the input layer too: a press and a release for each
  // of the four first presses, nothing for the system's repeat.
  PlatformKeyEdge edges[kPlatformKeyBuffer];
  EXPECT_EQ(PlatformTakeKeyEdges(edges, kPlatformKeyBuffer), 8);
  PlatformResetInput();
  PlatformVideoQuit();
}

class InputStepTest : public EngineUpTest {};

TEST_F(InputStepTest, ATapWithinOneStepIsPressedAndReleased) {
  ASSERT_EQ(FrameStep(1), 0);  // the start-up settle
  PlatformInjectMouseMove(10, 10);
  PlatformInjectKey(0x1C, true);
  PlatformInjectKey(0x1C, false);
  PlatformInjectWheel(1);
  UpdateInput();
  EXPECT_EQ(InputState.pressed[0x1C], kSlotOn);
  EXPECT_EQ(InputState.released[0x1C], kSlotOn);
  EXPECT_EQ(InputState.current[0x1C], 0);
  EXPECT_EQ(InputState.current[kSlotWheelUp], kSlotOn);
  UpdateInput();
  EXPECT_EQ(InputState.pressed[0x1C], 0);
  EXPECT_EQ(InputState.current[kSlotWheelUp], 0);
  EXPECT_EQ(InputState.released[kSlotWheelUp], 0);  // a wheel notch is never released

  // Off the picture every mask is cleared.
  PlatformInjectMouseMove(-5, 10);
  PlatformInjectMouseButton(0, true);
  UpdateInput();
  EXPECT_EQ(InputState.pressed[kSlotMouseFirst], kSlotOn);
  EXPECT_EQ(MouseButtonMasks[0], 0u);
  PlatformInjectMouseButton(0, false);
}

TEST(PlatformProcess, ExecutableFolderAndLock) {
  std::string exeFolder = PlatformExecutableFolder();
  EXPECT_TRUE(std::filesystem::is_directory(exeFolder));
  EXPECT_TRUE(std::filesystem::exists(exeFolder + "/test_shell"));
  std::string folder = MakeTempFolder();
  ASSERT_TRUE(PlatformAcquireInstanceLock("lock-test", folder));
  EXPECT_FALSE(PlatformAcquireInstanceLock("lock-test", folder));  // held
  PlatformReleaseInstanceLock();
  EXPECT_TRUE(PlatformAcquireInstanceLock("lock-test", folder));
  PlatformReleaseInstanceLock();
  std::filesystem::remove_all(folder);
}

TEST(PlatformProcess, ACrashedHolderFreesTheLock) {
  std::string folder = MakeTempFolder();
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The holder: takes the lock, says so, waits for the word, then is
    // killed without any chance of clean-up (no core file either).
    char byte = PlatformAcquireInstanceLock("crash-test", folder) ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    if (read(go[0], &byte, 1) != 1) _exit(2);
    raise(SIGKILL);
    _exit(3);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  EXPECT_FALSE(PlatformAcquireInstanceLock("crash-test", folder));  // held by the child
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(PlatformAcquireInstanceLock("crash-test", folder));
  PlatformReleaseInstanceLock();
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  std::filesystem::remove_all(folder);
}

}  // namespace
