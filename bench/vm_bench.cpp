// The VM's dispatch speed against Lua 5.4: a loop "@1 = @1 + 1" of a few
// million passes, run in one logic step, and the same loop in lua5.4. Two
// forms of the script loop: Loop back to a label (a label look-up per pass)
// and If2 ... Continue ... EndIf (block markers, no look-up).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/chr.h"
#include "script/flow.h"
#include "script/registers.h"
#include "script/script_engine.h"
#include "script/script_slots.h"
#include "script/vm.h"
#include "shell/startup.h"

namespace {

constexpr int kPasses = 3000000;
double bestVmSeconds = 0, bestLuaSeconds = 0, bestVmBlockSeconds = 0, bestLuaWhileSeconds = 0;
bool scriptReady = false;

void Keep(double* best, double s) { *best = *best == 0 ? s : std::min(*best, s); }

bool PrepareScript() {
  if (scriptReady) return true;
  std::string tmpl = (std::filesystem::temp_directory_path() / "vm_bench_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return false;
  std::filesystem::create_directories(std::filesystem::path(tmpl) / "Script");
  std::ofstream(std::filesystem::path(tmpl) / "Script" / "_system.gks")
      << ":start\n:top\n@1 = @1 + 1\nLoop " << kPasses << ", \"top\"\nWait 1\n";
  std::ofstream(std::filesystem::path(tmpl) / "Script" / "blocks.gks")
      << ":start\nIf2 @1 < " << kPasses << "\n@1 = @1 + 1\nContinue\nEndIf\nWait 1\n";
  if (chdir(tmpl.c_str()) != 0) return false;
  EngineRunning = 1;
  InitScriptEngine();
  scriptReady = StartSystemScript("_system.gks") == 1;
  return scriptReady;
}

void RunVmLoop(benchmark::State& state, const char* script, double* best) {
  if (!PrepareScript()) {
    state.SkipWithError("the benchmark script did not load");
    return;
  }
  for (auto _ : state) {
    ResetFlowState();
    RegisterFile[1] = 0;
    StartSystemScript(script);
    auto t0 = std::chrono::steady_clock::now();
    RunScriptsForFrame();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    Keep(best, s);
    if (RegisterFile[1] != kPasses) {
      state.SkipWithError("the loop did not run to its count");
      return;
    }
  }
  state.counters["passes/s"] = benchmark::Counter(kPasses, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_VmLoop(benchmark::State& state) { RunVmLoop(state, "_system.gks", &bestVmSeconds); }
BENCHMARK(BM_VmLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_VmBlockLoop(benchmark::State& state) { RunVmLoop(state, "blocks.gks", &bestVmBlockSeconds); }
BENCHMARK(BM_VmBlockLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// R is the register file: a table, as the script's registers are an array.
void RunLua(benchmark::State& state, const std::string& loop, double* best) {
  // Lua times its own loop, so process start-up is left out.
  std::string cmd = "lua5.4 -e 'local R = {0, 0} local t = os.clock() " + loop +
                    " io.write(string.format(\"%.9f %d\", os.clock() - t, R[1]))'";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    double s = -1;
    long count = 0;
    if (p) {
      if (std::fscanf(p, "%lf %ld", &s, &count) != 2) s = -1;
      pclose(p);
    }
    if (s < 0 || count != kPasses) {
      state.SkipWithError("lua5.4 did not run (install it with bench/run-vm-bench.sh)");
      return;
    }
    state.SetIterationTime(s);
    Keep(best, s);
  }
}

void BM_LuaLoop(benchmark::State& state) {
  RunLua(state, "for i = 1, " + std::to_string(kPasses) + " do R[1] = R[1] + 1 end", &bestLuaSeconds);
}
BENCHMARK(BM_LuaLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_LuaWhileLoop(benchmark::State& state) {
  RunLua(state, "while R[1] < " + std::to_string(kPasses) + " do R[1] = R[1] + 1 end", &bestLuaWhileSeconds);
}
BENCHMARK(BM_LuaWhileLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (bestVmSeconds > 0 && bestLuaSeconds > 0)
    std::printf("Loop to a label: VM %.1f ms, Lua 5.4 for loop %.1f ms, %d passes: ratio %.2f (goal <= 2.00)\n",
                bestVmSeconds * 1e3, bestLuaSeconds * 1e3, kPasses, bestVmSeconds / bestLuaSeconds);
  if (bestVmBlockSeconds > 0 && bestLuaWhileSeconds > 0)
    std::printf("If2/Continue: VM %.1f ms, Lua 5.4 while loop %.1f ms, %d passes: ratio %.2f (goal <= 2.00)\n",
                bestVmBlockSeconds * 1e3, bestLuaWhileSeconds * 1e3, kPasses,
                bestVmBlockSeconds / bestLuaWhileSeconds);
  return 0;
}
