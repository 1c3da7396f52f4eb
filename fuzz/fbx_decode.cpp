// Decodes the input as an FBX image into a buffer of exactly its unpacked size.
// fuzz-sources: src/resources/fbx.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "resources/fbx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The packed bytes in a block of their own size, so reads past them trap.
  std::vector<uint8_t> image(data, data + size);
  uint64_t unpacked = GetFbxUnpackedSize(image.data(), image.size());
  if (!IsFbxImage(image.data(), image.size())) {
    if (DecodeFbx(nullptr, image.data(), image.size()) != 0) abort();
    return 0;
  }
  // The data-file layer refuses sizes beyond what the stream can hold.
  if (unpacked > (size - kFbxHeaderSize) * kFbxMaxRatio || unpacked > (64u << 20)) return 0;
  std::vector<uint8_t> out(unpacked);
  DecodeFbx(out.data(), image.data(), image.size());
  return 0;
}
