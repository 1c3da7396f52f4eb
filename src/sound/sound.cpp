#include "sound/sound.h"

#include "sound/channels.h"
#include "sound/stream_sink.h"

void ResetSound() {
  ShutdownStreamLibrary();
  DSLrelease();
  ResetChannelRuntime();
  ResetSoundState();
}

int LoadSoundFile(const char*, int32_t) { return 0; }
int PlaySystemVoice(int32_t, int32_t, int32_t) { return 0; }
int IsSystemVoiceBusy(int32_t) { return 0; }
