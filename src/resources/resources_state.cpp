#include "resources/resources_state.h"

#include "resources/archive.h"
#include "resources/scrambler.h"

void ResetResources() {
  UnmountAllArchives();
  ResetScrambler();
}
