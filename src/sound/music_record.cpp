#include "sound/music_record.h"

#include <cstring>

#include "resources/data_file.h"

int32_t SoundFormatLevel[kSoundClassCount] = {kSoundFormatLevelDefault, kSoundFormatLevelDefault,
                                              kSoundFormatLevelDefault};
MusicTrackRecord MusicRecord = {};
MusicStateRecord MusicState = {};

// StreamFileExists is the stream library's (sound/stream_sink.cpp).

void ResetMusicRecord() {
  for (int32_t& level : SoundFormatLevel) level = kSoundFormatLevelDefault;
  MusicRecord = {};
  MusicState = {};
}
