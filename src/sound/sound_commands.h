// The script-facing sound layer: sound classes, format levels and master
// volumes; the name search and play cascade for PCM channels and the music
// track; the per-channel and music records; the work of the Pcm and M
// commands, the master-volume commands and Config (their run handlers are in
// sound/sound_handlers.h).
//
// Channel numbers a script gives are checked: one outside 0..31 is no
// channel (nothing played or stopped, status silent, one DebugLog line).
#pragma once
#include <cstdint>

#include "sound/sound_state.h"

// kSoundClassSe when the file-name part of the name begins with "SE" (any
// case), else kSoundClassVoice.
int32_t SoundClassOfName(const char* name);

// The name search: the file taken for `name` (a bare name is tried in
// "Sound" first) with the formats `level` allows, into found (260 bytes).
// Returns its format code; 0 when none was found (with one DebugLog line
// under logMask for a non-empty name) or its extension is no sound format.
int32_t FindSoundFile(const char* name, int32_t level, uint32_t logMask, char* found);

// The format code played or loaded (0 when nothing).
int PlaySoundFile(const char* name, int32_t channel, int32_t loopStart, int32_t loopEnd, int32_t volL, int32_t volR);
int LoadSoundFile(const char* name, int32_t channel);
int PlayLoadedSound(const char* name, int32_t channel, int32_t loopStart, int32_t loopEnd, int32_t volL,
                    int32_t volR);
// The format that was stopped (4, 3 or 0).
int StopSoundChannel(int32_t channel);
int SetChannelVolume(int32_t channel, int32_t volL, int32_t volR, int32_t mode);

int LoadMusic(const char* name, int32_t channel);
int PlayLoadedMusic(const char* name, int32_t channel, int32_t loopStart, int32_t loopEnd, int32_t volL,
                    int32_t volR);
int PlayMusic(const char* name, int32_t channel, int32_t loopStart, int32_t loopEnd, int32_t volL, int32_t volR);
int StopMusic(int32_t channel);
int SetMusicVolume(int32_t channel, int32_t volL, int32_t volR, int32_t mode);
// The channel of the music record's current entry (0 when nothing was ever
// recorded).
int32_t MusicChannel();

int SetSeMasterVolume(int32_t left, int32_t right);
int SetVoiceMasterVolume(int32_t left, int32_t right);
int SetBgmMasterVolume(int32_t left, int32_t right);

// Config's work; the references are register cells (otherRef is not used).
void ConfigureSoundLevels(int32_t mode, int32_t* otherRef, int32_t* voiceRef, int32_t* seRef, int32_t* bgmRef);

// SetChannelVolume and SetMusicVolume modes.
inline constexpr int32_t kVolumeModeScale = 1;             // mode & 15: percentages of the stored volumes
inline constexpr uint32_t kVolumeModeStore = 0x80000000u;  // keep the result as the stored volumes

// Registers of the ambient sound that Config restarts and a restore replays.
inline constexpr int kAmbientNameRegister = 40;  // 40..44: the name, packed
inline constexpr int kAmbientNameBytes = 20;
inline constexpr int kAmbientChannelRegister = 45;  // then loop start, loop end, left, right
