// The sound layer: channels, streams, system sounds and voices.
#pragma once
#include <cstdint>

// Set while the sound device is up; every sound operation does nothing while clear.
extern int32_t SoundLayerReady;

// 1 when the device was opened with the primary format (0x800: 44100 Hz,
// stereo, 16 bits); 0 leaves the game silent.
int DSLcreate(uint32_t primaryFormatCode);
void DSLrelease();
void InitStreamLibrary();
void ShutdownStreamLibrary();
void RefreshStreamLibrary();
int LoadSoundFile(const char* name, int32_t channel);
// 1 when the voice started.
int PlaySystemVoice(int32_t channel, int32_t group, int32_t pick);
int IsSystemVoiceBusy(int32_t channel);
