#include "effects/effects_state.h"

#include "base/reset.h"

EffectsStateRecord Effects;

void ResetEffects() {
  ReleaseDataBlocks();
  ResetRecord(Effects);
}
