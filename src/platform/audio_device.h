// Inside the audio layer: the SDL device and the mixer's entry for its callback.
#pragma once
#include <cstdint>

bool SdlAudioDeviceOpen();
void SdlAudioDeviceClose();
// Mixes the next frames for the SDL callback (the mixer locks itself).
void MixerRenderForDevice(int16_t* out, uint32_t frames);
