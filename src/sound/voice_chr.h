// The per-character voice records, as the message layer reads them: names,
// face word and colour values of each character.
#pragma once
#include <cstdint>

inline constexpr int kVoiceChrCount = 128;
inline constexpr int kVoiceNameCount = 8;
inline constexpr int kVoiceNameSize = 32;

struct VoiceChrRecordData {
  int32_t voiceFlag;  // the global flag that enables this character's voice
  int32_t face;       // bit 7: a name plate with the face; bits 0-3: its name selector
  int32_t style[4];   // text, shadow, replayed text, replayed shadow colour; negative = default
  char names[kVoiceNameCount][kVoiceNameSize];
};
static_assert(sizeof(VoiceChrRecordData) == 280);

extern VoiceChrRecordData VoiceChrRecord[kVoiceChrCount];

// Checked look-up by character number: null outside 0-127 (logged).
const VoiceChrRecordData* FindVoiceChr(int64_t chr);
