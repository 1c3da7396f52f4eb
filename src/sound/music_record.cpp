#include "sound/music_record.h"

#include <cstring>

#include "resources/data_file.h"

int32_t SoundFormatLevel[kSoundClassCount] = {kSoundFormatLevelDefault, kSoundFormatLevelDefault,
                                              kSoundFormatLevelDefault};
MusicTrackRecord MusicRecord = {};
MusicStateRecord MusicState = {};

int StreamFileExists(const char* path) { return path && *path && ProbeDataFile(path, 1) ? 1 : 0; }

void ResetMusicRecord() {
  for (int32_t& level : SoundFormatLevel) level = kSoundFormatLevelDefault;
  MusicRecord = {};
  MusicState = {};
}
