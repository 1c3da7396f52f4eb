// global_save_writer FOLDER
// Rewrites the global save file of the game in FOLDER for ever: each
// generation puts its number in global value 0 and a pattern made from it
// into every word of the read flags, then writes the file once and reports
// the generation (4 bytes, native order) on standard output. The crash test
// kills it at random moments.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/process.h"
#include "progress/global_save.h"
#include "progress/progress_state.h"
#include "resources/save_files.h"

uint32_t PatternWord(uint32_t generation, uint32_t i) { return generation * 2654435761u + i * 40503u + 1u; }

int main(int argc, char** argv) {
  if (argc != 2 || !PlatformSetCurrentFolder(argv[1])) return 2;
  ChooseSaveRoot(argv[1]);
  ResetProgressState();
  ReadGlobalSave();
  Progress.GlobalWriteEnabled = 1;
  for (uint32_t generation = static_cast<uint32_t>(GetGlobalValue(0)) + 1;; ++generation) {
    for (uint32_t i = 0; i < kReadFlagCount / 32; ++i)
      Progress.GlobalSaveData.ReadFlags[i] = PatternWord(generation, i);
    Progress.GlobalSaveData.GlobalValues[0] = static_cast<int32_t>(generation);
    if (!WriteGlobalSave()) return 1;
    if (write(1, &generation, sizeof generation) != sizeof generation) return 3;
  }
}
