/*
 * Holds the replay words; reset restores their starting values.
 */
#include "progress/replay_words.h"

ChrRecord* ReplayContext = nullptr;
int32_t ReplayMarker = -1;
int32_t ReplaySlot = 0;

void ResetReplayWords() {
  ReplayContext = nullptr;
  ReplayMarker = -1;
  ReplaySlot = 0;
}
