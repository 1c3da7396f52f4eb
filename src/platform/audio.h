// Sound output: our own software mixer of any number of PCM buffers into
// 44100 Hz, 16-bit, stereo, heard through SDL's audio callback or pulled by
// hand from the headless device (tests, gkrun, benchmarks).
//
// A buffer holds 8-bit unsigned or 16-bit signed PCM of 1 to 8 channels at
// any rate from kAudioMinRate to kAudioMaxRate (resampled by linear
// interpolation). It plays once or looping from its play cursor, with an
// optional loop section that the mixer takes at the exact frame, a volume
// and a pan in hundredths of a decibel, and position notifications. Every
// function may be called from any thread.
#pragma once
#include <cstdint>

inline constexpr uint32_t kAudioOutputRate = 44100;
inline constexpr int kAudioOutputChannels = 2;
inline constexpr uint32_t kAudioMinRate = 100;
inline constexpr uint32_t kAudioMaxRate = 200000;
inline constexpr int kAudioMaxChannels = 8;
// Attenuations in hundredths of a decibel: 0 is full, this or less silent.
inline constexpr int32_t kAudioSilence = -10000;
inline constexpr int32_t kAudioPanLimit = 10000;

struct AudioBufferFormat {
  uint16_t channels;       // 1 to 8
  uint16_t bitsPerSample;  // 8 (unsigned) or 16 (signed, little-endian)
  uint32_t sampleRate;
  uint16_t blockAlign;     // bytes per frame: channels * bitsPerSample / 8
  // Speaker bits of the channels in their order (front left 0x1, front right
  // 0x2, centre 0x4, low frequency 0x8, back left 0x10, back right 0x20,
  // front left/right of centre 0x40/0x80, back centre 0x100, side left/right
  // 0x200/0x400); 0, or a mask whose bit count is not the channel count,
  // takes the default layout of the count.
  uint32_t channelMask;
};
bool PlatformAudioFormatSupported(const AudioBufferFormat& format);

// The device. The headless one is chosen by tests and headless runs; it has
// no thread: output advances only through PlatformAudioRender.
void PlatformAudioUseHeadless(bool headless);
bool PlatformAudioIsHeadless();
// Opens the chosen device (a second call keeps it); false when there is
// none. Closing releases every buffer.
bool PlatformAudioOpen();
void PlatformAudioClose();
bool PlatformAudioIsOpen();
// The real device is closed once it has mixed a while of silence (no
// buffer playing; its thread would otherwise wake for every period of
// output) and opened again by the next play, both by a thread of the
// layer's own so that no caller waits for the system. The main thread calls
// this once a logic step: it has an idle device closed, and one that could
// not be opened again tried once more while something plays.
void PlatformAudioTend();
// Whether the real device is open and mixing now.
bool PlatformAudioDeviceRunning();
// Test seam: the frames of silence after which the device is closed
// (0: five seconds of output, the default).
void PlatformAudioSetIdleGrace(uint32_t frames);

// Buffers have ids from 1; 0 is none. Creation fails for an unsupported
// format or fewer bytes than one frame; a new buffer is silent (zero
// samples), stopped at frame 0, at full volume and centred.
int32_t PlatformAudioCreateBuffer(const AudioBufferFormat& format, uint32_t bytes);
void PlatformAudioReleaseBuffer(int32_t id);
// Copies length bytes (at most the buffer's size) to the byte offset; what
// runs past the end continues at the start. Returns the bytes written, 0 for
// an offset outside the buffer.
uint32_t PlatformAudioWrite(int32_t id, uint32_t offset, const void* source, uint32_t length);
// Plays from the cursor; a buffer played once stops at its end with the
// cursor back at 0.
bool PlatformAudioPlay(int32_t id, bool looping);
bool PlatformAudioStop(int32_t id);
// The play cursor in frames (the next frame to be heard) and whether it plays.
bool PlatformAudioGetCursor(int32_t id, uint32_t* frame, bool* playing);
bool PlatformAudioSetCursor(int32_t id, uint32_t frame);
// Volume kAudioSilence..0; pan -10000 (left only) .. 10000 (right only). A
// side's gain is 10^(a / 2000) for its attenuation a: the left side gets
// volume - max(pan, 0), the right side volume + min(pan, 0).
bool PlatformAudioSetVolume(int32_t id, int32_t hundredthsDb);
bool PlatformAudioSetPan(int32_t id, int32_t pan);

// A buffer whose frames come from a callback as it plays (a movie's sound):
// pull(user, out, frames) fills `frames` stereo 44100 Hz 16-bit frames. It
// runs on the mixing thread with the mixer locked: it may take locks of its
// own (and, with the headless device, wait a bounded time for the thread
// that feeds it) but never calls this layer. Play, stop, volume and pan act
// as on any buffer; it has no cursor, loop section or notifications. The
// user pointer must stay valid until the buffer is released.
using AudioPullFn = void (*)(void* user, int16_t* out, uint32_t frames);
int32_t PlatformAudioCreatePulledBuffer(AudioPullFn pull, void* user);

// Called on the mixing thread with the mixer locked: it must only signal
// (set a flag, notify a condition variable) and never call this layer.
using AudioNotifyFn = void (*)(void* user, int32_t index);
inline constexpr int32_t kAudioLoopJump = -1;
// notify(user, i) runs each time the cursor moves past frames[i] (up to 16
// positions); count 0 removes them. The user pointer must stay valid until
// the positions are removed or the buffer released.
bool PlatformAudioSetNotifications(int32_t id, const uint32_t* frames, int count, AudioNotifyFn notify,
                                   void* user);
// A loop section [startFrame, endFrame): whenever the cursor reaches endFrame
// it goes on from startFrame at once (looping or not), and notify(user,
// kAudioLoopJump) runs. A negative start counts as 0, an end past the buffer
// as its end; endFrame <= 0 or a start at or after the end is no section.
bool PlatformAudioSetLoop(int32_t id, int32_t startFrame, int32_t endFrame, AudioNotifyFn notify, void* user);

// Mixes the next `frames` output frames of every playing buffer (interleaved
// left, right; out may be null) and hands them to the capture, if any. Only
// for the headless device, or with no device open (then silence).
void PlatformAudioRender(int16_t* out, uint32_t frames);
// Receives every frame PlatformAudioRender produces (null to stop).
using AudioCaptureFn = void (*)(void* user, const int16_t* frames, uint32_t count);
void PlatformAudioSetCapture(AudioCaptureFn capture, void* user);

// The gain of a side's attenuation (1 at 0, 0 at kAudioSilence and below),
// as the mixer applies it.
float PlatformAudioSideGain(int32_t hundredthsDb);
