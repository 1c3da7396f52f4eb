#include "progress/replay_words.h"

#include "progress/skip.h"
#include "script/operands.h"

ChrRecord* ReplayContext = nullptr;
int32_t ReplayMarker = -1;
int32_t ReplaySlot = 0;

void ResetReplayWords() {
  ReplayContext = nullptr;
  ReplayMarker = -1;
  ReplaySlot = 0;
}

namespace {
// Every run handler's replay guard reads the page layer's two words.
[[maybe_unused]] const bool g_guardWired = [] {
  SetReplayGuardSource(&SkipFlags, &ReplayContext);
  return true;
}();
}  // namespace
