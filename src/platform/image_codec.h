// PNG decoding and encoding for the picture loaders, the cursor reader, the
// screen shots and the tools, on libpng. Pixels are 32-bit words with the
// bytes blue, green, red, alpha in memory order, rows top-down at a pitch.
//
// Decoding is bounded: a picture wider or taller than kPngMaxSide is refused
// by the header query and by the decoder (libpng's own user limits too).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint32_t kPngMaxSide = 16384;

// True when the data starts with the 8-byte PNG signature.
bool PlatformIsPng(const uint8_t* data, size_t size);

// Reads the header of a PNG held in memory. 1 with width and height for a
// PNG whose header reads and whose sides are 1 to kPngMaxSide, else 0.
int PlatformPngReadHeader(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);

// Decodes the whole picture into `pixels` (height rows of width pixels at
// `pitch` bytes), which must be the header's size: palette to colour, tRNS
// to alpha, low-depth gray to 8 bits, gray to colour, 16 to 8 bits, blue
// first, and alpha 255 where the picture has none. 1, or 0 on any error of
// the data (rows decoded before the error stay as written).
int PlatformPngDecodeBgra(const uint8_t* data, size_t size, uint8_t* pixels, int32_t pitch, uint32_t width,
                          uint32_t height);

// Encodes width x height pixels as a non-interlaced 8-bit PNG: colour only
// (the alpha bytes dropped), or colour with alpha. False when libpng fails.
bool PlatformPngEncode(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, bool withAlpha,
                       std::vector<uint8_t>* out);
