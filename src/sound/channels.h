// The channel layer: 32 SoundChannels over the platform mixer, each holding
// at most one buffer, filled from a RIFF WAVE file or made empty and written
// block by block; the track pass that keeps each playing channel's played
// position; one loop thread per channel played with a loop section.
//
// Channel arguments are 0..31; another number does nothing, fails and logs.
// Locks: a channel's lock is taken before the mixer's; no thread holds one
// while it waits for another thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "sound/sound_state.h"

// 1 once the device is open. formatCode is the primary format (every caller
// gives kPrimaryFormat44kStereo16; the mixer's output is that format).
int DSLcreate(uint32_t formatCode);
void DSLrelease();
int DSLmatchTag(const void* bytes, const char* tag, size_t n);
int DSLparseWave(int32_t channel);
int DSLloadTable(int32_t channel, const char* fileName);
// An empty buffer of the channel's pcmBytes in its format (both set first).
int DSLcreateBuffer(int32_t channel);
uint32_t DSLwriteBlock(int32_t channel, uint32_t byteOffset, const void* source, uint32_t length);
// Bit 0 of playFlags: looping.
int DSLplay(int32_t channel, uint32_t playFlags);
int DSLstop(int32_t channel);
int DSLgetStatus(int32_t channel, uint32_t* statusOut);
int DSLsetVolume(int32_t channel, int32_t volume);
int DSLsetPan(int32_t channel, int32_t pan);
int32_t DSLgetPosition(int32_t channel);
int DSLstopAllLoops();
int DSLreleaseAll();

// One pass of the track thread over the 32 channels (the headless device
// runs it per 8 ms of output); true when a channel was playing. The thread
// waits for the next play while none is.
bool DSLtrackPass();
// Whether the track thread waits for a play (nothing to keep).
bool SoundTrackThreadParked();

// For the stream sink: the channel's lock (for its counters, format and
// loop fields), its played counter, and a stop-and-rewind of its buffer
// that leaves the channel's playing bit alone.
std::mutex& SoundChannelLock(int32_t channel);
int32_t DSLgetPlayedFrames(int32_t channel);
void DSLhaltBuffer(int32_t channel);
// The mixer's id of the channel's buffer, 0 for none (under the lock).
int32_t DSLbufferId(int32_t channel);

// The channel number checked: false (and one DebugLog line naming the
// caller) outside 0..31.
bool SoundChannelInRange(int64_t channel, const char* caller);

// A RIFF WAVE image: the "fmt " and the first "data" chunk after it.
struct WaveImageInfo {
  uint64_t pcmOffset;
  uint32_t pcmBytes;
  PcmFormat format;
};
// 1 when the image has "RIFF", "WAVE", a "fmt " of at least 16 bytes inside
// the file and a "data" chunk after it (cut to the bytes the file has);
// chunks follow at 8 + size with no pad byte. The format is not judged here.
int ParseWaveImage(const uint8_t* data, uint64_t size, WaveImageInfo* out);
// 1 when the format is PCM of 8 or 16 bits, 1 to 8 channels, a rate the
// mixer takes and a matching block align (the plain or the extensible form).
int PcmFormatPlayable(const PcmFormat& format);

// Test seam: called by every loop thread when it wakes, before it takes the
// channel's lock (null: nothing).
void SetLoopThreadHookForTest(void (*hook)());

// Resets the loop-thread and file runtime of every channel (the layer must
// be released). Used by the state reset.
void ResetChannelRuntime();
