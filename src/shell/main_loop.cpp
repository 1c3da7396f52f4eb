#include "shell/main_loop.h"

#include <algorithm>

#include "base/input_state.h"
#include "effects/anim_channels.h"
#include "effects/chips.h"
#include "graphics/compose.h"
#include "graphics/device.h"
#include "graphics/graphics_state.h"
#include "graphics/picture_cache.h"
#include "menus/popup.h"
#include "menus/widget_menus.h"
#include "movie/movie.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/input.h"
#include "platform/present.h"
#include "platform/window.h"
#include "progress/skip.h"
#include "script/registers.h"
#include "script/operands.h"
#include "script/script_engine.h"
#include "script/vm.h"
#include "shell/ime.h"
#include "shell/input.h"
#include "shell/input_timeline.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "sound/sound.h"

int32_t& MaxCatchUpFrames = Shell.loop.MaxCatchUpFrames;
int32_t& StepCount = Shell.loop.StepCount;
int32_t& LogicTime = Shell.loop.LogicTime;
int32_t& DrawTime = Shell.loop.DrawTime;
int32_t& SettleCountdown = Shell.loop.SettleCountdown;
int32_t& SettleRequest = Shell.loop.SettleRequest;
int32_t& AppActive = Shell.loop.AppActive;
int32_t& AppActivePrevious = Shell.loop.AppActivePrevious;
int32_t& FrameStepsGiven = Shell.loop.FrameStepsGiven;
int64_t& LogicStepBudget = Shell.loop.LogicStepBudget;
int64_t& LogicStepsRun = Shell.loop.LogicStepsRun;
int64_t& LogicStepsSinceCompose = Shell.loop.LogicStepsSinceCompose;

namespace {
std::vector<std::string>* g_trace = nullptr;
// Whether the last frame composed and presented nothing at all.
bool g_lastFrameQuiet = false;
bool g_quietSleepsForTest = false;
inline void Trace(const char* stage) {
  if (g_trace) g_trace->emplace_back(stage);
}

int StopForClose() {
  WindowClosing = 1;
  DestroyMainWindow();
  return 1;
}
}  // namespace

void SetFrameStepTrace(std::vector<std::string>* trace) { g_trace = trace; }
void SetQuietSleepsForTest(bool on) { g_quietSleepsForTest = on; }

int32_t QuietStepsAhead() {
  if (!g_lastFrameQuiet || !EngineRunning) return 0;
  // The pacing must make the steps up after the sleep, every one of them.
  const bool fast = SkipWord != 0 || (SkipFlags & kSkipFlagRequest) != 0;
  if (fast || MaxCatchUpFrames < 3 || (StepCount > 0 && LogicTime / StepCount > DrawTime)) return 0;
  // A settle, a rebuild, a window that rests after a move, a window event
  // waiting: the next step has work.
  if (SettleCountdown > 0 || SettleRequest || Graphics.DeviceLostFlag || Graphics.RedrawAllFlag ||
      Graphics.NoDrawFlag || BreakFlag || Shell.window.movePending || PlatformHasWindowEvent())
    return 0;
  // Skip and auto mode, the replay, a button stop pending.
  constexpr int32_t kBusySkipFlags = kSkipFlagReplay | kSkipFlagHeld | kSkipFlagLatch | kSkipFlagRequest |
                                     kSkipFlagActive | kSkipFlagStopPending | kSkipFlagAutoRequest |
                                     kSkipFlagAutoActive | kSkipFlagAutoStopPending;
  if (SkipFlags & kBusySkipFlags) return 0;
  // Input held or just given, text being entered, a controller to read.
  for (int i : {kButtonsPressed, kButtonsReleased, kButtonsHeld})
    if (LogicalButtons[i] != 0) return 0;
  for (int i : {kMousePressed, kMouseReleased, kMouseHeld})
    if (MouseButtonMasks[i] != 0) return 0;
  PlatformPadState pad;
  if (TextEntryChanged || PlatformReadPad(0, &pad) || PlatformReadPad(1, &pad)) return 0;
  // Menus, pictures on their way, movies, a cursor that moves by itself.
  if (PopupCommandQueue.count > 0 || PopupEngine.openMenus != 0) return 0;
  if (PictureLoaderBusy() || IsAnyMovieRunning() || PlatformCursorAnimates()) return 0;
  const int32_t quiet = std::min(QuietScriptSteps(), CursorIconQuietSteps());
  // A bounded run ends at its last step, not a sleep later.
  return LogicStepBudget >= 0 && LogicStepBudget < quiet ? static_cast<int32_t>(LogicStepBudget) : quiet;
}

PaceResult PaceTurn(uint32_t now) {
  int32_t p = FramePeriod, m = MaxCatchUpFrames;
  bool fast = (SkipWord != 0 || (SkipFlags & kSkipFlagRequest) != 0) && GetRegister(kSkipHoldRegister) == 0;
  if (fast) {
    p = FramePeriod / 2;
    m = 4 * MaxCatchUpFrames;
    VsyncWait = 0;
  } else {
    VsyncWait = 1;
  }
  int32_t diff = static_cast<int32_t>(now - static_cast<uint32_t>(LastFrameTime));
  if (diff < p) {
    int32_t s = p - diff - 1;  // LastFrameTime + p - now - 1, free of overflow at the wrap
    return {false, s > 0 ? s : 0, 0};
  }
  LastFrameTime = static_cast<int32_t>(now);
  LatenessRingState& ring = LatenessRing;
  ring.entries[ring.index] = diff - p;
  int32_t k = 1;
  int32_t sum = 0;
  for (int32_t e : ring.entries) sum += e;
  ring.lastSum = sum;
  if (sum >= p) {
    for (int32_t& e : ring.entries) e = 0;
    int32_t q = (FramePeriod / 2 + sum) / p;
    k = q + 1;
    ring.entries[ring.index] = sum - q * p;
  } else if (sum <= -p) {
    k = 0;
  }
  ring.index = (ring.index + 1) % kLatenessRingSize;
  if (k > m) k = m;
  if (StepCount > 0 && LogicTime / StepCount > DrawTime) k = 1;
  return {true, 0, k};
}

PresentChoice ChoosePresent(int normalDrew, int overlayDrew, int cursorDrew, int32_t dirtyCount) {
  if (normalDrew) return PresentChoice::Whole;
  if (!overlayDrew && !cursorDrew) return PresentChoice::Nothing;
  return dirtyCount > 0 ? PresentChoice::DirtyList : PresentChoice::Whole;
}

int FrameStep(int32_t n) {
  uint32_t start = FrameClockReading();
  Trace("SyncImeState");
  SyncImeState();
  // (While the text entry has changed, the input update itself clears the
  // masks it builds, in every logic step.)
  // A renderer that lost its device is rebuilt by the next logic step.
  if (PlatformTakeDeviceReset()) Graphics.DeviceLostFlag = 1;
  StepCount = 0;
  FrameStepsGiven = n;
  int32_t remaining = n;
  while (remaining > 0) {
    --remaining;
    if (LogicStepBudget == 0) return StopForClose();
    // Any non-zero request quits: the close box and the quit dialog test
    // non-zero too, so another value must not leave the game unquittable.
    if (GetRegister(kQuitRequestRegister) != 0) {
      Trace("Quit");
      return StopForClose();
    }
    if (!EngineRunning) return 1;
    // Pictures the loader finished become surfaces before anything of this
    // step can look at them.
    Trace("InstallFinishedLoads");
    InstallFinishedLoads();
    for (int closes = InjectTimelineStep(LogicStepsRun + 1); closes > 0; --closes) {
      PlatformEvent closeBox;
      closeBox.kind = PlatformEventKind::CloseBox;
      MainWindowProc(closeBox);
    }
    Trace("UpdateInput");
    UpdateInput();
    if ((AppActive && !AppActivePrevious) || SettleRequest) {
      SettleRequest = 0;
      SettleCountdown = kSettleSteps;
    }
    if (SettleCountdown > 0) {
      Trace("Settle");
      ClearInputMasks(1, 1, 0, 0);
      --SettleCountdown;
      remaining = 1;
    }
    AppActivePrevious = AppActive;
    if (Graphics.DeviceLostFlag) {
      Trace("RebuildDisplay");
      RebuildDisplay();
      Graphics.RedrawAllFlag = 1;
      Graphics.DeviceLostFlag = 0;
      ClearInputMasks(1, 1, 0, 0);
    }
    Trace("UpdatePopupMenus");
    if (!(UpdatePopupMenus() & 1)) {
      Trace("RunScriptsForFrame");
      if (RunScriptsForFrame() != 0) return StopForClose();
      Trace("UpdateWidgetMenus");
      UpdateWidgetMenus();
      Trace("UpdateChips");
      UpdateChips();
      Trace("UpdateAutoDBChannels");
      UpdateAutoDBChannels(-1);
    }
    ++StepCount;
    ++LogicStepsRun;
    ++LogicStepsSinceCompose;
    // The headless device's output of this step (the real device runs by itself).
    AdvanceSoundOutput(FramePeriod);
    if (LogicStepBudget > 0) --LogicStepBudget;
    FrameDrawn = 0;
    if (BreakFlag) {
      BreakFlag = 0;
      break;
    }
  }
  LogicTime = static_cast<int32_t>(FrameClockReading() - start);
  if (!EngineRunning) return 1;
  Trace("Compose");
  const ComposeResult drawn = ComposeFrame(FrameStepsGiven);
  LogicStepsSinceCompose = 0;
  DrawTime = static_cast<int32_t>(FrameClockReading() - static_cast<uint32_t>(LogicTime) - start);
  const DirtyRectListRecord& dirty = Graphics.DirtyRectList;
  const PresentChoice choice = ChoosePresent(drawn.normalDrew, drawn.overlayDrew, drawn.cursorDrew, dirty.count);
  g_lastFrameQuiet = choice == PresentChoice::Nothing && !PlatformMovieWindowsChanged();
  switch (choice) {
    case PresentChoice::Whole:
      Trace("PresentWhole");
      DXGLpresent(Graphics.WorkPageIndex, nullptr, 1);
      break;
    case PresentChoice::DirtyList:
      Trace("PresentDirty");
      DXGLpresent(Graphics.WorkPageIndex, dirty.rects, dirty.count);
      break;
    case PresentChoice::Nothing:
      // The game presents nothing (NoDrawFlag while a movie shows, or
      // nothing changed): changed movie windows present themselves.
      PresentMovieWindows();
      break;
  }
  FrameDrawn = 1;
  Graphics.RedrawAllFlag = 0;
  return 0;
}

int RunMainLoop() {
  LastFrameTime = static_cast<int32_t>(FrameClockReading());
  // The system's queue is read at most once in a quarter period: the turn
  // that follows a short frame and ends in a sleep would find only what came
  // during the frame, which the read after the sleep takes as well, before
  // the next frame. Each read costs several system calls.
  const uint32_t readInterval = static_cast<uint32_t>(std::max(FramePeriod / 4, 1));
  bool read = false;
  uint32_t lastRead = 0;
  // The logic steps after the last frame that are known to change nothing
  // seen or heard: while no event comes, the loop sleeps through them and
  // the pacing makes them up in one frame when the first step that may
  // change something is due (at most MaxCatchUpFrames steps, so none is
  // lost). Only where an event of the system can end such a sleep.
  int32_t quiet = 0;
  uint64_t eventsAtFrame = PlatformSystemEventsTaken();
  for (;;) {
    const uint32_t before = FrameClockReading();
    if (!read || before - lastRead >= readInterval) {
      PlatformPumpEvents();
      read = true;
      lastRead = before;
    }
    PlatformEvent event;
    if (PlatformTakeWindowEvent(&event)) {
      if (event.kind == PlatformEventKind::Quit) return kExitNormal;
      MainWindowProc(event);
      quiet = 0;
    }
    uint32_t now = FrameClockReading();
    SettleWindowMove(now);
    PaceResult pace = PaceTurn(now);
    if (pace.runFrame) {
      FrameStep(pace.steps);
      quiet = g_quietSleepsForTest || PlatformCanWaitForEvents() ? QuietStepsAhead() : 0;
      eventsAtFrame = PlatformSystemEventsTaken();
    } else if (quiet >= 2 && PlatformSystemEventsTaken() == eventsAtFrame) {
      // To the period of the first step that may change something.
      const int32_t steps = std::min(quiet, MaxCatchUpFrames - 1);
      PlatformWaitForEventsUntilTick(static_cast<uint32_t>(LastFrameTime) +
                                     static_cast<uint32_t>((steps + 1) * FramePeriod));
      read = false;
    } else {
      // One sleep to the start of the next period (the millisecond after
      // the one the pacing leaves), rather than naps that each read the
      // system's queue: an idle turn wakes once.
      PlatformSleepUntilTick(now + static_cast<uint32_t>(pace.sleepMs) + 1);
      read = false;  // a sleep: whatever came meanwhile is read next
    }
  }
}
