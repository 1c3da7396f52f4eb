// Ogg Vorbis decoding (libvorbisfile) behind our own names, so that no
// library type reaches the rest of the engine. The caller supplies the byte
// source as four callbacks over its own data.
#pragma once
#include <cstddef>
#include <cstdint>

// Whence codes of the seek callback.
inline constexpr int kVorbisSeekSet = 0;
inline constexpr int kVorbisSeekCur = 1;
inline constexpr int kVorbisSeekEnd = 2;

// Results below 0 of the decoding calls.
inline constexpr long kVorbisHole = -3;      // a gap in the data; reading goes on after it
inline constexpr long kVorbisBadLink = -137;
// Ours: a later link of a chained file changes the channels or the rate.
inline constexpr long kVorbisFormatChanged = -1000;

struct PlatformVorbisCallbacks {
  // Bytes read (size * count at most), 0 at the end.
  size_t (*read)(void* destination, size_t size, size_t count, void* source);
  // 0, or -1 when the position cannot be taken.
  int (*seek)(void* source, int64_t offset, int whence);
  int (*close)(void* source);
  long (*tell)(void* source);
};

struct PlatformVorbisFile;

// Opens the stream; null with *result < 0 when it is no Ogg Vorbis stream.
PlatformVorbisFile* PlatformVorbisOpen(void* source, const PlatformVorbisCallbacks& callbacks, int* result);
// Releases the decoder (null is allowed).
void PlatformVorbisClear(PlatformVorbisFile* file);
int PlatformVorbisChannels(PlatformVorbisFile* file);
int32_t PlatformVorbisRate(PlatformVorbisFile* file);
// Up to `bytes` bytes of 16-bit signed little-endian interleaved samples:
// the count, 0 at the end, or a negative code.
long PlatformVorbisRead(PlatformVorbisFile* file, char* out, int bytes);
// Total length of the whole stream in samples per channel (< 0: unknown).
int64_t PlatformVorbisPcmTotal(PlatformVorbisFile* file);
int PlatformVorbisPcmSeek(PlatformVorbisFile* file, int64_t sample);
int PlatformVorbisPcmSeekPage(PlatformVorbisFile* file, int64_t sample);
int64_t PlatformVorbisPcmTell(PlatformVorbisFile* file);
