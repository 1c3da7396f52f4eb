// The page start with full tables (80 saved Chrs with draw slots and 80
// saved surfaces with four build steps each, 6000 history entries, 1024
// catalogue entries) against copying the image's bytes and making one
// thumbnail; ISave against writing the same bytes with WriteSaveFile; a push
// into a full memory-save ring against one copy of the image. Each pair runs
// turn about on the same input; the median of the per-iteration ratios is
// reported with the first and third quartiles. Goals: 1.5x, 1.1x, 1.5x, and
// no allocation by the page start.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "effects/effects_state.h"
#include "effects/saved_effects.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "graphics/surface_commands.h"
#include "progress/file_catalogue.h"
#include "progress/progress_commands.h"
#include "progress/progress_state.h"
#include "progress/slot_saves.h"
#include "resources/save_files.h"
#include "script/chr_scripts.h"
#include "script/code_word.h"
#include "script/script_slots.h"
#include "script/vm.h"

namespace fs = std::filesystem;

// Every allocation of the program is counted, to show that a page start
// makes none.
std::atomic<uint64_t> g_allocations{0};
void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Runs a and b turn about; counters: the median times (us) and the median
// ratio a / b with its quartiles.
template <class A, class B>
void Paired(benchmark::State& state, A a, B b) {
  std::vector<double> ta, tb, ratio;
  for (auto _ : state) {
    const bool aFirst = (ratio.size() & 1) == 0;
    Clock::time_point t0, t1, t2;
    if (aFirst) {
      t0 = Clock::now();
      a();
      t1 = Clock::now();
      b();
      t2 = Clock::now();
      ta.push_back(Seconds(t0, t1));
      tb.push_back(Seconds(t1, t2));
    } else {
      t0 = Clock::now();
      b();
      t1 = Clock::now();
      a();
      t2 = Clock::now();
      tb.push_back(Seconds(t0, t1));
      ta.push_back(Seconds(t1, t2));
    }
    ratio.push_back(ta.back() / tb.back());
  }
  auto quantile = [](std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[static_cast<size_t>(q * (v.size() - 1))];
  };
  state.counters["engine_us"] = quantile(ta, 0.5) * 1e6;
  state.counters["peer_us"] = quantile(tb, 0.5) * 1e6;
  state.counters["ratio"] = quantile(ratio, 0.5);
  state.counters["ratio_q1"] = quantile(ratio, 0.25);
  state.counters["ratio_q3"] = quantile(ratio, 0.75);
}

// A program folder with a script whose page the bench starts over and
// over, and every table the page start reads filled.
struct FullTables {
  fs::path folder;
  std::vector<CodeWord> operands;
  FullTables() {
    std::string tmpl = (fs::temp_directory_path() / "pages-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    folder = tmpl;
    if (chdir(tmpl.c_str()) != 0) abort();
    ChooseSaveRoot(tmpl.c_str());
    ResetProgressState();
    ResetGraphicsState();
    ResetChrTable();
    ResetEffects();
    fs::create_directories("Script");
    std::ofstream("Script/scene.gks") << ":start\nIPageStart 1\nWait 1000\n";
    const int slot = LoadScript(-1, "scene.gks");
    if (slot == 0) abort();
    // The running script is the last of 1024 catalogue places.
    for (int place = 0; place < kFileCatalogueSize; ++place) {
      FileCatalogueEntry& e = Progress.FileCatalogue[place];
      e.storedKey = place + 2;
      snprintf(e.name, sizeof e.name, place == kFileCatalogueSize - 1 ? "scene.gks" : "pic%04d.png", place);
    }
    ChrRecord* main = CreateChr(kMainContextId);
    VmState.contextId = kMainContextId;
    VmState.contextChr = main;
    VmState.slotNumber = slot;
    VmState.instructionStart = CodePosFromOffset(0);
    // 80 saved surfaces of four steps, 80 saved Chrs running the script with
    // draw slots, 800 x 600 screen as the thumbnail's source.
    if (!DXGLcreateSurf(kWorkPage0, 800, 600, 0)) abort();
    DXGLfillRect(kWorkPage0, nullptr, 0xFF336699u);
    ThumbnailSource = kWorkPage0;
    for (int p = 0; p < kSavedListSize; ++p) {
      Progress.SavedSurfaceList[p] = p + 1;
      Progress.SurfBuildLog.count[p] = 4;
      for (int k = 0; k < 4; ++k) {
        Progress.SurfBuildLog.key[p][k] = 5 + k;
        Progress.SurfBuildLog.step[p][k] = SurfBuildStep{{640 + k, 480, 0, 0xFFFFFF, 0, 0}};
      }
      ChrRecord* chr = CreateChr(100 + p);
      std::strcpy(chr->scriptName, "scene.gks");
      chr->codePosition = CodePosFromOffset(8);
      chr->extDrawSlot = AllocExtDrawSlot(100 + p);
      Progress.SavedChrList[p] = 100 + p + 1;
    }
    // A full history of other pages, each of them the script's.
    for (int i = 0; i < kPageHistorySize; ++i) PageHistory.entries[i] = 2 + i % 100;
    PageHistory.count = kPageHistorySize;
    for (int page = 0; page < 200; ++page) Progress.PageTable.key[page] = kFileCatalogueSize + 1;
    operands.push_back(CodeWord{0, 0, ParamInt, 1});
    PageStart();  // the image every bench saves
  }
  ~FullTables() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  void PageStart() {
    ParameterStack.words[0] = operands[0];
    ParameterStack.count = 0;
    OperandCursor cursor{0, 1, 0, 0};
    RunIPageStart(&cursor);
  }
};

FullTables& Tables() {
  static FullTables tables;
  return tables;
}

void BM_PageStartAgainstCopyAndThumbnail(benchmark::State& state) {
  FullTables& t = Tables();
  static uint8_t copy[kStateImageSize];
  static uint8_t thumbnail[kThumbnailBytes];
  uint64_t allocations = 0, pages = 0;
  Paired(
      state,
      [&] {
        const uint64_t before = g_allocations.load();
        t.PageStart();
        allocations += g_allocations.load() - before;
        ++pages;
      },
      [&] {
        std::memcpy(copy, StateImage, kStateImageSize);
        MakeThumbnail(thumbnail, kWorkPage0, kThumbnailWidth, kThumbnailHeight, 2, 2);
        benchmark::DoNotOptimize(copy);
        benchmark::DoNotOptimize(thumbnail);
      });
  state.counters["allocations_per_page"] = pages ? static_cast<double>(allocations) / pages : 0;
  if (PageHistory.count != kPageHistorySize || !StateImageTaken) state.SkipWithError("the page start did not run");
}
BENCHMARK(BM_PageStartAgainstCopyAndThumbnail)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ISaveAgainstWriteSaveFile(benchmark::State& state) {
  Tables();
  std::vector<uint8_t> file(kSlotFileSize, 0x5A);
  CreateSaveFolders("Save\\QX7D_s01.dat");
  Paired(
      state,
      [] {
        ParameterStack.words[0] = CodeWord{0, 0, ParamInt, 1};
        ParameterStack.count = 0;
        OperandCursor cursor{0, 1, 0, 0};
        RunISave(&cursor);
      },
      [&] {
        file[100]++;
        WriteSaveFile("Save\\QX7D_s02.dat", file.data(), kSlotFileSize);
      });
  if (!fs::exists(Tables().folder / "Save" / "QX7D_s01.dat")) state.SkipWithError("ISave wrote nothing");
}
BENCHMARK(BM_ISaveAgainstWriteSaveFile)->Unit(benchmark::kMicrosecond)->MinTime(4.0);

// The push into a full ring writes a place of its 10.9 MB that no cache
// holds; the copy it is set against writes either one buffer that stays in
// the cache (arg 0), or the next of 48 image-sized buffers as the ring does
// (arg 1).
void BM_FullRingPushAgainstOneCopy(benchmark::State& state) {
  Tables();
  for (int i = 0; i < kMemorySaveCount; ++i) {
    MemorySaveRing.guard = 0;
    PushMemorySave();
  }
  static std::vector<uint8_t> copies(kMemorySaveCount * kStateImageSize);
  const bool rotate = state.range(0) != 0;
  size_t next = 0;
  Paired(
      state,
      [] {
        MemorySaveRing.guard = 0;
        PushMemorySave();
      },
      [&] {
        uint8_t* to = copies.data() + next * kStateImageSize;
        if (rotate) next = (next + 1) % kMemorySaveCount;
        std::memcpy(to, StateImage, kStateImageSize);
        benchmark::DoNotOptimize(to);
      });
  if (MemorySaveRing.navigationCount != kMemorySaveCount) state.SkipWithError("the ring is not full");
}
BENCHMARK(BM_FullRingPushAgainstOneCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
