// The VM's dispatch speed against Lua 5.4: a loop "@1 = @1 + 1" of three
// million passes, run in one logic step, and the same loop in lua5.4 on a
// table (the register file is an array). Two forms of the script loop, each
// against its Lua counterpart: Loop back to a label (a label look-up per
// pass) against a numeric for, and If2 ... Continue ... EndIf (block
// markers, no look-up) against a while loop. Goal: at most 2x Lua's time
// for both.
//
// Each Lua turn is a lua5.4 process started untimed: it says "go" on its
// output just before its loop and the count just after, and this process
// times the span between the two lines by the clock that times the VM.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "paired_report.h"
#include "script/flow.h"
#include "script/registers.h"
#include "script/script_engine.h"
#include "script/script_slots.h"
#include "script/vm.h"
#include "shell/startup.h"

namespace {

constexpr int kPasses = 3000000;
bool scriptReady = false;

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

// One pass of the script through the whole loop; the start is untimed.
auto VmTurn(const char* script) {
  return [script](paired::Lap& lap) {
    ResetFlowState();
    RegisterFile[1] = 0;
    StartSystemScript(script);
    lap.Start();
    RunScriptsForFrame();
    lap.Stop();
    if (RegisterFile[1] != kPasses) lap.Fail("the script's loop did not run to its count");
  };
}

// R is the register file: a table, as the script's registers are an array.
auto LuaTurn(const std::string& loop) {
  const std::string cmd = "lua5.4 -e 'local R = {0, 0} io.write(\"go\\n\") io.flush() " + loop +
                          " io.write(R[1], \"\\n\") io.flush()' 2>/dev/null";
  return [cmd](paired::Lap& lap) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return lap.Fail("lua5.4 could not be started");
    char line[64] = "";
    if (std::fgets(line, sizeof line, p) && std::strcmp(line, "go\n") == 0) {
      lap.Start();
      const bool counted = std::fgets(line, sizeof line, p) != nullptr;
      lap.Stop();
      if (!counted || std::atol(line) != kPasses) lap.Fail("lua5.4's loop did not run to its count");
    } else {
      lap.Fail("lua5.4 did not run (install it with bench/run-vm-bench.sh)");
    }
    pclose(p);
  };
}

paired::Options Pairs() {
  paired::Options options;
  options.pairs = 15;
  return options;
}

void BM_LabelLoopAgainstLuaFor(benchmark::State& state) {
  if (!PrepareScript()) return state.SkipWithError("the benchmark script did not load");
  paired::Run(state, {"Loop to a label / Lua for loop", "vm", "lua", 2.0}, VmTurn("_system.gks"),
              LuaTurn("for i = 1, " + std::to_string(kPasses) + " do R[1] = R[1] + 1 end"), Pairs());
  state.counters["passes"] = kPasses;
}
PAIRED_BENCHMARK(BM_LabelLoopAgainstLuaFor)->Unit(benchmark::kMillisecond);

void BM_BlockLoopAgainstLuaWhile(benchmark::State& state) {
  if (!PrepareScript()) return state.SkipWithError("the benchmark script did not load");
  paired::Run(state, {"If2/Continue / Lua while loop", "vm", "lua", 2.0}, VmTurn("blocks.gks"),
              LuaTurn("while R[1] < " + std::to_string(kPasses) + " do R[1] = R[1] + 1 end"), Pairs());
  state.counters["passes"] = kPasses;
}
PAIRED_BENCHMARK(BM_BlockLoopAgainstLuaWhile)->Unit(benchmark::kMillisecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
