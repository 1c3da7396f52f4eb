// The music record of the page layer: the music a state image names (by its
// catalogue key), set or cleared by scripts without playing anything.
#pragma once
#include <cstdint>

// Finds the music file as the music layer would (a bare name in "Sound"
// first, the formats the BGM level allows), writes the MusicRecord and the
// MusicState (all zero when the file is not in the catalogue). Returns the
// format recorded, 0 when nothing could be.
int RecordMusicState(const char* name, int32_t channel, int32_t loopStart, int32_t loopEnd, int32_t volL,
                     int32_t volR);
// Zeroes the MusicState (the MusicRecord keeps its file); returns the
// format of the recorded file by its extension.
int ClearMusicState();
