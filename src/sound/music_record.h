// What the music layer remembers of the music track: the record of the file
// and its settings per format, the state that every state image begins
// with, the format levels of the sound classes, and whether a music stream
// file exists. The page layer reads and writes these through this header.
#pragma once
#include <cstddef>
#include <cstdint>

// Format codes, as every play function returns them and the records keep them.
enum SoundFormat : int32_t {
  kSoundFormatNone = 0,
  kSoundFormatDa = 1,
  kSoundFormatMid = 2,
  kSoundFormatWav = 3,  // a static buffer
  kSoundFormatOgg = 4,  // a stream
};
inline constexpr int kSoundFormatCount = 5;

// Sound classes, the index of SoundFormatLevel.
enum SoundClassIndex : int {
  kSoundClassVoice = 0,
  kSoundClassSe = 1,
  kSoundClassBgm = 2,
};
inline constexpr int kSoundClassCount = 3;
// The best format a class may use: 4 ogg, 3 WAV, 2 MID, 1 DA, 0 off.
inline constexpr int32_t kSoundFormatLevelDefault = 4;
// The storage is the sound subsystem's state record (sound/sound_state.h).
extern int32_t (&SoundFormatLevel)[kSoundClassCount];

// The channel, loop points and volumes a script gave (before the master).
struct SoundPlayParams {
  int32_t channel;
  int32_t loopStart;
  int32_t loopEnd;
  int32_t volL;
  int32_t volR;
};

inline constexpr size_t kMusicNameSize = 260;
struct MusicTrackRecord {
  char name[kMusicNameSize];  // the file name as resolved
  int32_t format;
  SoundPlayParams params[kSoundFormatCount];  // one per format code
};
extern MusicTrackRecord& MusicRecord;

// The music as the state image keeps it (28 bytes, copied raw at offset 0).
struct MusicStateRecord {
  int32_t key;     // stored catalogue key of the music file; 0 = no music
  int32_t format;  // 0 to 4
  int32_t channel;
  int32_t loopStart;
  int32_t loopEnd;
  int32_t volL;
  int32_t volR;
};
static_assert(sizeof(MusicStateRecord) == 28);
extern MusicStateRecord& MusicState;

// 1 when the file can be found as a data file (archives and loose files),
// asked of the stream library (0 while it is not set up).
int StreamFileExists(const char* path);

// Zero records, levels at their default.
void ResetMusicRecord();
