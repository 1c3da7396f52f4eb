// The global save file's writer against the same 6128 bytes written by
// hand (open, write, fsync, rename, folder fsync), and the page scan of 200
// scripts against loading the same scripts alone; each alone, then the two
// turn about (paired.h). Goals: at most 1.1x each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paired_report.h"
#include "progress/file_catalogue.h"
#include "progress/global_save.h"
#include "progress/page_table.h"
#include "progress/progress_state.h"
#include "resources/save_files.h"
#include "script/script_slots.h"
#include "script/vm.h"

namespace fs = std::filesystem;

namespace {

constexpr int kScripts = 200;

std::string ScriptName(int i) {
  char name[32];
  snprintf(name, sizeof name, "scen%03d.gks", i);
  return name;
}

// A temporary program folder with 200 scripts of 50 pages each (compiled
// once, so both sides load images), all in the catalogue.
struct Game {
  fs::path folder;
  Game() {
    std::string tmpl = (fs::temp_directory_path() / "progress-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    folder = tmpl;
    if (chdir(tmpl.c_str()) != 0) abort();
    ChooseSaveRoot(tmpl.c_str());
    ResetProgressState();
    fs::create_directories("Script");
    for (int i = 0; i < kScripts; ++i) {
      std::string source;
      for (int p = 0; p < 50; ++p) {
        source += "IPageStart " + std::to_string(i * 50 + p) + ", " + std::to_string(p % 2) + "\n";
        source += "@100 = @100 + " + std::to_string(p) + "\nWait 1\n";
      }
      std::ofstream("Script/" + ScriptName(i)) << source;
      FileCatalogueEntry& e = Progress.FileCatalogue[i];
      e.storedKey = i + 2;
      snprintf(e.name, sizeof e.name, "%s", ScriptName(i).c_str());
    }
    // The first loads compile and write the images; both sides then read them.
    for (int i = 0; i < kScripts; ++i) FreeScriptSlot(LoadScript(-1, ScriptName(i).c_str()));
    Progress.GlobalWriteEnabled = 1;
  }
  ~Game() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Game& TheGame() {
  static Game game;
  return game;
}

void BM_WriteGlobalSave(benchmark::State& state) {
  TheGame();
  for (auto _ : state) {
    Progress.GlobalSaveData.GlobalValues[0]++;
    if (!WriteGlobalSave()) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteGlobalSave)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The floor: the same bytes and the same durability steps, by hand.
bool WriteByHand(std::vector<uint8_t>& bytes) {
  bytes[100]++;
  int fd = open(".QX7D_gbl.dat.hand", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  ok = ok && rename(".QX7D_gbl.dat.hand", "QX7D_gbl.dat") == 0;
  int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fsync(dir);
  close(dir);
  return ok;
}

void BM_WriteByHand(benchmark::State& state) {
  TheGame();
  std::vector<uint8_t> bytes(kGlobalSaveFileSize, 0x5A);
  for (auto _ : state) {
    if (!WriteByHand(bytes)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteByHand)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_WritePaired(benchmark::State& state) {
  TheGame();
  std::vector<uint8_t> bytes(kGlobalSaveFileSize, 0x5A);
  paired::Options options;
  options.pairs = 15;
  paired::Run(
      state, {"Global save write / the same write by hand", "engine", "hand", 1.1, 1e6, "us"},
      [](paired::Lap& lap) {
        Progress.GlobalSaveData.GlobalValues[0]++;
        if (!WriteGlobalSave()) lap.Fail("the global save was not written");
      },
      [&](paired::Lap& lap) {
        if (!WriteByHand(bytes)) lap.Fail("the write by hand failed");
      },
      options);
}
PAIRED_BENCHMARK(BM_WritePaired)->Unit(benchmark::kMicrosecond);

void BM_BuildPageTableScan(benchmark::State& state) {
  TheGame();
  for (auto _ : state) {
    BuildPageTable();
    benchmark::DoNotOptimize(Progress.PageTable.key[kScripts * 50 - 1]);
  }
  if (Progress.PageTable.key[kScripts * 50 - 1] != kScripts + 1) state.SkipWithError("pages not found");
}
BENCHMARK(BM_BuildPageTableScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: loading (and releasing) the same scripts, nothing else.
void BM_LoadScriptsAlone(benchmark::State& state) {
  TheGame();
  std::vector<std::string> names;
  for (int i = 0; i < kScripts; ++i) names.push_back(ScriptName(i));
  for (auto _ : state) {
    for (const std::string& n : names) {
      int slot = LoadScript(-1, n.c_str());
      benchmark::DoNotOptimize(slot);
      FreeScriptSlot(slot);
    }
  }
}
BENCHMARK(BM_LoadScriptsAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ScanPaired(benchmark::State& state) {
  TheGame();
  std::vector<std::string> names;
  for (int i = 0; i < kScripts; ++i) names.push_back(ScriptName(i));
  paired::Run(
      state, {"Page table scan / loading the scripts alone", "scan", "loads", 1.1}, [] { BuildPageTable(); },
      [&] {
        for (const std::string& n : names) FreeScriptSlot(LoadScript(-1, n.c_str()));
      });
}
PAIRED_BENCHMARK(BM_ScanPaired)->Unit(benchmark::kMillisecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
