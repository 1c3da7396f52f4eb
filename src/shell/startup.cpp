#include "shell/startup.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "base/build_settings.h"
#include "base/reset.h"
#include "effects/anim_channels.h"
#include "effects/chips.h"
#include "effects/effects_state.h"
#include "graphics/compose.h"
#include "graphics/device.h"
#include "graphics/graphics_state.h"
#include "graphics/picture_cache.h"
#include "graphics/picture.h"
#include "menus/menus_state.h"
#include "movie/movie.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/input.h"
#include "platform/present.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window.h"
#include "progress/global_numbers.h"
#include "progress/global_save.h"
#include "progress/replay_words.h"
#include "progress/progress_state.h"
#include "progress/skip.h"
#include "progress/slot_saves.h"
#include "progress/state_image_writer.h"
#include "resources/archive.h"
#include "resources/save_files.h"
#include "resources/resources_state.h"
#include "resources/scrambler.h"
#include "resources/temp_copies.h"
#include "script/flow.h"
#include "script/registers.h"
#include "script/script_engine.h"
#include "script/script_slots.h"
#include "script/script_state.h"
#include "script/vm.h"
#include "shell/app_info.h"
#include "shell/cursor.h"
#include "shell/ime.h"
#include "shell/input.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/shell_state.h"
#include "simulation/actions.h"
#include "simulation/calendar.h"
#include "simulation/evt_lists.h"
#include "sound/sound.h"
#include "text/fonts.h"
#include "text/message_keys.h"
#include "text/text_state.h"
#include "text/text_view.h"

EngineSize& ScreenSize = Shell.startup.ScreenSize;
EngineSize& DesktopSize = Shell.startup.DesktopSize;
int32_t& OsVersionCode = Shell.startup.OsVersionCode;
int32_t& UnicodeMode = Shell.startup.UnicodeMode;
std::string& ProgramFolder = Shell.startup.ProgramFolder;
int32_t& EngineShutdownCalls = Shell.startup.EngineShutdownCalls;
ShellState Shell;

void TakeShot(ShotRequest* shot) {
  shot->taken = false;
  if (LogicStepsSinceCompose > 0) {
    ComposeFrame(static_cast<int32_t>(LogicStepsSinceCompose));
    LogicStepsSinceCompose = 0;
  }
  const SurfRecord* page = Graphics.SurfTable[kWorkPage0];
  if (!page || !page->store) return;
  shot->width = page->width;
  shot->height = page->height;
  shot->pixels.resize(static_cast<size_t>(page->width) * page->height);
  for (int32_t y = 0; y < page->height; ++y)
    std::memcpy(shot->pixels.data() + static_cast<size_t>(y) * page->width,
                page->store + static_cast<size_t>(y) * page->pitch, static_cast<size_t>(page->width) * 4);
  PlatformDrawPresenterOverlays(shot->pixels.data(), page->width * 4, page->width, page->height);
  shot->taken = true;
}
int ExitStatusFromCode(int code) { return code == kExitNormal ? 0 : (code & 0xFF); }

void ResetEngineState() {
  // One record per subsystem (and per state record that many read). A fresh
  // process starts with every register, context and Chr at zero, and scripts
  // of an earlier run in this process (another game folder) must not be
  // found again.
  ResetRecord(Shell);
  ResetRecord(RunState);
  ResetRecord(FrameClock);
  ResetRecord(InputLayer);
  ResetScriptEngine();
  ResetResources();
  // The platform's devices and test seams outlive a reset; only window
  // events queued by an earlier run go.
  PlatformClearWindowEvents();
  // The subsystems above the interpreter.
  ResetGraphicsState();
  ResetRecord(Progress);
  ResetMenusState();
  ResetEventLists();
  ResetTextView();
  ResetMessageKeys();
  ResetMovies();
  ResetSound();
  ResetTextState();
  ResetReplayWords();
  ResetAnimChannels();
  ResetEffects();
  ResetCalendar();
  ResetActions();
}

namespace {

// Why the system script did not start, in words.
std::string SystemScriptFailure(const char* name) {
  const ScriptLoadProblem& problem = LastScriptLoadProblem();
  switch (problem.kind) {
    case ScriptLoadFailure::NotFound:
      return std::string("no system script ") + name + " in " + ProgramFolder;
    case ScriptLoadFailure::Unreadable:
      return "the system script " + SjisToUtf8(problem.file) + " cannot be read";
    case ScriptLoadFailure::BadImage:
      return "the system script " + SjisToUtf8(problem.file) + " is not a compiled script this engine can run";
    case ScriptLoadFailure::CompileFailed: {
      // The first few errors; the rest are counted.
      constexpr size_t kShownErrors = 3;
      std::string why = "the system script does not compile: ";
      for (size_t i = 0; i < problem.errors.size() && i < kShownErrors; ++i)
        why += (i ? "; " : "") + SjisToUtf8(problem.errors[i]);
      if (problem.errors.empty()) why += SjisToUtf8(problem.file);
      if (problem.errors.size() > kShownErrors)
        why += " (and " + std::to_string(problem.errors.size() - kShownErrors) + " more)";
      return why;
    }
    case ScriptLoadFailure::None: break;
  }
  return std::string("the system script ") + name + " cannot start";
}

}  // namespace

int InitEnvironment() {
  // Linux stands in for a current NT desktop with Unicode windows.
  PlatformReuseLargeBlocks();
  OsVersionCode = 0x30501;
  UnicodeMode = 1;
  // The folder is kept whole, however long: a cut path would make the
  // engine work in a wrong folder.
  ProgramFolder = Shell.startup.requestedFolder.empty() ? PlatformExecutableFolder() : Shell.startup.requestedFolder;
  if (!PlatformSetCurrentFolder(ProgramFolder)) return 0;
  PlatformVideoInit();  // the desktop size needs the display; no display leaves 800 x 600
  PlatformDesktopSize(&DesktopSize.width, &DesktopSize.height);
  return 1;
}

int EngineInit() {
  Shell.startup.initFailure.clear();
  SoundLayerReady = 0;
  if (DSLcreate(kPrimaryFormat44kStereo16)) SoundLayerReady = 1;
  InitStreamLibrary();
  if (!DXGLinit(800, 600, 32, FullScreen ? kDeviceOptionsFullScreen : kDeviceOptionsWindowed)) {
    Shell.startup.initFailure = "the graphics device cannot be set up";
    return 0;
  }
  const float position[3] = {0.0f, 0.0f, 0.0f};
  const float angles[3] = {3.14159265358979f / 6.0f, 3.14159265358979f / 4.0f, 0.0f};
  SetViewHalfHeight(0.25f);
  SetViewCamera(position, 20.0f, angles);
  InitBlitTable();
  PlatformShowWindow(true);
  PlaceMainWindow();
  InitInput();
  MoveCursorTo(400, 300);
  InitMovies();
  AttachImeContext();
  ResetImeRequests();
  InitScriptEngine();
  if (!StartSystemScript(kSystemScriptName)) {
    Shell.startup.initFailure = SystemScriptFailure(kSystemScriptName);
    return 0;
  }
  SeedRandomA();
  SeedRandomMt();
  DXGLloadSurf(kCursorPictureSurface, "cur.fbx", 0, -1);
  DXGLloadSurf(kCursorSaveSurface, "cur.fbx", 0, -1);
  DXGLcreateSurf(kSpareSurface, 800, 600, 0);
  LoadSoundFile("SEcmove", 31);
  LoadSoundFile("SEok", 30);
  LoadSoundFile("SEcancel", 29);
  // Keys and buttons pressed before start-up must not count as pressed
  // since the last query.
  for (int key = 1; key < kPlatformKeyCount; ++key) PlatformQueryKeyLatch(static_cast<uint8_t>(key), nullptr);
  uint16_t buttons[kPlatformMouseButtons];
  PlatformQueryMouseStates(buttons);
  return 1;
}

const std::string& EngineInitFailure() { return Shell.startup.initFailure; }

uint32_t WaitForFarewellVoice(int (*isBusy)(int32_t channel)) {
  // A voice that never ends must not keep the hidden process (and its
  // instance lock) alive: the wait has a bound.
  uint32_t waited = 0;
  while (waited < kFarewellWaitMs && isBusy(kSystemVoiceChannel)) {
    PlatformSleepMs(8);
    AdvanceSoundOutput(8);
    waited += 8;
  }
  return waited;
}

void EngineShutdown() {
  ++EngineShutdownCalls;
  if (Shell.startup.shot) {
    TakeShot(Shell.startup.shot);
    Shell.startup.shot = nullptr;
  }
  int32_t memorySave = GetRegister(kMemorySaveRegister);
  if (memorySave & kMemorySaveOnShutdown) {
    // The pushed state is kept in the resume file, which a later run's
    // scripts read back into the ring.
    if (CaptureSaveThumbnail()) {
      PushMemorySave();
      WriteMemorySaveResume();
    }
  }
  if (memorySave < 0) ReturnZero();
  bool voiceStarted = false;
  if (FarewellVoice != 0) {
    int32_t group = FarewellVoice;
    int32_t pick = GetGlobalValue(kGlobalValueMenuVoice);
    if (pick == 1) {
      if (group > 0) {
        pick = -1;
      } else {
        pick = -3;
        group = -group;
      }
    }
    voiceStarted = PlaySystemVoice(7, group, pick) != 0;
  }
  ShutdownScriptEngine();
  ReleaseImeContext();
  ReleaseAllMovies();
  // The loader thread ends before any surface it could still hand over goes.
  StopPictureLoader();
  DXGLrelease();
  PlatformShowWindow(false);
  // Only a voice that really started is waited for.
  if (voiceStarted) WaitForFarewellVoice(IsSystemVoiceBusy);
  ShutdownStreamLibrary();
  DSLrelease();
  ShutdownInput();
}

void EndEngineThreads() {
  // EngineShutdown's releases, in its order; each does nothing for what
  // never started or has gone already.
  ReleaseAllMovies();
  StopPictureLoader();
  DXGLrelease();
  ShutdownStreamLibrary();
  DSLrelease();
  ShutdownInput();
}

namespace {

// One line on standard error, and where a display may exist the same words
// in the box that shows the script errors.
void ReportRunFailure(const std::string& why, bool showBox) {
  std::fprintf(stderr, "%s: %s\n", PlatformProgramName(), why.c_str());
  std::fflush(stderr);
  if (showBox) ShowMessageBox(nullptr, Utf8ToSjis(why).c_str(), BuiltInAppTitle(), kBoxOk | kBoxIconError);
}

// 0 when the lock is taken, else the exit code with the reason in *why:
// held by another run ("already running"), or not to be taken at all.
int LockOutcome(const PlatformLockResult& lock, const std::string& heldWhy, const char* lockName, std::string* why) {
  if (lock.taken()) return 0;
  if (lock.state == PlatformLockState::Held) {
    *why = heldWhy + " (its lock is " + lock.path + ")";
    return kExitAlreadyRunning;
  }
  *why = std::string(lockName) + " cannot be taken: " + lock.why;
  return kExitEnvironmentFailed;
}

// Start-up, the main loop and the exit code; *why says why a run that
// does not end normally ended.
int StartAndRun(const EngineRunOptions& options, std::string* why) {
  // One game at a time per user, as the named mutex kept it; headless runs
  // take only their folder's lock.
  if (options.instanceLock) {
    const PlatformLockResult lock = PlatformAcquireInstanceLock(kInstanceName, options.lockFolder);
    if (int code = LockOutcome(lock, "another copy is running", "the single-instance lock", why)) return code;
  }
  if (!InitEnvironment()) {
    *why = "the program's folder " + ProgramFolder + " cannot be made the current folder";
    return kExitEnvironmentFailed;
  }
  // No two runs of one game folder side by side (a game and a headless run
  // of it included); runs of other folders never meet this lock.
  const PlatformLockResult folderLock = PlatformAcquireFolderLock(ProgramFolder, options.lockFolder);
  if (int code = LockOutcome(folderLock, "another copy is running in " + ProgramFolder, "the game folder's lock", why))
    return code;
  RemoveDeadRunsTempFolders();
  SetScrambleKeyMode(0);
  DeriveScrambleKey(build_settings::kScrambleStartKey);
  SetTrailerWordMode(2);
  MountStartupArchives();
  SetAppInfoDefaults();
  ScreenSize = {800, 600};
  // Where the global save and the slot saves live, before the first read.
  ChooseSaveRoot(ProgramFolder.c_str());
  SetGlobalFlag(kGlobalFlagStartedUp);
  SetGlobalValue(kGlobalValueTextSize, 0);
  SetGlobalValue(kGlobalValueSmoothText, 1);
  ReadGlobalSave();
  FullScreen = GetGlobalFlag(kGlobalFlagFullScreen);
  int32_t smooth = GetGlobalValue(kGlobalValueSmoothText);
  SetRegister(kSmoothTextRegister, smooth);
  SmoothTextSetting = smooth == 0 ? 1 : 0;
  TextSizeSetting = GetGlobalValue(kGlobalValueTextSize);
  SetRegister(kTextSizeRegister, TextSizeSetting);
  for (int32_t& e : InputEnables) e = 1;
  SetRegister(kStartUpClearedRegister, 0);
  if (!CreateMainWindow()) {
    *why = "no window can be opened (no display)";
    return kExitNoWindow;
  }
  if (!EngineInit()) {
    *why = EngineInitFailure();
    return kExitInitFailed;
  }
  ShutdownDue = 1;
  EngineRunning = 1;
  return RunMainLoop();
}

}  // namespace

int RunEngine(const EngineRunOptions& options) {
  ResetEngineState();
  Shell.startup.requestedFolder = options.programFolder;
  Shell.startup.shot = options.shot;
  if (options.shot) *options.shot = ShotRequest{};
  if (options.headless) {
    // What a headless run shows must not depend on the loader's timing.
    SetLoaderWaitsAtInstall(true);
    PlatformUseManualClock(true);
    PlatformUseDummyDrivers(true);
    PlatformAudioUseHeadless(true);
    PlatformScriptMessageBoxes(true);
    PlatformEchoMessageBoxes(true);
  }
  PlatformCatchHangUp();
  LogicStepBudget = options.maxLogicSteps;
  std::string why;
  int code;
  try {
    code = StartAndRun(options, &why);
  } catch (const std::exception& e) {
    code = kExitUnexpectedError;
    why = std::string("stopped by an unexpected error: ") + e.what();
  } catch (...) {
    code = kExitUnexpectedError;
    why = "stopped by an unexpected error";
  }
  // Every way out ends the threads before anything they use goes; after a
  // normal end the shutdown has done it already.
  EndEngineThreads();
  if (code & 0x2000) UnmountAllArchives();
  if (code != kExitNormal) ReportRunFailure(why.empty() ? "the game cannot start" : why, !options.headless);
  // Nothing of the game may stay on the screen, and a run in this process
  // after this one starts from a closed display.
  PlatformVideoQuit();
  PlatformReleaseFolderLock();
  PlatformReleaseInstanceLock();
  Shell.startup.shot = nullptr;
  return code;
}

int WinMain(void*, void* previousInstance, const char*, int) {
  if (previousInstance) return kExitAlreadyRunning;
  return RunEngine(EngineRunOptions{});
}

int RunEngineHeadless(const char* gameFolder, int steps, ShotRequest* shot) {
  EngineRunOptions options;
  options.programFolder = gameFolder ? gameFolder : "";
  options.instanceLock = false;
  options.headless = true;
  options.maxLogicSteps = steps < 0 ? 0 : steps;
  options.shot = shot;
  if (options.programFolder.empty()) return kExitEnvironmentFailed;
  return RunEngine(options);
}
