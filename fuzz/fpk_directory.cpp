// Mounts the input as an archive (with its nested archives) and reads every
// entry the way the engine would: lookups, descrambling and FBX unpacking.
// fuzz-sources: src/base src/resources src/platform
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "resources/archive.h"
#include "resources/data_file.h"

namespace {

std::string g_scratch;

void RemoveScratchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_scratch, ec);
}

bool EnterScratchFolder() {
  g_scratch = (std::filesystem::temp_directory_path() / "fuzz-fpk-XXXXXX").string();
  if (!mkdtemp(g_scratch.data()) || chdir(g_scratch.c_str()) != 0) abort();
  atexit(RemoveScratchFolder);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = EnterScratchFolder();
  (void)ready;
  FILE* f = fopen("fuzz.fpk", "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);

  int rows = MountArchive("fuzz.fpk", 0);
  if (rows < 0 || rows > kMountRows) abort();
  int reads = 0;
  for (int r = 0; r < rows; ++r) {
    const ArchiveMount& m = MountTable[r];
    for (size_t i = 0; i < m.entries.size() && reads < 64; ++i, ++reads) {
      std::string key = m.prefix + m.entries[i].name;
      uint32_t index = 0;
      // A sorted directory finds its entries; an unsorted one may miss them.
      if (!FindArchiveEntry(key.c_str(), &index, r)) continue;
      uint32_t got = 0;
      void* buf = LoadDataFile(key.c_str(), 1, 0, &got, 0, 0);
      FreeDataFile(buf);
      buf = LoadDataFile(key.c_str(), 1, 0, &got, 3, 5);
      FreeDataFile(buf);
    }
  }
  UnmountAllArchives();
  return 0;
}
