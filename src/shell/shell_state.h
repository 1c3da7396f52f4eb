// The shell's whole state in one record with one reset. The fields keep
// their names: each module's header declares references to its fields
// (ScreenSize, FullScreen, ImeRequests, ...), so adding a global is adding a
// field here. The state other subsystems read lives in base/run_state.h,
// base/frame_clock.h and base/input_state.h.
#pragma once
#include <cstdint>
#include <string>

#include "shell/app_info.h"
#include "shell/cursor.h"
#include "shell/ime.h"
#include "shell/input.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/text_entry.h"

// Start-up and shutdown (shell/startup.h).
struct StartupState {
  EngineSize ScreenSize = {800, 600};
  EngineSize DesktopSize = {800, 600};
  int32_t OsVersionCode = 0;
  int32_t UnicodeMode = 0;
  std::string ProgramFolder;
  int32_t EngineShutdownCalls = 0;
  std::string requestedFolder;  // the program folder a run asked for (empty: the executable's)
  ShotRequest* shot = nullptr;  // the shot a headless run takes before its shutdown
  std::string initFailure;      // why EngineInit returned 0, in words
};

// The paced main loop and the frame step (shell/main_loop.h).
struct MainLoopState {
  int32_t MaxCatchUpFrames = 8;
  int32_t StepCount = 0, LogicTime = 0, DrawTime = 0;
  int32_t SettleCountdown = 0, SettleRequest = 1;
  int32_t AppActive = 1;
  int32_t AppActivePrevious = 1;
  int32_t FrameStepsGiven = 0;
  int64_t LogicStepBudget = -1;
  int64_t LogicStepsRun = 0;
  int64_t LogicStepsSinceCompose = 0;
};

// The main window (shell/main_window.h).
struct MainWindowState {
  int32_t FullScreen = 0;
  int32_t SwitchInProgress = 0;
  uint32_t WindowStyle = 0;
  SavedCursorRecord SavedCursorState = {};
  bool destroyed = false;
  // A window move waiting to be stored once the window rests.
  bool movePending = false;
  int32_t moveX = 0, moveY = 0;
  uint32_t moveTime = 0;
};

// The input devices and the logical buttons (shell/input.h).
struct InputDeviceState {
  bool acquired = false;
  RepeatCounter repeat = {kRepeatDelay, kRepeatInterval, 0};
  RepeatCounter slowRepeat = {kSlowRepeatDelay, kSlowRepeatInterval, 0};
  RepeatCounter mouseRepeat = {kRepeatDelay, kRepeatInterval, 0};
  CursorClipRecord CursorClip = {};
  uint32_t MouseButtonLatch = 0;
  uint16_t ControllerThresholds[2][kControllerThresholdCount] = {
      {kThresholdLow, kThresholdHigh, kThresholdLow, kThresholdHigh, kThresholdLow, kThresholdHigh, kThresholdLow,
       kThresholdHigh},
      {kThresholdLow, kThresholdHigh, kThresholdLow, kThresholdHigh, kThresholdLow, kThresholdHigh, kThresholdLow,
       kThresholdHigh},
  };
  // The next look for plugged-in controllers, once the first poll set it.
  bool redetectStarted = false;
  uint32_t nextRedetect = 0;
};

// The input method (shell/ime.h).
struct ImeState {
  ImeRequestState ImeRequests = {0, 0, 0, 0, 0, 200};
  int32_t ImeRepaintRequest = 0;
  int32_t TextEntryChanged = 0;
  // Observed: enabled, open, self-draw (read back after every change).
  int32_t enabled = 0, opened = 0, selfDraw = 0;
  int32_t syncGuard = 0;  // keeps FilterImeMessage from syncing inside itself
  bool attached = false;
  // A composition went past the limit: commits from here on are cut to it
  // (from resultCutFrom of the waiting result) until a composition fits.
  bool cutNextCommit = false;
  int32_t resultCutFrom = 0;
  CompositionStoreRecord store = {};
};

// The text-entry fields (shell/text_entry.h).
struct TextEntryStateRecord {
  TextEntryField fields[kTextEntryFieldCount] = {};
  int32_t activeField = 0;
  // The active field's display caret is laid out for its text, caret and
  // definition as they are (false: lay it out at the next editor step).
  bool displayCaretKnown = false;
  // The field's text up to the caret and the composition after it, and the
  // editor's scratch texts: kept here, so that no step allocates them.
  uint8_t view[kImeStringSize * (1 + kShownSegmentCount) + 4] = {};
  uint8_t scratch[kTextEntryTextSize + 4] = {};
  uint8_t scratch2[2 * kTextEntryTextSize + 4] = {};
};

// The settings commands (shell/settings.h).
struct SettingsState {
  ConfigPage ConfigPages[kConfigPageCount] = {};
};

// The mouse cursor: CursorState (shell/cursor_state.h).

struct ShellState {
  StartupState startup;
  MainLoopState loop;
  MainWindowState window;
  InputDeviceState input;
  ImeState ime;
  TextEntryStateRecord textEntry;
  SettingsState settings;
  CursorState cursor;
  AppInfoEntry AppInfo[kAppInfoEntryCount] = {};  // shell/app_info.h
};
extern ShellState Shell;
