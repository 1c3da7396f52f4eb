// Inside the audio layer: the SDL device and the mixer's entry for its callback.
#pragma once
#include <cstdint>

// The audio subsystem and its device (a second open keeps them).
bool SdlAudioDeviceOpen();
void SdlAudioDeviceClose();
// The device alone, closed while nothing plays (its thread wakes for every
// period of output, silence too) and opened again for the next play; the
// subsystem stays between the two.
bool SdlAudioDeviceResume();
void SdlAudioDeviceSuspend();
// Mixes the next frames for the SDL callback (the mixer locks itself).
void MixerRenderForDevice(int16_t* out, uint32_t frames);
