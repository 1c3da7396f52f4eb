// The FBX container: one file packed with a byte-oriented LZ scheme.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kFbxHeaderSize = 16;
// No op stream yields more than this many output bytes per input byte, so a
// header's unpacked size above it is a lie.
inline constexpr uint64_t kFbxMaxRatio = 700;

// True when the image is at least a header long and starts with "FBX" and
// version 1 (an unpacked size of 0 is valid).
bool IsFbxImage(const void* image, size_t imageSize);
// The unpacked size of a valid header, else 0.
uint32_t GetFbxUnpackedSize(const void* image, size_t imageSize);
// Decodes into output, which holds the unpacked size. 1, or 0 when the image
// is not FBX or its op stream is malformed (output then holds a partial result).
int DecodeFbx(void* output, const void* image, size_t imageSize);

// Packs data into an FBX image with the three-character tag (the packed
// file's extension). Used by the tools; the engine itself only reads FBX.
std::vector<uint8_t> EncodeFbx(const void* data, size_t size, const char* tag);
