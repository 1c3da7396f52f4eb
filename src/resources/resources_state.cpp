/*
 * Keeps no state here; each reset is delegated to the module that owns it.
 */
#include "resources/resources_state.h"

#include "resources/archive.h"
#include "resources/save_files.h"
#include "resources/scrambler.h"

void ResetResources() {
  UnmountAllArchives();
  ResetScrambler();
  ResetSaveRoot();
}
