/*
 * Binds the voice table names to fields of the sound state record and puts one range check before
 * the channel calls. The names are references, so a write through them changes the record itself.
 * A track number becomes a channel in VoiceTrackTable, and that channel goes to the play, stop and
 * status calls.
 */
#include "sound/voice_chr.h"

#include "base/checked.h"
#include "sound/channels.h"
#include "sound/sound_commands.h"
#include "sound/sound_state.h"

VoiceChrRecordData (&VoiceChrRecord)[kVoiceChrCount] = Sound.VoiceChrRecord;
int32_t (&VoiceTrackTable)[kVoiceTrackCount] = Sound.VoiceTrackTable;
int32_t (&VoiceTrackObjects)[kVoiceTrackCount] = Sound.VoiceTrackObjects;
int32_t& VoiceWaitOptions = Sound.VoiceWaitOptions;

const VoiceChrRecordData* FindVoiceChr(int64_t chr) { return CheckedAt(VoiceChrRecord, chr, "VoiceChrRecord"); }

namespace {
bool HasChannel(int32_t channel) { return channel >= 0 && channel < kSoundChannelCount; }
}  // namespace

int32_t VoiceTrackChannel(int64_t track) {
  const int32_t* channel = CheckedAt(VoiceTrackTable, track, "VoiceTrackTable");
  return channel && HasChannel(*channel) ? *channel : kNoVoiceChannel;
}

int PlayVoiceOnChannel(int32_t channel, const char* name, int32_t volume) {
  if (!HasChannel(channel)) return 0;
  return PlaySoundFile(name, channel, -1, -1, volume, volume);
}

void StopVoiceChannel(int32_t channel) {
  if (HasChannel(channel)) StopSoundChannel(channel);
}

int VoiceChannelPlaying(int32_t channel) {
  if (!HasChannel(channel)) return 0;
  uint32_t status = 0;
  // A status call that does not return 1 counts as silent, whatever the status word holds.
  return DSLgetStatus(channel, &status) == 1 && (status & kChannelPlaying) ? 1 : 0;
}
