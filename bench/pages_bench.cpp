// The page start with full tables (80 saved Chrs with draw slots and 80
// saved surfaces with four build steps each, 6000 history entries, 1024
// catalogue entries) against copying the image's bytes and making one
// thumbnail; ISave against writing the same bytes with WriteSaveFile; a push
// into a full memory-save ring against one copy of the image. Each pair runs
// turn about (paired.h) on the same input: the work in memory timed by the
// thread's CPU clock, the two file writes by the wall clock (their time is
// partly the system's). Goals: 1.5x, 1.1x, 1.5x, and no allocation by the
// page start.
#include <unistd.h>

#include <atomic>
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
#include "paired_report.h"
#include "progress/file_catalogue.h"
#include "progress/progress_commands.h"
#include "progress/progress_state.h"
#include "progress/slot_save_commands.h"
#include "progress/slot_saves.h"
#include "resources/save_files.h"
#include "script/chr_scripts.h"
#include "script/code_word.h"
#include "script/script_slots.h"
#include "script/vm.h"

namespace fs = std::filesystem;

// Every allocation of the program is counted, to show that a page start
// makes none. None of these is inlined: seen inline, malloc() and free()
// look to the compiler like a mismatched pair with new and delete.
std::atomic<uint64_t> g_allocations{0};
[[gnu::noinline]] void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t n) { return operator new(n); }
[[gnu::noinline]] void* operator new(size_t n, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// A turn of the work in memory: enough runs for the clock to see.
constexpr int kRunsATurn = 10;

paired::Options CpuPairs() {
  paired::Options options;
  options.pairs = 31;
  options.clock = paired::ThreadCpuSeconds;
  return options;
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
  paired::Run(
      state, {"Page start, full tables / image copy + thumbnail", "page", "copy", 1.5, 1e6 / kRunsATurn, "us"},
      [&] {
        for (int k = 0; k < kRunsATurn; ++k) {
          const uint64_t before = g_allocations.load();
          t.PageStart();
          allocations += g_allocations.load() - before;
          ++pages;
        }
      },
      [&] {
        for (int k = 0; k < kRunsATurn; ++k) {
          std::memcpy(copy, StateImage, kStateImageSize);
          MakeThumbnail(thumbnail, kWorkPage0, kThumbnailWidth, kThumbnailHeight, 2, 2);
          benchmark::DoNotOptimize(copy);
          benchmark::DoNotOptimize(thumbnail);
        }
      },
      CpuPairs());
  state.counters["allocations_per_page"] = pages ? static_cast<double>(allocations) / pages : 0;
  if (PageHistory.count != kPageHistorySize || !StateImageTaken) state.SkipWithError("the page start did not run");
}
PAIRED_BENCHMARK(BM_PageStartAgainstCopyAndThumbnail)->Unit(benchmark::kMicrosecond);

void BM_ISaveAgainstWriteSaveFile(benchmark::State& state) {
  Tables();
  std::vector<uint8_t> file(kSlotFileSize, 0x5A);
  CreateSaveFolders("Save\\QX7D_s01.dat");
  paired::Options options;
  options.pairs = 31;
  paired::Run(
      state, {"ISave / WriteSaveFile of the same size", "isave", "write", 1.1, 1e6, "us"},
      [] {
        ParameterStack.words[0] = CodeWord{0, 0, ParamInt, 1};
        ParameterStack.count = 0;
        OperandCursor cursor{0, 1, 0, 0};
        RunISave(&cursor);
      },
      [&] {
        file[100]++;
        WriteSaveFile("Save\\QX7D_s02.dat", file.data(), kSlotFileSize);
      },
      options);
  if (!fs::exists(Tables().folder / "Save" / "QX7D_s01.dat")) state.SkipWithError("ISave wrote nothing");
}
PAIRED_BENCHMARK(BM_ISaveAgainstWriteSaveFile)->Unit(benchmark::kMicrosecond);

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
  const std::string title = rotate ? "Full ring push / copy into the next of 48" : "Full ring push / copy into one buffer";
  paired::Run(
      state, {title, "push", "copy", 1.5, 1e6 / kRunsATurn, "us"},
      [] {
        for (int k = 0; k < kRunsATurn; ++k) {
          MemorySaveRing.guard = 0;
          PushMemorySave();
        }
      },
      [&] {
        for (int k = 0; k < kRunsATurn; ++k) {
          uint8_t* to = copies.data() + next * kStateImageSize;
          if (rotate) next = (next + 1) % kMemorySaveCount;
          std::memcpy(to, StateImage, kStateImageSize);
          benchmark::DoNotOptimize(to);
        }
      },
      CpuPairs());
  if (MemorySaveRing.navigationCount != kMemorySaveCount) state.SkipWithError("the ring is not full");
}
PAIRED_BENCHMARK(BM_FullRingPushAgainstOneCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
