// slot_save_writer FOLDER
// Rewrites slot 3 of the game in FOLDER for ever: each generation fills the
// state image with a pattern made from its number (word 0 the number
// itself), saves it with ISave once and reports the generation (4 bytes,
// native order) on standard output. The crash test kills it at random
// moments.
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "base/little_endian.h"
#include "platform/process.h"
#include "progress/progress_commands.h"
#include "progress/slot_save_commands.h"
#include "progress/progress_state.h"
#include "progress/slot_saves.h"
#include "resources/data_file.h"
#include "resources/save_files.h"
#include "script/code_word.h"
#include "script/vm.h"

uint32_t PatternWord(uint32_t generation, uint32_t i) { return generation * 2654435761u + i * 40503u + 1u; }

int main(int argc, char** argv) {
  if (argc != 2 || !PlatformSetCurrentFolder(argv[1])) return 2;
  ChooseSaveRoot(argv[1]);
  ResetProgressState();
  std::vector<uint8_t> file(kSlotFileSize);
  uint32_t generation = ReadSlotSaveFile(3, file.data()) ? GetLe32(file.data() + kSlotImageOffset) : 0;
  for (++generation;; ++generation) {
    PutLe32(StateImage, generation);
    for (uint32_t i = 1; i < kStateImageWords; ++i) PutLe32(StateImage + 4 * i, PatternWord(generation, i));
    StateImageTaken = 1;
    // ISave with its one operand, as the VM calls it.
    ParameterStack.words[0] = CodeWord{0, 0, ParamInt, 3};
    ParameterStack.count = 0;
    OperandCursor cursor{0, 1, 0, 0};
    FileError = 0;
    RunISave(&cursor);
    if (FileError != 0) return 1;
    if (write(1, &generation, sizeof generation) != sizeof generation) return 3;
  }
}
