// Loads. The load of a slot whose scene holds five 800 x 600 PNG surfaces
// and 40 Chrs, against the same five picture loads alone (nothing cached,
// so both sides decode); and the slot reader with the check of the whole
// image and its pre-flight, against reading the same file alone. Each
// comparison runs the two turn about (paired.h).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/build_settings.h"
#include "base/run_state.h"
#include "graphics/chr.h"
#include "graphics/picture.h"
#include "graphics/picture_cache.h"
#include "paired_report.h"
#include "platform/dialogs.h"
#include "platform/image_codec.h"
#include "progress/pending_load.h"
#include "progress/progress_state.h"
#include "progress/slot_saves.h"
#include "progress/state_restore.h"
#include "resources/save_files.h"
#include "resources/scrambler.h"
#include "script/event_word.h"
#include "script/script_engine.h"
#include "script/script_state.h"
#include "script/vm.h"
#include "shell/startup.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 5;
constexpr int kChrs = 40;

std::string PictureName(int i) { return "bg" + std::to_string(i) + ".png"; }

// An 800 x 600 picture with the detail of a drawn background: gradients
// crossed with a fine pattern, so that it neither compresses to nothing nor
// stays raw.
std::vector<uint8_t> Background(int seed) {
  std::vector<uint8_t> pixels(800 * 600 * 4), png;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      uint8_t* p = &pixels[(y * 800 + x) * 4];
      p[0] = static_cast<uint8_t>(x / 4 + seed * 40 + ((x * y) & 7));
      p[1] = static_cast<uint8_t>(y / 3 + ((x ^ y) & 15));
      p[2] = static_cast<uint8_t>((x + y) / 6 + seed * 17);
      p[3] = 255;
    }
  if (!PlatformPngEncode(pixels.data(), 800 * 4, 800, 600, false, &png)) abort();
  return png;
}

// A game folder whose page 1 shows the five pictures and 40 Chrs (half of
// them running a script), all saved, and its save in slot 1.
struct Game {
  fs::path folder;
  Game() {
    std::string tmpl = (fs::temp_directory_path() / "restore-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    folder = tmpl;
    if (chdir(tmpl.c_str()) != 0) abort();
    fs::create_directories("Graph");
    fs::create_directories("Script");
    std::string system = ":start\nIFileSet 1, \"_system.gks\"\n";
    for (int i = 0; i < kPictures; ++i) {
      const std::vector<uint8_t> png = Background(i);
      std::ofstream("Graph/" + PictureName(i), std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      system += "IFileSet " + std::to_string(10 + i) + ", \"Graph\\\\" + PictureName(i) + "\"\n";
    }
    system += "IPageInit\n";
    for (int i = 0; i < kPictures; ++i)
      system += "ISurfSet " + std::to_string(10 + i) + "\nLoadPic " + std::to_string(10 + i) + ", \"" +
                PictureName(i) + "\"\n";
    for (int c = 0; c < kChrs; ++c) {
      const std::string id = std::to_string(100 + c);
      system += "IChrSet " + id + "\nCMake " + id + ", " + std::to_string(10 + c % kPictures) + ", 0, 0, 200, 150, " +
                std::to_string(c * 15) + ", " + std::to_string(c * 10) + ", 0, " + std::to_string(c) + "\nCShow " +
                id + ", 1\n";
      if (c % 2) system += "CAnime " + id + ", \"idle\"\n";
    }
    system += "IPageStart 1\nISave 1\n:idle\nWait 1\nJump \"idle\"\n";
    std::ofstream("Script/_system.gks") << system;
    ResetEngineState();
    ChooseSaveRoot(tmpl.c_str());
    SetScrambleKeyMode(0);
    DeriveScrambleKey(build_settings::kScrambleStartKey);
    PlatformScriptMessageBoxes(true);
    EngineRunning = 1;
    if (StartSystemScript("_system.gks") != 1) abort();
    RunScriptsForFrame();
    // Nothing cached: every load decodes its picture.
    DXGLsetCacheBudget(0, 0, 0, 0, 0);
    char name[kSaveNameSize];
    MakeSaveFileName(name, nullptr, 1, 0);
    slotFile = name;
  }
  ~Game() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::string slotFile;
};

Game& TheGame() {
  static Game game;
  return game;
}

bool LoadSlot() {
  EventWord = 1u | kEventLoadPending;
  return RunPendingLoad() == 1;
}

void LoadPicturesAlone() {
  for (int i = 0; i < kPictures; ++i) DXGLloadSurf(10 + i, PictureName(i).c_str(), 0, kDefaultCachePriority);
}

void BM_RunPendingLoad(benchmark::State& state) {
  TheGame();
  for (auto _ : state)
    if (!LoadSlot()) state.SkipWithError("the slot did not load");
}
BENCHMARK(BM_RunPendingLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FivePictureLoads(benchmark::State& state) {
  TheGame();
  for (auto _ : state) LoadPicturesAlone();
}
BENCHMARK(BM_FivePictureLoads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadPaired(benchmark::State& state) {
  TheGame();
  paired::Run(
      state, {"Slot load / its five picture loads alone", "load", "pictures", 1.1},
      [](paired::Lap& lap) {
        if (!LoadSlot()) lap.Fail("the slot did not load");
      },
      [] { LoadPicturesAlone(); });
}
PAIRED_BENCHMARK(BM_LoadPaired)->Unit(benchmark::kMillisecond);

void BM_ReadAndCheckPaired(benchmark::State& state) {
  Game& game = TheGame();
  static uint8_t file[kSlotFileSize];
  paired::Options options;
  options.pairs = 21;
  paired::Run(
      state, {"Slot reader with the check / the file read alone", "checked", "read", 3.0, 1e6, "us"},
      [](paired::Lap& lap) {
        if (!ReadLoadableSlotFile(1, file)) lap.Fail("the slot was refused");
      },
      [&](paired::Lap& lap) {
        uint32_t size = 0;
        if (!ReadSaveFile(game.slotFile.c_str(), file, kSlotFileSize, &size) || size != kSlotFileSize)
          lap.Fail("the file was not read");
      },
      options);
}
PAIRED_BENCHMARK(BM_ReadAndCheckPaired)->Unit(benchmark::kMicrosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
