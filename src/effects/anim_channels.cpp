#include "effects/anim_channels.h"

#include "base/checked.h"
#include "base/reset.h"

namespace {
// The animation machine's tables: plain data, zero at program start.
struct AnimChannelState {
  AutoDBChannelRecord AutoDBChannel[kAutoDBChannelCount] = {};
  AutoDBStepRecord AutoDBStep[kAutoDBStepCount] = {};
};
AnimChannelState Anim;
}  // namespace

AutoDBChannelRecord (&AutoDBChannel)[kAutoDBChannelCount] = Anim.AutoDBChannel;
AutoDBStepRecord (&AutoDBStep)[kAutoDBStepCount] = Anim.AutoDBStep;

uint32_t AutoDBStepFlags(int64_t id) {
  const AutoDBStepRecord* step = CheckedAt(Anim.AutoDBStep, id, "AutoDBStep");
  return step ? step->flags : 0;
}

void ResetAnimChannels() { ResetRecord(Anim); }
