// What the rest of the engine uses of the sound subsystem: the device's
// set-up and release, the stream library's, the system sounds and voices,
// and the headless device's pull.
#pragma once
#include <cstdint>

#include "sound/sound_state.h"

// Sound.SoundLayerReady: every sound operation does nothing while it is 0.
int DSLcreate(uint32_t formatCode);
void DSLrelease();
int InitStreamLibrary();
int ShutdownStreamLibrary();
int RefreshStreamLibrary();
int LoadSoundFile(const char* name, int32_t channel);
// The variant played, 0 when nothing played.
int PlaySystemVoice(int32_t channel, int32_t group, int32_t pick);
int IsSystemVoiceBusy(int32_t channel);

// Ends every stream and the device, and puts the subsystem's state back to
// that of a fresh process.
void ResetSound();

// With the headless device: the output of `ms` more milliseconds of the
// engine's time (a logic step is 16, a turn of the farewell wait 8). The
// real device runs by itself: it is only closed when it has long been
// silent, or opened again (PlatformAudioTend).
void AdvanceSoundOutput(uint32_t ms);
// How long a pull waits for the sound threads, at most, in real time.
inline constexpr uint32_t kSoundPullWaitMs = 2000;
