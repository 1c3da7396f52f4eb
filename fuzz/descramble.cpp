// Descrambles the input as an image, and checks that the input scrambled
// as a payload reads back whole.
// fuzz-sources: src/base src/resources src/platform
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "resources/scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> image(data, data + size);
  uint32_t n = static_cast<uint32_t>(size);
  if (DescrambleBuffer(image.data(), &n)) {
    // An accepted image's payload lies inside it.
    if (uint64_t(n) + 8 > size || ScrambledImageSize(n) != size) abort();
  } else if (n != size) {
    abort();
  }

  std::vector<uint8_t> buf(data, data + size);
  buf.resize(ScrambledImageSize(static_cast<uint32_t>(size)));
  uint32_t len = static_cast<uint32_t>(size);
  if (!ScrambleBuffer(buf.data(), &len, 0) || len != buf.size()) abort();
  if (!DescrambleBuffer(buf.data(), &len) || len != size || (size && memcmp(buf.data(), data, size) != 0)) abort();
  return 0;
}
