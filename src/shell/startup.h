// Program entry, start-up and shutdown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/run_state.h"

// Exit codes of WinMain. The high byte lists the clean-up still due
// (0x2000 unmount the archives, 0x4000 system libraries, which need nothing
// here, 0x800 display).
enum : int {
  kExitAlreadyRunning = 1,
  kExitEnvironmentFailed = 0xC011,
  kExitNoWindow = 0xE812,
  kExitInitFailed = 0xE813,
  // The engine stopped on an error it did not expect (a C++ exception); its
  // threads are ended and the reason is printed as for a start failure.
  kExitUnexpectedError = 0xE814,
  kExitNormal = 0x6820,
};

// The script the engine starts.
inline constexpr char kSystemScriptName[] = "_system.gks";

// The single-instance lock's name (also the window class's).
inline constexpr char kInstanceName[] = "VORLANE_GAMES_CLASS";

struct EngineSize {
  int32_t width, height;
};
// These and the other shell globals are fields of the shell's state record
// (shell/shell_state.h), reached by their names.
extern EngineSize& ScreenSize;
extern EngineSize& DesktopSize;
extern int32_t& OsVersionCode;
extern int32_t& UnicodeMode;
// The program's folder, full length, no trailing separator; the current
// folder of every file access.
extern std::string& ProgramFolder;

// The picture a headless run shows when it ends: the work page with what the
// presenter draws over it, taken before shutdown releases the device (after
// one more composition, without a present, when logic steps ran since the
// last one). taken stays false when there was no page to take.
struct ShotRequest {
  bool taken = false;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // bytes blue, green, red, alpha; rows top-down
};

// Takes the shot now, as a headless run does before its shutdown.
void TakeShot(ShotRequest* shot);

// How a run starts. WinMain uses the defaults, as the process's first run.
struct EngineRunOptions {
  std::string programFolder;  // empty: the executable's folder
  // Where the locks go; empty: the user's own folder (PlatformOpenUserFolder).
  std::string lockFolder;
  // The user's single-instance lock; a headless run takes only the lock of
  // its game folder, so that it runs beside games of other folders.
  bool instanceLock = true;
  // Manual clock, SDL's dummy video and audio drivers, message boxes answered
  // with their default button (or an answer queued ahead) and printed to
  // standard error.
  bool headless = false;
  // >= 0: the window closes (as by a quit request) once this many logic
  // steps have run; the run then ends normally with 0x6820.
  int64_t maxLogicSteps = -1;
  // When set, the run ends with the shot of its last picture.
  ShotRequest* shot = nullptr;
  // The process has run no engine yet and changed none of its state (the
  // program's own start): every state record still holds the values it
  // starts with, and is not reset again.
  bool freshProcess = false;
};
// Runs the engine. A run that does not end normally (it did not start, or
// stopped on an unexpected error) prints one line on standard error saying
// why, and shows the same words in a box unless it is headless. Every path
// ends the engine's threads (EndEngineThreads) before it returns.
int RunEngine(const EngineRunOptions& options);

// The program: starts, runs until the window closes, returns the exit code.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);

// Starts the engine exactly as WinMain does, but headless (see
// EngineRunOptions::headless) on the game in gameFolder, which becomes the
// program folder and the current folder. It takes no single-instance lock,
// only the lock of its game folder (in the user's own folder, never in the
// game folder), so runs of different folders do not exclude each other.
// Runs `steps` logic steps and returns WinMain's exit code: 0x6820 after the
// steps (or when the scripts ended the game earlier), 0xE813 when the system
// script could not start, 1 when a game or a headless run of this folder
// runs already. Map it with ExitStatusFromCode.
// Each call starts from a fresh engine state; the seams it turns on (manual
// clock, scripted message boxes, dummy drivers) stay on afterwards.
int RunEngineHeadless(const char* gameFolder, int steps, ShotRequest* shot = nullptr);

// 0 for the normal end 0x6820, else the low byte of the code.
int ExitStatusFromCode(int code);

// How often EngineShutdown ran since the state was reset.
extern int32_t& EngineShutdownCalls;

int InitEnvironment();
// 1 when the engine is up; 0 with the reason in words (UTF-8) in
// EngineInitFailure().
int EngineInit();
const std::string& EngineInitFailure();
void EngineShutdown();
// EngineShutdown's releases of the devices and the threads, in its order,
// without its game's part (memory save, farewell voice): every way out of a
// run calls it; what never started or has ended already is left alone.
void EndEngineThreads();

// The bounded wait for the farewell voice: polls every 8 ms while isBusy(7)
// reports the channel playing, at most kFarewellWaitMs. Returns the ms waited.
inline constexpr uint32_t kFarewellWaitMs = 10000;
uint32_t WaitForFarewellVoice(int (*isBusy)(int32_t channel));

// Puts every engine global, of every subsystem, back to the state of a fresh
// process (RunEngine does this first).
void ResetEngineState();
