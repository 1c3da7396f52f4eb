// Parses the input as a RIFF WAVE image. A parsed image must name PCM bytes
// inside the input; when its format is playable the bytes must go into a
// buffer of the mixer and play without reading past it.
// fuzz-sources: src/base src/resources src/platform src/sound/channels.cpp src/sound/sound_state.cpp src/sound/sound_sync.cpp
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/audio.h"
#include "sound/channels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool opened = [] {
    PlatformAudioUseHeadless(true);
    return PlatformAudioOpen();
  }();
  if (!opened) abort();
  // The bytes in a block of their own size, so reads past them trap.
  std::vector<uint8_t> image(data, data + size);
  WaveImageInfo info{};
  if (!ParseWaveImage(image.data(), image.size(), &info)) return 0;
  if (info.pcmOffset > image.size() || info.pcmBytes > image.size() - info.pcmOffset) abort();
  if (info.format.cbSize > 22) abort();
  if (!PcmFormatPlayable(info.format) || info.pcmBytes < info.format.blockAlign) return 0;
  AudioBufferFormat f{info.format.channels, info.format.bitsPerSample, info.format.samplesPerSec,
                      info.format.blockAlign, info.format.channelMask};
  int32_t id = PlatformAudioCreateBuffer(f, info.pcmBytes);
  if (id == 0) abort();
  if (PlatformAudioWrite(id, 0, image.data() + info.pcmOffset, info.pcmBytes) != info.pcmBytes) abort();
  PlatformAudioSetLoop(id, 1, static_cast<int32_t>(info.pcmBytes / info.format.blockAlign), nullptr, nullptr);
  PlatformAudioPlay(id, true);
  PlatformAudioRender(nullptr, 3000);
  PlatformAudioReleaseBuffer(id);
  return 0;
}
