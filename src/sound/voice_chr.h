// The per-character voice records, as the message layer reads them (names,
// face word and colour values of each character), and the voice tables that
// it and the backlog read: the channels of the four voice tracks, the Chrs
// whose scripts a new voice stops, and the wait options; and the voice calls
// of the message escapes and the backlog (play, stop, and whether a track's
// channel still plays). The storage is the sound subsystem's state record.
#pragma once
#include <cstdint>

inline constexpr int kVoiceTrackCount = 4;
inline constexpr int kVoiceChrCount = 128;
inline constexpr int kVoiceNameCount = 8;
inline constexpr int kVoiceNameSize = 32;  // at most 31 bytes and the NUL
// A track whose channel is this (or any number outside 0..31) has none.
inline constexpr int32_t kNoVoiceChannel = -1;

struct VoiceChrRecordData {
  int32_t voiceFlag;  // the global flag that enables this character's voice
  int32_t face;       // bit 7: a name plate with the face; bits 0-3: its name selector
  int32_t style[4];   // text, shadow, replayed text, replayed shadow colour; negative = default
  char names[kVoiceNameCount][kVoiceNameSize];
};
static_assert(sizeof(VoiceChrRecordData) == 280);

extern VoiceChrRecordData (&VoiceChrRecord)[kVoiceChrCount];
extern int32_t (&VoiceTrackTable)[kVoiceTrackCount];
extern int32_t (&VoiceTrackObjects)[kVoiceTrackCount];
// Bit 0: auto mode waits for the voice on pages not read before; bit 1: on
// pages read before.
extern int32_t& VoiceWaitOptions;
inline constexpr int32_t kVoiceWaitUnread = 0x1;
inline constexpr int32_t kVoiceWaitRead = 0x2;

// Checked look-up by character number: null outside 0-127 (logged).
const VoiceChrRecordData* FindVoiceChr(int64_t chr);

// The channel of voice track `track` (0 to 3); kNoVoiceChannel for another
// track (logged) or a channel outside 0 to 31.
int32_t VoiceTrackChannel(int64_t track);
// A voice file (a sound name as the sound commands take it) played on the
// channel at `volume` on both sides, once; nothing for a channel outside 0
// to 31. The format code played, 0 when nothing played.
int PlayVoiceOnChannel(int32_t channel, const char* name, int32_t volume);
// Stops whatever the channel plays; nothing for a channel outside 0 to 31.
void StopVoiceChannel(int32_t channel);
// 1 while the channel plays, else 0 (also for a channel outside 0 to 31).
int VoiceChannelPlaying(int32_t channel);
