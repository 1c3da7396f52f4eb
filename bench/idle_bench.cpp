// An idle engine on the real clock: logic steps per second (the goal is
// 62.5), CPU time per second of idling (the goal is under 1 % of one core),
// and presents while nothing changes (the goal is none).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/present.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/app_info.h"
#include "shell/input.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/startup.h"

namespace {

std::string MakeIdleGame() {
  std::string pattern = (std::filesystem::temp_directory_path() / "idlebench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return std::string();
  std::filesystem::create_directories(pattern + "/Script");
  std::ofstream(pattern + "/Script/_system.gks") << ":idle\nWait 1000\nJump \"idle\"\n";
  return pattern;
}

void BM_IdleEngine(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  std::string folder = MakeIdleGame();
  double stepsPerSecond = 0, cpuPercent = 0, presents = 0;
  for (auto _ : state) {
    ResetEngineState();
    PlatformUseManualClock(false);
    PlatformUseDummyDrivers(true);
    PlatformScriptMessageBoxes(true);
    PlatformSetCurrentFolder(folder);
    SetAppInfoDefaults();
    for (int32_t& e : InputEnables) e = 1;
    if (!CreateMainWindow() || !EngineInit()) {
      state.SkipWithError("the engine did not start");
      break;
    }
    ShutdownDue = 1;
    EngineRunning = 1;
    // The start-up settle runs in the first frame; it is not idling.
    FrameStep(1);
    PlatformPumpEvents();
    PlatformClearWindowEvents();
    LogicStepBudget = steps;
    int64_t stepsBefore = LogicStepsRun;
    uint64_t presentsBefore = PlatformPresentCount();
    uint64_t cpuBefore = PlatformProcessCpuMicros();
    uint32_t start = PlatformTicksMs();
    RunMainLoop();
    // The loop ends one period after the last step ran.
    double seconds = (PlatformTicksMs() - start - FramePeriod) / 1000.0;
    stepsPerSecond = (LogicStepsRun - stepsBefore) / seconds;
    cpuPercent = (PlatformProcessCpuMicros() - cpuBefore) / 1e6 / seconds * 100.0;
    presents = static_cast<double>(PlatformPresentCount() - presentsBefore);
    PlatformVideoQuit();
  }
  state.counters["steps_per_s"] = stepsPerSecond;
  state.counters["cpu_percent"] = cpuPercent;
  state.counters["presents"] = presents;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_IdleEngine)->Arg(250)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
