// Voices: the voice tracks and their wait options, the per-character voice
// records and the system voices with their weighted random choice.
#pragma once
#include <cstdint>

#include "script/code_word.h"
#include "sound/voice_chr.h"

// 1 while a voice of the track (0..3, or -1 for any) plays and the wait
// option of the current page (read before or not) is set.
int IsVoiceBusy(int32_t track);
int ClearSysVoiceTable();
void SetSysVoice(int32_t group, int32_t variant, int32_t weight, int32_t flags, const char* name);
// pick: a variant 1..15, -1 a weighted random usable one, -2 the group's
// last pick, -3 the last pick of all. The variant played, 0 when none.
int PlaySystemVoice(int32_t channel, int32_t group, int32_t pick);
// 1 while the system-voice channel plays.
int IsSystemVoiceBusy(int32_t ignored);

inline constexpr int32_t kSysVoiceRandom = -1;
inline constexpr int32_t kSysVoiceGroupLast = -2;
inline constexpr int32_t kSysVoiceAllLast = -3;
inline constexpr int32_t kSysVoicePickable = 0x1;  // flags bit: may be picked at random

// Run handlers.
void RunVoiceInit(OperandCursor* cursor);
void RunVoiceChrSet(OperandCursor* cursor);
void RunVoiceChrGet(OperandCursor* cursor);
void RunSysVoice(OperandCursor* cursor);
void RunSEKWaitSet(OperandCursor* cursor);
