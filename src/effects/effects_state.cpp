/*
 * Defines the effects layer's shared state record and its reset.
 */
#include "effects/effects_state.h"

#include "base/reset.h"
#include "effects/chips.h"

EffectsStateRecord Effects;

void ResetEffects() {
  // Released first, while the record still holds the slots.
  ReleaseDataBlocks();
  ResetRecord(Effects);
  ResetChips();
}
