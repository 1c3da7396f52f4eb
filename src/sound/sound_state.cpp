#include "sound/sound_state.h"

#include <cstring>

SoundState Sound;

int32_t (&SoundFormatLevel)[kSoundClassCount] = Sound.SoundFormatLevel;
MusicTrackRecord& MusicRecord = Sound.MusicRecord;
MusicStateRecord& MusicState = Sound.MusicState;

namespace {
void SetStartValues(SoundState& s) {
  s.StaticDecodeLimit = kDefaultStaticDecodeLimit;
  for (int32_t& level : s.SoundFormatLevel) level = kSoundFormatLevelDefault;
  for (int32_t& master : s.MasterVolume) master = 100;
}
// Start-up values before the first reset, as a fresh process has them.
[[maybe_unused]] const bool g_started = [] {
  SetStartValues(Sound);
  return true;
}();
}  // namespace

void ResetSoundState() {
  // Plain data only: cleared in place, the record is too large for a copy on the stack.
  std::memset(&Sound, 0, sizeof Sound);
  SetStartValues(Sound);
}
