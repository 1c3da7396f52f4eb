// FreeDB text tables: a table of 50000 rows of ten cells (five integer and
// five float columns, some "*" cells, a comment line every hundred rows)
// loaded by FreeDBCtrl 1 from "Dat", against a plain loop of ours in the
// same run that reads the same file, splits it at commas and line ends and
// converts each cell with strtol and strtof into a preallocated array
// (skipping the comments and copying the "*" cells, so that both do the same
// work). The two run turn about (paired.h), timed by the thread's CPU
// clock; goal: at most 1.0x the plain loop's time. Before timing, the plain
// loop's words are checked against the table's.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/data_blocks.h"
#include "script/registers.h"
#include "simulation/freedb_commands.h"
#include "paired_report.h"
#include "support/operands.h"

namespace {

constexpr int kRows = 50000;
constexpr int kColumns = 10;  // five integers, then five floats
const char kFormat[] = "%d%d%d%d%d%f%f%f%f%f";

std::string TableText() {
  std::string t;
  char line[256];
  for (int r = 0; r < kRows; ++r) {
    if (r % 100 == 0) t += "// rows " + std::to_string(r) + " and on\n";
    const bool repeat = r % 7 == 3;
    std::snprintf(line, sizeof line, "%d, %d, %s, 0x%X, %d, %d.%d, %s, %de-2, -%d.5, 1.%03d\n", r, r * 3 - 7,
                  repeat ? "*" : std::to_string(r % 1000).c_str(), r & 0xFFF, -r, r % 97, r % 10,
                  repeat ? "*" : "2.5", r % 500, r % 30, r % 1000);
    t += line;
  }
  return t;
}

// The plain loop: the file read whole, cells split at commas and line
// ends, integers by strtol and floats by strtof.
int PlainLoad(const char* path, std::vector<char>* buffer, std::vector<uint32_t>* words) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  const size_t n = std::fread(buffer->data(), 1, buffer->size() - 1, f);
  std::fclose(f);
  (*buffer)[n] = 0;
  char* p = buffer->data();
  char* end = p + n;
  uint32_t* row = words->data();
  int rows = 0;
  while (p < end) {
    if (p[0] == '/' && p[1] == '/') {
      while (p < end && *p != '\n') ++p;
      ++p;
      continue;
    }
    for (int c = 0; c < kColumns; ++c) {
      while (*p == ' ') ++p;
      if (*p == '*') {
        row[c] = row[c - kColumns];
        ++p;
      } else if (c < 5) {
        row[c] = static_cast<uint32_t>(std::strtol(p, &p, 0));
      } else {
        const float v = std::strtof(p, &p);
        std::memcpy(&row[c], &v, 4);
      }
      while (*p == ' ') ++p;
      if (*p == ',') ++p;
    }
    while (p < end && *p != '\n') ++p;
    ++p;
    row += kColumns;
    ++rows;
  }
  return rows;
}

void LoadTable() {
  Operands o;
  o.Ints({10, 0, 1}).Str("table").Int(0).Str(kFormat).Ints({1, 0});
  o.Run(RunFreeDBCtrl);
}

void BM_TableAgainstAPlainLoop(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "freedb-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path start = std::filesystem::current_path();
  std::filesystem::create_directories(std::filesystem::path(folder) / "Dat");
  const std::string text = TableText();
  std::ofstream(std::filesystem::path(folder) / "Dat" / "table.txt", std::ios::binary) << text;
  std::filesystem::current_path(folder);
  std::vector<char> buffer(text.size() + 1);
  std::vector<uint32_t> words(static_cast<size_t>(kRows) * kColumns);
  const std::string path = "Dat/table.txt";

  LoadTable();
  const DataBlockView v = ViewDataBlock(0);
  const bool same = RegisterFile[10] == kRows && PlainLoad(path.c_str(), &buffer, &words) == kRows &&
                    v.size == 16 + words.size() * 4 && std::memcmp(v.bytes + 16, words.data(), words.size() * 4) == 0;
  if (!same) {
    std::filesystem::current_path(start);
    std::filesystem::remove_all(folder);
    state.SkipWithError("the table and the plain loop's words differ");
    return;
  }
  paired::Options options;
  options.pairs = 15;
  options.clock = paired::ThreadCpuSeconds;
  paired::Run(
      state, {"FreeDBCtrl 1, 50000 rows / a plain loop", "table", "plain", 1.0},
      [] {
        LoadTable();
        benchmark::DoNotOptimize(RegisterFile[10]);
      },
      [&] { benchmark::DoNotOptimize(PlainLoad(path.c_str(), &buffer, &words)); }, options);
  ReleaseDataBlock(0);
  std::filesystem::current_path(start);
  std::filesystem::remove_all(folder);
}
PAIRED_BENCHMARK(BM_TableAgainstAPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
