// Scrambler of flagged archive entries and save files.
#pragma once
#include <cstdint>

// Each sets the mode of its word (0 the argument itself, 1 a hash of text,
// 2 from the clock) when given 0, 1 or 2, and returns the current mode.
int SetScrambleKeyMode(int mode);
int SetTrailerWordMode(int mode);
// The argument is a value in mode 0 and a pointer to text in mode 1.
void DeriveScrambleKey(uintptr_t argument);
void DeriveTrailerWord(uintptr_t argument);
uint32_t GetScrambleKey();
uint32_t GetTrailerWord();
// Both words and modes back to their values at program start.
void ResetScrambler();

// Size of the scrambled image of a payload of `length` bytes.
inline constexpr uint64_t ScrambledImageSize(uint32_t length) { return ((uint64_t(length) + 3) & ~uint64_t(3)) + 8; }

// Scrambles the payload of *sizeInOut bytes in place and appends the
// trailer; *sizeInOut becomes the image size. With grow set the heap block
// is first enlarged in place (it never moves); 0 when it cannot be, and
// nothing has changed. Without grow the caller's buffer must have room for
// ScrambledImageSize bytes.
int ScrambleBuffer(void* buffer, uint32_t* sizeInOut, int grow);

// Undoes the scrambling of an image of *sizeInOut bytes in place. 1 when the
// stored length fits the image (then *sizeInOut is the payload length), 0
// when rejected (the size is kept and the bytes are meaningless).
int DescrambleBuffer(void* buffer, uint32_t* sizeInOut);
