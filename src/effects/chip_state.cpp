// The chip record of a state image. The chip table does not keep records
// yet: no chip exists to free, and a saved emitter has no table to go back
// into, so a restore takes the record's size and makes nothing.
#include <cstddef>
#include <cstdint>

#include "base/debug_log.h"
#include "base/little_endian.h"
#include "effects/saved_effects.h"

namespace {
constexpr size_t kOwnerWord = 1;
constexpr size_t kWarmUpWord = 6;
}  // namespace

int CheckChipState(const uint8_t* in, size_t size) { return in && size == kChipStateSize; }

void FreeChipsForRestore() {}

void RestoreChipState(const uint8_t* in, size_t size) {
  if (!CheckChipState(in, size) || GetLeInt(in + 4 * kOwnerWord) <= 0) return;
  const int32_t warmUp = GetLeInt(in + 4 * kWarmUpWord);
  DebugLog(0, kLogScript, "Restore: the saved emitter (warm-up %d passes, at most %d) has no chip table to go into\n",
           warmUp, kChipWarmUpMax);
}
