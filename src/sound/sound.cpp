/*
 * Ends the streams before the device, then clears channel and subsystem state.
 */
#include "sound/sound.h"

#include "sound/channels.h"
#include "sound/stream_sink.h"

void ResetSound() {
  ShutdownStreamLibrary();
  DSLrelease();
  ResetChannelRuntime();
  ResetSoundState();
}

