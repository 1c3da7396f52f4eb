/*
 * Turns a payload into a scrambled image and back, in place, using a key word and a trailer word
 * held in one shared state. The mode setters choose how the next Derive call fills a word;
 * changing a mode alone leaves the word as it is. An image is the payload, zero padding to a
 * multiple of 4, the payload length and the trailer. Both directions walk from the last word to
 * the first, so descrambling needs the same key that scrambling used.
 */
#include "resources/scrambler.h"

#include <atomic>
#include <cstring>

#include "base/build_settings.h"
#include "base/reset.h"
#include "platform/clock.h"
#include "resources/data_file.h"

namespace {

using namespace build_settings;
// Shifting a 32-bit value by 32 or more is undefined in C++.
static_assert(kScrambleS > 0 && kScrambleS < 32, "the shift count must be 1 to 31");
static_assert(kScrambleD > 0, "the counter step must be positive");

// The scrambler's whole state. The key is read by the picture loader thread
// through the data-file layer.
struct ScramblerState {
  std::atomic<uint32_t> key{kScrambleStartKey};
  std::atomic<uint32_t> trailer{kTrailerWordInitial};
  std::atomic<int> keyMode{0};
  std::atomic<int> trailerMode{0};
};
ScramblerState Scrambler;

// A mode outside 0 to 2 changes nothing, so passing -1 simply asks for the current mode.
int SetMode(std::atomic<int>& word, int mode) {
  if (mode >= 0 && mode <= 2) word = mode;
  return word;
}

// Only the first 12 bytes count, so texts that differ later give the same word. Null or empty text
// gives kScrambleH0.
uint32_t HashText(const char* text) {
  uint32_t h = kScrambleH0;
  for (int i = 0; i < 12 && text && text[i] != '\0'; ++i) {
    // Sign-extends the byte whatever the platform's char is: 0x83 becomes 0xFFFFFF83. Double-byte
    // text would hash differently without it.
    uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i])));
    h = c - (c + kScrambleM) * h + kScrambleA;
  }
  return h;
}

// The arithmetic is unsigned and wraps modulo 2^32, so the subtraction may go below zero.
uint32_t ClockWord() {
  PlatformSystemTime t;
  PlatformGetSystemTimeUtc(&t);
  uint32_t ms = PlatformTicksMs();
  uint32_t v = uint32_t(t.second) * t.minute - (uint32_t(t.year) + uint32_t(t.month) * t.day + ms +
                                                 uint32_t(t.hour) * t.dayOfWeek);
  return v * kScrambleM + kScrambleA;
}

void Derive(std::atomic<uint32_t>& word, int mode, uintptr_t argument) {
  switch (mode) {
    // Where pointers have 64 bits, only the low 32 bits of the argument are kept.
    case 0: word = static_cast<uint32_t>(argument); break;
    case 1: word = HashText(reinterpret_cast<const char*>(argument)); break;
    case 2: word = ClockWord(); break;
    default: break;
  }
}

// Reads little-endian byte by byte, so neither the host's byte order nor the alignment of p
// matters.
uint32_t LoadWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void StoreWord(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace

int SetScrambleKeyMode(int mode) { return SetMode(Scrambler.keyMode, mode); }
int SetTrailerWordMode(int mode) { return SetMode(Scrambler.trailerMode, mode); }
void DeriveScrambleKey(uintptr_t argument) { Derive(Scrambler.key, Scrambler.keyMode, argument); }
void DeriveTrailerWord(uintptr_t argument) { Derive(Scrambler.trailer, Scrambler.trailerMode, argument); }
uint32_t GetScrambleKey() { return Scrambler.key; }
uint32_t GetTrailerWord() { return Scrambler.trailer; }

// No other thread reads the words while the engine is reset.
void ResetScrambler() { ResetRecord(Scrambler); }

int ScrambleBuffer(void* buffer, uint32_t* sizeInOut, int grow) {
  uint32_t length = *sizeInOut;
  uint64_t image = ScrambledImageSize(length);
  if (image > 0xFFFFFFFFu) return 0;
  // For a length of 5 the image is 16 bytes: padded is 8, the length word lies at 8 and the
  // trailer at 12.
  uint32_t padded = static_cast<uint32_t>(image - 8);
  if (grow && !ResizeHeapBlock(kHeapZeroMemory | kHeapReallocInPlaceOnly, buffer, length, image)) return 0;
  uint8_t* b = static_cast<uint8_t*>(buffer);
  memset(b + length, 0, padded - length);
  StoreWord(b + padded, length);
  StoreWord(b + padded + 4, Scrambler.trailer);
  // The key is read once, so a change on another thread cannot split one image between two keys.
  uint32_t s = Scrambler.key;
  uint32_t k = (padded + 4) + s;
  // off is unsigned, so the loop leaves at 0 before the subtraction would wrap.
  for (uint64_t off = padded + 4;; off -= 4) {
    uint32_t f = LoadWord(b + off);
    StoreWord(b + off, (s ^ f) + k);
    // The next s depends on the plain word f, so each stored word depends on the words after it.
    s = ((s + k) << kScrambleS) ^ ((s - f) >> kScrambleS);
    k -= kScrambleD;
    if (off == 0) break;
  }
  *sizeInOut = static_cast<uint32_t>(image);
  return 1;
}

int DescrambleBuffer(void* buffer, uint32_t* sizeInOut) {
  uint32_t n = *sizeInOut;
  if (n < 8) return 0;
  uint8_t* b = static_cast<uint8_t*>(buffer);
  uint32_t s = Scrambler.key;
  uint32_t k = (n - 4) + s;
  // Words from the last one down to offset 0; an image whose size is no
  // multiple of 4 is walked the same way and fails the length test below.
  for (int64_t off = int64_t(n) - 4; off >= 0; off -= 4) {
    uint32_t c = LoadWord(b + off);
    // Inverts (s ^ f) + k. f must be recovered before s is updated, because the update has to use
    // the same plain word as ScrambleBuffer did.
    uint32_t f = (c - k) ^ s;
    StoreWord(b + off, f);
    s = ((s + k) << kScrambleS) ^ ((s - f) >> kScrambleS);
    k -= kScrambleD;
  }
  // In an image of 16 bytes only the lengths 5 to 8 pass the test below.
  uint32_t length = LoadWord(b + n - 8);
  // In 64 bits, so that a length near 4 GB cannot wrap round to a small image.
  if (length > n - 8 || ScrambledImageSize(length) != n) return 0;
  *sizeInOut = length;
  return 1;
}
