/*
 * Returns the music track's remembered state and format levels to defaults.
 */
#include "sound/music_record.h"

#include "sound/sound_state.h"

void ResetMusicRecord() {
  for (int32_t& level : SoundFormatLevel) level = kSoundFormatLevelDefault;
  MusicRecord = {};
  MusicState = {};
}
