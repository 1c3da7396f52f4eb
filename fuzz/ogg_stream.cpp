// Opens the input as an Ogg Vorbis file through the stream's memory
// callbacks and decodes it whole into a channel. Whatever the pages and
// headers claim, nothing is read or written outside the file and the
// buffer, and the decode ends.
// fuzz-sources: src/base src/resources src/platform src/sound/channels.cpp src/sound/sound_state.cpp src/sound/sound_sync.cpp src/sound/ogg_stream.cpp fuzz/support/app_caption_stub.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#include "resources/data_file.h"
#include "sound/channels.h"
#include "sound/ogg_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    PlatformAudioUseHeadless(true);
    if (!DSLcreate(kPrimaryFormat44kStereo16)) return false;
    SoundLayerReady = 1;
    // A claimed length beyond this is refused; it keeps a run fast.
    Sound.StaticDecodeLimit = 4u << 20;
    return true;
  }();
  if (!ready || size > 0xFFFFFFFFu) abort();
  void* image = ResizeHeapBlock(kHeapZeroMemory, nullptr, 0, size);
  if (!image) return 0;
  std::memcpy(image, data, size);
  OggStream stream;
  if (!stream.OpenImage(image, static_cast<uint32_t>(size))) return 0;
  stream.SetLoopStart(size % 7 == 0 ? -1 : 100);
  stream.SetLoopEnd(-1);
  if (stream.DecodeToChannel(static_cast<int32_t>(size % kSoundChannelCount)) &&
      Sound.Channels[size % kSoundChannelCount].pcmBytes > Sound.StaticDecodeLimit)
    abort();
  return 0;
}
