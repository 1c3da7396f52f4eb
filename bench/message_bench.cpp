// Message windows. Typing a page of 400 Japanese characters through the VM
// (a message block of 20 lines run by the per-step script runner) at speed 8,
// two characters a logic step, and instantly with skip active, against the
// same characters drawn by direct DrawTextRun calls in the same run: one a
// call for the typed page, one line a call for the instant one (what MsgOut
// hands the drawing then). Goal: at most 1.1 x the direct calls. And the
// engine waiting at "\p" with its page-wait icon for 125 logic steps (2 s)
// on the real clock against an idle engine, by the CPU time each uses: goal
// at most 1.2 x the idle CPU time, and no present while the icon is
// unchanged (presents: the most of any waiting run). Each pair of sides runs
// turn about (paired.h).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "paired_report.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/fonts.h"
#include "platform/present.h"
#include "platform/process.h"
#include "platform/window.h"
#include "progress/skip.h"
#include "script/chr_scripts.h"
#include "script/flow.h"
#include "script/registers.h"
#include "script/script_engine.h"
#include "script/script_slots.h"
#include "script/vm.h"
#include "shell/app_info.h"
#include "shell/input.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "text/fonts.h"
#include "text/message_state.h"
#include "text/text_draw.h"

namespace {

// 400 different characters: hiragana, katakana, then kanji, 20 to a line.
std::vector<std::string> PageLines() {
  std::vector<std::string> chars;
  for (int t = 0x9F; t <= 0xF1; ++t) chars.push_back({'\x82', static_cast<char>(t)});
  for (int t = 0x40; t <= 0x96; ++t)
    if (t != 0x7F) chars.push_back({'\x83', static_cast<char>(t)});
  for (int lead = 0x88; chars.size() < 400; ++lead)
    for (int t = lead == 0x88 ? 0x9F : 0x40; t <= 0xFC && chars.size() < 400; ++t)
      if (t != 0x7F) chars.push_back({static_cast<char>(lead), static_cast<char>(t)});
  std::vector<std::string> lines;
  for (int l = 0; l < 20; ++l) {
    std::string line;
    for (int k = 0; k < 20; ++k) line += chars[l * 20 + k];
    lines.push_back(line);
  }
  return lines;
}

std::string MakeFolder(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return std::string();
  std::filesystem::create_directories(pattern + "/Script");
  return pattern;
}

// ---- typing ----

struct TypingRun {
  bool ready = false;
  std::string folder;
  std::vector<std::string> lines;
};
TypingRun typing;

// One page through the VM: the page start untimed, then the steps to the
// end of the block. false when the block did not end.
bool TypeThroughVm(bool skip, paired::Lap* lap = nullptr) {
  ResetFlowState();
  RegisterFile[1] = 0;
  SkipFlags = kSkipFlagsInitial;
  StartSystemScript("_system.gks");
  GetChr(kMainContextId)->waitCounter = 0;  // the last page's rest is over
  RunScriptsForFrame();
  if (skip) SkipFlags |= kSkipFlagActive;
  if (lap) lap->Start();
  for (int step = 0; step < 1000 && RegisterFile[1] == 0; ++step) RunScriptsForFrame();
  if (lap) lap->Stop();
  SkipFlags = kSkipFlagsInitial;
  return RegisterFile[1] == 1;
}

// The window: id 7, its Chr halving surface 5 (mode 17), the fonts on
// IPAGothic (24 x 12 drawn at double size); the page's block after a page
// start in a step of its own.
bool PrepareTyping() {
  if (typing.ready) return true;
  typing.lines = PageLines();
  typing.folder = MakeFolder("message-bench");
  if (typing.folder.empty() || chdir(typing.folder.c_str()) != 0) return false;
  std::string block = "{7 \\TextWait(8)";
  for (size_t i = 0; i < typing.lines.size(); ++i) block += (i ? "\\n" : "") + typing.lines[i];
  block += "}";
  std::ofstream(typing.folder + "/Script/_system.gks")
      << ":start\nTSet 7, 0, 0, 0, 0, 1, 0, 0\n{7 \\md 1, 0, 12, 24, 24, 26;\\e}\nWait 1\n"
      << block << "\n@1 = 1\n:rest\nWait 1000\nJump \"rest\"\n";
  EngineRunning = 1;
  InitScriptEngine();
  PlatformUseTestFaces(nullptr);
  PlatformUseBoxFont(false);
  Fonts.FontSet[0].enable = 1;
  std::strcpy(Fonts.FontSet[0].candidates[0], "IPAGothic");
  Fonts.FontSizeSlot[0] = {24, 12, {400}};
  BuildFonts();
  if (Fonts.FontHandleTable[0][0].doubleSize == 0) return false;
  DXGLcreateSurf(5, 1024, 1100, kSurfDib);
  DXGLfillRect(5, nullptr, 0xFF00FF00u);
  ChrRecord* chr = CreateChr(7);
  chr->sourceSurface = 5;
  chr->sourceWidth = 512;
  chr->sourceHeight = 550;
  chr->extDrawMode = 17 + 1;
  chr->colourKey = 0xFF00FF00u;
  TextDraw.TextPalette[0][1] = 0xFFFFFF;
  // The window as the script sets it up, for the direct calls too.
  typing.ready = StartSystemScript("_system.gks") == 1 && TypeThroughVm(true);
  return typing.ready;
}

// The same characters by direct calls into the window the VM used.
void DrawDirect(bool byLines) {
  MessageWindow& w = MessageWindowTable[0];
  CurrentMessageWindow = {&w, w.windowId};
  w.penY = 0;
  for (const std::string& line : typing.lines) {
    w.penX = 0;
    if (byLines) {
      DrawTextRunN(line.data(), line.size());
    } else {
      for (size_t i = 0; i < line.size(); i += 2) DrawTextRunN(line.data() + i, 2);
    }
    w.penY += 52;
  }
}

void CompareTyping(benchmark::State& state, bool instant) {
  if (!PrepareTyping()) return state.SkipWithError("IPAGothic is not installed, or the script did not load");
  paired::Options options;
  options.pairs = 21;
  paired::Run(
      state,
      {instant ? "Instant page through the VM / by lines" : "Typed page through the VM / by characters", "vm", "direct",
       1.1, 1e6, "us"},
      [instant](paired::Lap& lap) {
        if (!TypeThroughVm(instant, &lap)) lap.Fail("the page was not typed to its end");
      },
      [instant] { DrawDirect(instant); }, options);
  state.counters["chars"] = 400;
}

void BM_TypedPageAgainstDirect(benchmark::State& state) { CompareTyping(state, false); }
void BM_InstantPageAgainstDirect(benchmark::State& state) { CompareTyping(state, true); }
PAIRED_BENCHMARK(BM_TypedPageAgainstDirect)->Unit(benchmark::kMicrosecond);
PAIRED_BENCHMARK(BM_InstantPageAgainstDirect)->Unit(benchmark::kMicrosecond);

void BM_TypingDone(benchmark::State& state) {
  for (auto _ : state) {
  }
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
  if (!typing.folder.empty()) std::filesystem::remove_all(typing.folder, ec);
}
BENCHMARK(BM_TypingDone)->Iterations(1);

// ---- waiting on the real clock ----

struct RealClockRun {
  double stepsPerSecond = 0, cpuSeconds = 0, presents = 0;
};

// Starts the engine on the folder as the program does (real clock, dummy
// drivers), lets the start-up settle run, then runs `steps` logic steps of
// the main loop, the CPU time of those read by the harness's clock.
bool RunOnRealClock(const std::string& folder, int steps, RealClockRun* out, paired::Lap* lap) {
  ResetEngineState();
  PlatformUseManualClock(false);
  PlatformUseDummyDrivers(true);
  PlatformScriptMessageBoxes(true);
  PlatformSetCurrentFolder(folder);
  SetAppInfoDefaults();
  for (int32_t& e : InputEnables) e = 1;
  if (!CreateMainWindow() || !EngineInit()) return false;
  ShutdownDue = 1;
  EngineRunning = 1;
  FrameStep(1);
  PlatformPumpEvents();
  PlatformClearWindowEvents();
  LogicStepBudget = steps;
  const int64_t stepsBefore = LogicStepsRun;
  const uint64_t presentsBefore = PlatformPresentCount();
  const uint32_t start = PlatformTicksMs();
  lap->Start();
  RunMainLoop();
  lap->Stop();
  const double seconds = (PlatformTicksMs() - start - FramePeriod) / 1000.0;
  out->stepsPerSecond = (LogicStepsRun - stepsBefore) / seconds;
  out->presents = static_cast<double>(PlatformPresentCount() - presentsBefore);
  PlatformVideoQuit();
  return true;
}

double CpuSeconds() { return static_cast<double>(PlatformProcessCpuMicros()) / 1e6; }

// The demo's cursor sheet gives the page-wait icon (one held frame) its
// picture; the window waits at "\p" with the icon at (100, 100).
void BM_WaitingAtPageEndAgainstIdle(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  const std::string idle = MakeFolder("message-idle");
  std::ofstream(idle + "/Script/_system.gks") << ":idle\nWait 1000\nJump \"idle\"\n";
  const std::string waiting = MakeFolder("message-wait");
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);  // the last folder is gone
  const std::string demopics = std::string(TOOLS_BIN_DIR) + "/demopics '" + waiting + "' >/dev/null 2>&1";
  if (std::system(demopics.c_str()) != 0) return state.SkipWithError("demopics did not draw the cursor sheet");
  std::ofstream(waiting + "/Script/_system.gks")
      << ":start\n"
         "CurCtrl 0, 259, 1, 0, 0, 32, 32, 32, 16, 16, 0, 0\n"
         "CurCtrl 0, 515, 1, 1\n"
         "SMake 7, 400, 200\n"
         "CMake 7, 7, 0, 0, 400, 200, 100, 100, 0, 0\n"
         "CShow 7, 1\n"
         "TSet 7, 0, 0, 0, 0, 0, 0, 0\n"
         "{7 \\WaitPos(0, 100, 100)\\e\\p}\n"
         "@1 = 1\n"
         ":idle\nWait 1000\nJump \"idle\"\n";
  RealClockRun last;
  double mostPresents = 0, iconShown = 1;
  paired::Options options;
  options.clock = CpuSeconds;
  paired::Run(
      state, {"Waiting at a page end / idle, CPU time", "waiting", "idle", 1.2},
      [&](paired::Lap& lap) {
        if (!RunOnRealClock(waiting, steps, &last, &lap)) return lap.Fail("the engine did not start");
        int32_t kind = 0, x = 0, y = 0;
        if (!FindWaitingWindowCursor(&kind, &x, &y) || GetRegister(1) != 0) iconShown = 0;
        mostPresents = std::max(mostPresents, last.presents);
      },
      [&](paired::Lap& lap) {
        RealClockRun r;
        if (!RunOnRealClock(idle, steps, &r, &lap)) lap.Fail("the engine did not start");
      },
      options);
  state.counters["steps_per_s"] = last.stepsPerSecond;
  state.counters["presents"] = mostPresents;
  state.counters["icon_shown"] = iconShown;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
  std::filesystem::remove_all(waiting, ec);
  std::filesystem::remove_all(idle, ec);
}
PAIRED_BENCHMARK(BM_WaitingAtPageEndAgainstIdle)->Arg(125)->Unit(benchmark::kMillisecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
