// Data-file look-ups through the fourteen start-up archives, and FBX
// decoding against a plain copy of the same output (each alone, then turn
// about through paired.h).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paired_report.h"
#include "resources/archive.h"
#include "resources/data_file.h"
#include "resources/fbx.h"

namespace fs = std::filesystem;

namespace {

// Writes v low byte first at offset at, whatever the host's byte order; the four bytes must
// already exist in b, since nothing here grows it.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An archive of `count` small entries "<stem>NNNN.png" (sorted, as the
// names are of equal length) under the prefix "Graph\".
std::vector<uint8_t> Archive(const std::string& stem, int count) {
  const std::string prefix = "Graph\\";
  // The header is 20 fixed bytes, then the prefix and its terminating zero: 20 + 6 + 1 = 27, where
  // the entry table starts.
  uint32_t h = static_cast<uint32_t>(20 + prefix.size() + 1);
  std::vector<uint8_t> out(h + size_t(count) * 24, 0);
  // The literal is split because "\0" followed directly by "0100" would be read as the octal
  // escape \001 and lose bytes.
  memcpy(out.data(), "FPK\0" "0100", 8);
  PutU32(out, 8, h);
  PutU32(out, 12, static_cast<uint32_t>(count));
  memcpy(out.data() + 20, prefix.data(), prefix.size());
  for (int i = 0; i < count; ++i) {
    char name[16];
    snprintf(name, sizeof name, "%s%04d.png", stem.c_str(), i);
    // An offset and not a pointer: the insert below may move the vector's storage.
    size_t e = h + size_t(i) * 24;
    // Data goes after the whole table, so the current size is this entry's file offset. With 2000
    // entries the first lies at 27 + 48000 = 48027, the next at 48031.
    PutU32(out, e + 4, static_cast<uint32_t>(out.size()));
    PutU32(out, e + 8, 4);
    // The name field is the entry's last 12 bytes. A three-character stem gives 11 characters and
    // leaves a zero from the initial fill; a stem over four would run into the next entry.
    memcpy(out.data() + e + 12, name, strlen(name));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
  }
  return out;
}

// A temporary program folder with every start-up archive, mounted once.
struct Game {
  fs::path folder;
  Game() {
    std::string tmpl = (fs::temp_directory_path() / "resources-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place, so folder is taken from tmpl only afterwards.
    if (!mkdtemp(tmpl.data())) abort();
    folder = tmpl;
    // The archives and Graph are created by relative name, so the working folder has to change
    // first.
    if (chdir(tmpl.c_str()) != 0) abort();
    const std::vector<std::string>& names = StartupArchiveNames();
    for (size_t i = 0; i < names.size(); ++i) {
      char stem[8];
      snprintf(stem, sizeof stem, "a%02d", static_cast<int>(i));
      std::vector<uint8_t> a = Archive(stem, 2000);
      std::ofstream(names[i], std::ios::binary).write(reinterpret_cast<const char*>(a.data()), a.size());
    }
    fs::create_directories("Graph");
    if (MountStartupArchives() != static_cast<int>(names.size())) abort();
  }
  ~Game() {
    // Unmounting comes before the files are deleted. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    UnmountAllArchives();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// Built on first use and kept until exit; callers ask for it before their timed loop, so the
// set-up isn't measured.
Game& TheGame() {
  static Game game;
  return game;
}

void Resolve(benchmark::State& state, const char* name) {
  TheGame();
  char out[260];
  uint32_t flags;
  for (auto _ : state) {
    int found = ResolveDataPath(out, sizeof out, &flags, name, "Graph", kResolveRequest);
    benchmark::DoNotOptimize(found);
  }
}

// Row r alone holds the names "aRRNNNN": row 0 is the first archive, row 13 the last.
void BM_ResolveHitFirstArchive(benchmark::State& state) { Resolve(state, "a001234"); }
// Archive 13, entry 1234 of its 2000.
void BM_ResolveHitLastArchive(benchmark::State& state) { Resolve(state, "a131234"); }
void BM_ResolveMiss(benchmark::State& state) { Resolve(state, "zz9999"); }
BENCHMARK(BM_ResolveHitFirstArchive);
BENCHMARK(BM_ResolveHitLastArchive);
BENCHMARK(BM_ResolveMiss);

// An 800 x 600 picture of 32-bit pixels: smooth gradients with some noise,
// as a packed game picture holds.
const std::vector<uint8_t>& Picture() {
  static std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> p(800 * 600 * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) {
        seed = seed * 1103515245u + 12345u;
        uint8_t* px = &p[(size_t(y) * 800 + x) * 4];
        px[0] = static_cast<uint8_t>(x / 4);
        // About one pixel in sixteen gets 0 to 7 added, from a fixed seed, so each run encodes the
        // same bytes. The sum peaks at 199 + 7 = 206 and never wraps.
        px[1] = static_cast<uint8_t>(y / 3 + ((seed >> 28) == 0 ? (seed >> 20) & 7 : 0));
        px[2] = static_cast<uint8_t>((x + y) / 8);
        px[3] = 255;
      }
    }
    return p;
  }();
  return pixels;
}

void BM_DecodeFbx(benchmark::State& state) {
  const std::vector<uint8_t>& pic = Picture();
  std::vector<uint8_t> image = EncodeFbx(pic.data(), pic.size(), "BMP");
  // DecodeFbx is given no output size, so the buffer must already hold the whole picture.
  std::vector<uint8_t> out(pic.size());
  for (auto _ : state) {
    if (!DecodeFbx(out.data(), image.data(), image.size())) state.SkipWithError("decode failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
  // Raw size over packed size, unlike the paired benchmark's counter of the same name, which
  // compares times.
  state.counters["ratio"] = double(pic.size()) / double(image.size());
}
BENCHMARK(BM_DecodeFbx);

void BM_MemcpyOfTheSameOutput(benchmark::State& state) {
  const std::vector<uint8_t>& pic = Picture();
  std::vector<uint8_t> out(pic.size());
  for (auto _ : state) {
    memcpy(out.data(), pic.data(), pic.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_MemcpyOfTheSameOutput);

void BM_DecodeFbxAgainstMemcpy(benchmark::State& state) {
  const std::vector<uint8_t>& pic = Picture();
  std::vector<uint8_t> image = EncodeFbx(pic.data(), pic.size(), "BMP");
  std::vector<uint8_t> out(pic.size());
  paired::Options options;
  options.pairs = 21;
  // The goal of 0 means none is set, so only the figures are reported. Neither turn starts its
  // lap, so both are timed whole, and both write to the same buffer.
  paired::Run(
      state, {"FBX decode, 800 x 600 / memcpy of its output", "decode", "memcpy", 0, 1e6, "us"},
      [&](paired::Lap& lap) {
        if (!DecodeFbx(out.data(), image.data(), image.size())) lap.Fail("decode failed");
        benchmark::ClobberMemory();
      },
      [&] {
        memcpy(out.data(), pic.data(), pic.size());
        benchmark::ClobberMemory();
      },
      options);
}
PAIRED_BENCHMARK(BM_DecodeFbxAgainstMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
