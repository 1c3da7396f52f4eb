// The SDL audio device: 44100 Hz, 16-bit, stereo; SDL converts when the
// hardware wants another format, so the mixer's output never changes.
#include <SDL.h>

#include "platform/audio.h"
#include "platform/audio_device.h"

namespace {
SDL_AudioDeviceID g_device = 0;
bool g_subsystem = false;

void Callback(void*, Uint8* stream, int length) {
  MixerRenderForDevice(reinterpret_cast<int16_t*>(stream),
                       static_cast<uint32_t>(length) / (kAudioOutputChannels * sizeof(int16_t)));
}

bool OpenDevice() {
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kAudioOutputRate);
  want.format = AUDIO_S16SYS;
  want.channels = kAudioOutputChannels;
  want.samples = 1024;
  want.callback = Callback;
  SDL_AudioSpec have{};
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_device == 0) return false;
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void CloseDevice() {
  if (g_device == 0) return;
  // Returns once the callback has left, so nothing mixes afterwards.
  SDL_CloseAudioDevice(g_device);
  g_device = 0;
}
}  // namespace

bool SdlAudioDeviceOpen() {
  if (g_device != 0) return true;
  if (!g_subsystem) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    g_subsystem = true;
  }
  if (OpenDevice()) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_subsystem = false;
  return false;
}

void SdlAudioDeviceClose() {
  CloseDevice();
  if (g_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_subsystem = false;
}

bool SdlAudioDeviceResume() {
  if (g_device != 0) return true;
  return g_subsystem && OpenDevice();
}

void SdlAudioDeviceSuspend() { CloseDevice(); }
