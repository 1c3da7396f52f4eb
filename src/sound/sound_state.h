// The sound subsystem's state: every table of the channel layer, the sound
// and music commands and the voices, in one record with one reset. The
// threads and device objects that work on it are owned by the modules that
// start them (channels, streams, sinks) and are ended by DSLrelease and
// ShutdownStreamLibrary, never by the reset.
#pragma once
#include <cstdint>

#include "sound/music_record.h"
#include "sound/voice_chr.h"

inline constexpr int kSoundChannelCount = 32;
inline constexpr int kSoundNameSize = 260;

// Named numbers of the channel layer.
inline constexpr uint32_t kChannelPlaying = 0x1000000;  // SoundChannel flags, DSLgetStatus output
inline constexpr uint32_t kPrimaryFormat44kStereo16 = 0x800;
inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
inline constexpr int32_t kStopBudgetMs = 160;  // how long a thread is given to answer a stop
inline constexpr int32_t kSoundThreadPeriodMs = 8;
// DebugLog category masks.
inline constexpr uint32_t kSoundLogChannel = 0x7000000;
inline constexpr uint32_t kSoundLogVoice = 0x4000000;
inline constexpr uint32_t kSoundLogSe = 0x1000000;
inline constexpr uint32_t kSoundLogBgm = 0x2000000;

// A buffer's PCM format as a RIFF "fmt " body gives it: the 18-byte head and
// room for the 22 bytes of the extensible form.
struct PcmFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t cbSize;
  uint16_t validBitsPerSample;
  uint32_t channelMask;
  uint8_t subFormat[16];
};
static_assert(sizeof(PcmFormat) == 40);

// The sub-format of plain PCM in the extensible form.
inline constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct SoundChannel {
  char name[kSoundNameSize];  // file loaded; empty for made buffers
  int32_t buffer;             // the mixer's buffer id; 0 = nothing loaded
  uint32_t pcmBytes;
  uint32_t flags;  // kChannelPlaying
  uint32_t pcmOffset;
  PcmFormat format;
  int32_t lengthFrames;   // modulus of the played counter; <= 0 none
  int32_t playedFrames;   // kept by the track pass
  int32_t jumpTarget;     // played-counter jump: target
  int32_t jumpThreshold;  // and threshold (< 0: none)
  int32_t lastCursor;     // play cursor at the track pass's last look
  int32_t loopStart;      // loop section in frames (negative start counts as 0)
  int32_t loopEnd;        // > 0: a section, served by a loop thread
  int32_t stopRequest;
  int32_t stopBudget;
};

struct PcmChannelRecord {
  char name[kSoundNameSize];
  int32_t format;
  SoundPlayParams params[kSoundFormatCount];
};

inline constexpr int kSysVoiceGroups = 256;
inline constexpr int kSysVoiceVariants = 16;
inline constexpr int kSystemVoiceChannel = 7;

struct SysVoiceEntry {
  int32_t group, variant, lastPick, weight, flags;
  char name[kSoundNameSize];
};

struct SoundState {
  // Channel layer.
  int32_t SoundLayerReady;
  int32_t TrackStopFlag;
  uint32_t PrimaryFormatCode;
  SoundChannel Channels[kSoundChannelCount];
  // Stream library.
  int32_t StreamPoolReady;
  int32_t StreamLibraryReady;
  // Whole-file decodes above this many bytes fail as a buffer that cannot be made.
  uint32_t StaticDecodeLimit;
  // Sound and music commands.
  int32_t SoundFormatLevel[kSoundClassCount];  // by kSoundClass*
  int32_t MasterVolume[6];      // left, right of voice, SE, BGM
  PcmChannelRecord PcmChannels[kSoundChannelCount];
  MusicTrackRecord MusicRecord;
  MusicStateRecord MusicState;
  // Voices.
  int32_t VoiceTrackTable[kVoiceTrackCount];
  int32_t VoiceWaitOptions;
  int32_t VoiceTrackObjects[kVoiceTrackCount];
  VoiceChrRecordData VoiceChrRecord[kVoiceChrCount];
  SysVoiceEntry SysVoiceTable[kSysVoiceGroups][kSysVoiceVariants];
  // Output of the headless device: milliseconds pulled and frames rendered.
  uint64_t OutputMs;
  uint64_t OutputFrames;
  uint64_t TrackPasses;
};

extern SoundState Sound;

// The tables under the names the rest of the engine knows them by.
// (SoundFormatLevel, MusicRecord and MusicState: sound/music_record.h.)
inline int32_t& SoundLayerReady = Sound.SoundLayerReady;
inline int32_t (&MasterVolume)[6] = Sound.MasterVolume;
// (The voice tables: sound/voice_chr.h.)

// Puts the record back to its start-up values (levels 4, masters 100, the
// rest zero). The devices must be released first.
void ResetSoundState();

inline constexpr uint32_t kDefaultStaticDecodeLimit = 128u << 20;
