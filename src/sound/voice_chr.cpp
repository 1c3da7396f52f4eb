#include "sound/voice_chr.h"

#include "base/checked.h"
#include "sound/sound_state.h"

VoiceChrRecordData (&VoiceChrRecord)[kVoiceChrCount] = Sound.VoiceChrRecord;
int32_t (&VoiceTrackTable)[kVoiceTrackCount] = Sound.VoiceTrackTable;
int32_t (&VoiceTrackObjects)[kVoiceTrackCount] = Sound.VoiceTrackObjects;
int32_t& VoiceWaitOptions = Sound.VoiceWaitOptions;

const VoiceChrRecordData* FindVoiceChr(int64_t chr) { return CheckedAt(VoiceChrRecord, chr, "VoiceChrRecord"); }
