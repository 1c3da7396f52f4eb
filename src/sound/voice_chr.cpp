#include "sound/voice_chr.h"

#include "base/checked.h"

VoiceChrRecordData VoiceChrRecord[kVoiceChrCount];

const VoiceChrRecordData* FindVoiceChr(int64_t chr) { return CheckedAt(VoiceChrRecord, chr, "VoiceChrRecord"); }
