// The backlog. Replaying a page of 400 Japanese characters with ruby over
// every word of two, a name plate and a one-pixel outline through IMsgDisp
// (the page's code run again from its IPageStart into the backlog's window)
// against the same characters drawn at once by plain MsgOut runs, a line a
// run, into a window with the same outline, both through the VM in the same
// run: goal at most 1.3 x. And one interaction step of HistoryCtrl with all
// sixteen controls tested by the pixel under the mouse against sixteen
// ChrPixelAtMouse calls: goal at most 1.5 x. Each pair of sides runs turn
// about (paired.h).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/input_state.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "paired_report.h"
#include "platform/fonts.h"
#include "progress/page_history.h"
#include "progress/progress_state.h"
#include "script/chr_scripts.h"
#include "script/flow.h"
#include "script/registers.h"
#include "script/script_engine.h"
#include "script/vm.h"
#include "shell/startup.h"
#include "sound/voice_chr.h"
#include "support/operands.h"
#include "text/fonts.h"
#include "text/message_state.h"
#include "text/message_windows.h"
#include "text/text_draw.h"
#include "text/text_view.h"

namespace {

// 400 different characters in 20 lines of 10 words of two, each word with
// the two characters after it in the table as its ruby.
struct PageText {
  std::vector<std::string> plain;  // a line a run
  std::vector<std::string> ruby;   // the same lines as \R( escapes
};
PageText MakePage() {
  std::vector<std::string> chars;
  for (int t = 0x9F; t <= 0xF1; ++t) chars.push_back({'\x82', static_cast<char>(t)});
  for (int t = 0x40; t <= 0x96; ++t)
    if (t != 0x7F) chars.push_back({'\x83', static_cast<char>(t)});
  for (int lead = 0x88; chars.size() < 402; ++lead)
    for (int t = lead == 0x88 ? 0x9F : 0x40; t <= 0xFC && chars.size() < 402; ++t)
      if (t != 0x7F) chars.push_back({static_cast<char>(lead), static_cast<char>(t)});
  PageText p;
  for (int l = 0; l < 20; ++l) {
    std::string plain, ruby;
    for (int w = 0; w < 10; ++w) {
      const int i = l * 20 + 2 * w;
      plain += chars[i] + chars[i + 1];
      ruby += "\\R(\"" + chars[i] + chars[i + 1] + "\",\"" + chars[i + 2] + chars[i + 1] + "\")";
    }
    p.plain.push_back(plain);
    p.ruby.push_back(ruby);
  }
  return p;
}

struct ReplayRun {
  bool ready = false;
  std::string folder;
};
ReplayRun replay;

// A window of id n on surface n, its Chr halving it (mode 17), outlined,
// its face-less layout keeping its fonts.
std::string Window(int n) {
  const std::string id = std::to_string(n);
  return "TSet " + id + ", 0, 0, 0, 0, 1, 0, 1\n{" + id +
         " \\md 1, 0, 12, 24, 24, 40;\\mdr 1, 9, 6, 12, 12, 12;\\Shadow(2, 0, 7)\\ShadowR(2, 0, 7)\\ColF(512, -1)"
         "\\FaceInit(0, -1, -1, 0, 0, 0, 0, 0, 0, 0, 1, -100, -1, -1, -1, -1, 1, -100, -1, -1, -1, -1, 0, 0, 0, 0, 0, 1, "
         "-100, -1, -1, -1, -1, 0)}\n";
}

// Runs a system script from its top until it sets register 1, the steps
// after the first timed. false when it did not.
bool RunScript(const char* name, paired::Lap* lap) {
  ResetFlowState();
  RegisterFile[1] = 0;
  StartSystemScript(name);
  if (lap) lap->Start();
  for (int step = 0; step < 10 && RegisterFile[1] == 0; ++step) RunScriptsForFrame();
  if (lap) lap->Stop();
  return RegisterFile[1] == 1;
}

void MakeWindowChr(int id) {
  DXGLcreateSurf(id, 1024, 1700, kSurfDib);
  DXGLfillRect(id, nullptr, 0xFF00FF00u);
  ChrRecord* chr = CreateChr(id);
  chr->sourceSurface = id;
  // The whole surface, as CAdjMsg fits a window's Chr: both sides clear the
  // same text area.
  chr->sourceWidth = 1024;
  chr->sourceHeight = 1700;
  chr->extDrawMode = 17 + 1;
  chr->colourKey = 0xFF00FF00u;
}

// The page (page 1 of pages.gks) passed once, so that the history and the
// page table know it; the backlog's window 8, the plain window 9.
bool PrepareReplay() {
  if (replay.ready) return true;
  const PageText page = MakePage();
  std::string pattern = (std::filesystem::temp_directory_path() / "backlog-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  replay.folder = pattern;
  std::filesystem::create_directories(replay.folder + "/Script");
  if (chdir(replay.folder.c_str()) != 0) return false;
  std::string rubyBlock = "{7 \\Face(0, 1)\\e", plainBlock = "{9 \\e";
  for (size_t i = 0; i < page.ruby.size(); ++i) {
    rubyBlock += (i ? "\\n" : "") + page.ruby[i];
    plainBlock += (i ? "\\n" : "") + page.plain[i];
  }
  rubyBlock += "}";
  plainBlock += "}";
  std::ofstream(replay.folder + "/Script/_system.gks")
      << ":start\nIFileSet 1, \"_system.gks\"\nIFileSet 2, \"pages.gks\"\nIPageInit\n"
      << Window(7) << Window(8) << Window(9)
      << "VoiceChrSet 1, 0, 0, -1, -1, -1, -1, \"Name\", \"name\", \"\", \"\", \"\", \"\", \"\", \"\"\n"
      << "ExtCall \"pages\", \"page\"\n@1 = 1\n:rest\nWait 1000\nJump \"rest\"\n";
  std::ofstream(replay.folder + "/Script/pages.gks")
      << ":page\nIPageStart 1\n" << rubyBlock << "\nIPageEnd 7, 0\nReturn\n";
  std::ofstream(replay.folder + "/Script/replay.gks")
      << ":start\nIHistGet 0, 10, 11\nIMsgDisp @10, 8, -1, @11\n@1 = 1\n:rest\nWait 1000\nJump \"rest\"\n";
  std::ofstream(replay.folder + "/Script/plain.gks") << ":start\n" << plainBlock << "\n@1 = 1\n:rest\nWait 1000\nJump \"rest\"\n";
  EngineRunning = 1;
  InitScriptEngine();
  PlatformUseTestFaces(nullptr);
  PlatformUseBoxFont(false);
  Fonts.FontSet[0].enable = 1;
  std::strcpy(Fonts.FontSet[0].candidates[0], "IPAGothic");
  Fonts.FontSizeSlot[0] = {24, 12, {400}};
  Fonts.FontSizeSlot[1] = {12, 6, {400}};
  Fonts.FontMap[9] = {0, 1};
  BuildFonts();
  if (Fonts.FontHandleTable[0][0].doubleSize == 0) return false;
  for (int id : {7, 8, 9}) MakeWindowChr(id);
  TextDraw.TextPalette[0][1] = TextDraw.TextPalette[3][1] = 0xFFFFFF;
  TextDraw.TextPalette[0][2] = TextDraw.TextPalette[3][2] = 0x202020;
  replay.ready = RunScript("_system.gks", nullptr) && PageHistory.count == 1;
  return replay.ready;
}

void BM_ReplayAgainstPlainMsgOut(benchmark::State& state) {
  if (!PrepareReplay()) return state.SkipWithError("IPAGothic is not installed, or the page did not pass");
  paired::Options options;
  options.pairs = 15;
  paired::Run(
      state, {"Replayed page with ruby, plate and outline / plain MsgOut", "replay", "msgout", 1.3, 1e6, "us"},
      [](paired::Lap& lap) {
        if (!RunScript("replay.gks", &lap) || WindowRects[0][0][3] <= 0) lap.Fail("the page was not replayed");
      },
      [](paired::Lap& lap) {
        if (!RunScript("plain.gks", &lap)) lap.Fail("the page was not drawn");
      },
      options);
  state.counters["chars"] = 400;
  state.counters["ruby"] = 200;
}
PAIRED_BENCHMARK(BM_ReplayAgainstPlainMsgOut)->Unit(benchmark::kMicrosecond);

void BM_ReplayDone(benchmark::State& state) {
  for (auto _ : state) {
  }
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
  if (!replay.folder.empty()) std::filesystem::remove_all(replay.folder, ec);
}
BENCHMARK(BM_ReplayDone)->Iterations(1);

// ---- the controls ----

constexpr int kControlSteps = 2000;

// Sixteen controls of 64 x 64 on a row, each Chr's picture opaque but for
// a clear corner; the mouse over the fourth.
void PrepareControls() {
  ResetGraphicsState();
  ResetTextView();
  std::memset(RegisterFile, 0, sizeof RegisterFile);
  DXGLcreateSurf(40, 64, 64, kSurfDib);
  DXGLfillRect(40, nullptr, 0xFF808080u);
  const GfxRect corner{0, 0, 8, 8};
  DXGLfillRect(40, &corner, 0xFFFFFFFFu);
  const CellRect cells[3] = {{0, 0, 64, 64, 0, 0}, {0, 0, 64, 64, 0, 0}, {0, 0, 0, 0, 0, 0}};
  DXGLsetCellTable(40, cells, 3, 1);
  for (int i = 0; i < kHistoryControlCount; ++i) {
    ChrRecord* chr = CreateChr(100 + i);
    chr->sourceSurface = 40;
    chr->sourceWidth = chr->sourceHeight = 64;
    chr->x = 10 + 48 * i;
    chr->y = 100;
    chr->colourKey = 0xFFFFFFFFu;
    chr->shown = 1;
    Operands ops;
    for (int32_t v : {1, 200, i, kHistoryInUse | kHistoryTested | kHistoryHitPixel | kHistoryMarksOver, 100 + i, 40, 0,
                      40, 0})
      ops.Int(v);
    ops.Run(RunHistoryCtrl);
  }
  RegisterFile[kHistoryCountRegister] = 10;
  RegisterFile[kHistoryPositionRegister] = 3;
  RegisterFile[kHistoryVoiceTrackRegister] = -1;
  Operands().Int(15).Int(200).Run(RunHistoryCtrl);
  InputLayer.CursorPosition = {10 + 48 * 3 + 20, 120};
}

void BM_HistoryCtrlAgainstPixelTests(benchmark::State& state) {
  PrepareControls();
  uint32_t sink = 0;
  paired::Options options;
  options.pairs = 15;
  paired::Run(
      state, {"HistoryCtrl 64, 16 pixel-tested controls / 16 ChrPixelAtMouse", "historyctrl", "pixels", 1.5, 1e9,
              "ns"},
      [&] {
        for (int k = 0; k < kControlSteps; ++k) {
          Operands ops;
          ops.Int(64).Int(200).Run(RunHistoryCtrl);
          sink += static_cast<uint32_t>(RegisterFile[200]);
        }
      },
      [&] {
        for (int k = 0; k < kControlSteps; ++k)
          for (int i = 0; i < kHistoryControlCount; ++i) sink += ChrPixelAtMouse(100 + i);
      },
      options);
  benchmark::DoNotOptimize(sink);
  state.counters["steps"] = kControlSteps;
}
PAIRED_BENCHMARK(BM_HistoryCtrlAgainstPixelTests)->Unit(benchmark::kMicrosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
