// The paced main loop, the frame clock and the frame step.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/frame_clock.h"

inline constexpr int32_t kSettleSteps = 1000 / FramePeriod;

// Fields of the shell's state record (shell/shell_state.h).
extern int32_t& MaxCatchUpFrames;
extern int32_t &StepCount, &LogicTime, &DrawTime;
extern int32_t &SettleCountdown, &SettleRequest;
extern int32_t& AppActive;
extern int32_t& AppActivePrevious;
// The step count FrameStep was given (the cursor animation advances by it).
extern int32_t& FrameStepsGiven;

// One pacing decision for a turn at `now`: either sleep (sleepMs may be 0)
// and end the turn, or run FrameStep(steps). Updates LastFrameTime, the
// lateness ring and VsyncWait as the turn does.
struct PaceResult {
  bool runFrame;
  int32_t sleepMs;
  int32_t steps;
};
PaceResult PaceTurn(uint32_t now);

// What the frame presents after composing: the whole page when the normal
// layer drew, the dirty rectangles when only overlays or cursors drew (the
// whole page when they left no rectangle), else nothing.
enum class PresentChoice { Nothing, Whole, DirtyList };
PresentChoice ChoosePresent(int normalDrew, int overlayDrew, int cursorDrew, int32_t dirtyCount);

// Runs up to n logic steps, then composes and presents one frame (n = 0:
// only the frame). 1 when the engine stops, else 0.
int FrameStep(int32_t n);

// The loop of WinMain: one window event per turn, then pacing. Returns the
// exit code when the quit event arrives.
int RunMainLoop();

// Logic steps left before a bounded run closes the window (-1: unbounded).
extern int64_t& LogicStepBudget;
// Logic steps run since start-up.
extern int64_t& LogicStepsRun;
// Logic steps run since the last composition (a shot composes once more
// when this is not 0).
extern int64_t& LogicStepsSinceCompose;

// After a frame: how many coming logic steps are known to change nothing
// seen or heard (the frame drew nothing; nothing is held, waits for the next
// step, animates or loads; every script context counts down a Wait). The
// loop sleeps through them where an event can wake it.
int32_t QuietStepsAhead();
// Test seam: the loop sleeps through quiet steps on the manual clock too.
void SetQuietSleepsForTest(bool on);

// Test seam: when set, FrameStep appends the name of each stage it enters.
void SetFrameStepTrace(std::vector<std::string>* trace);

