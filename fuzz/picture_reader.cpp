// Reads the input as a picture file the way the loader does: a PNG decoded
// whole, or a BMP whose header the reader takes and whose rows it converts.
// Nothing may be read or written outside the file and the surface, and an
// accepted picture must fit the loader's size limits.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/graphics_numbers.h"
#include "graphics/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes in a block of their own size, so reads past them trap.
  std::vector<uint8_t> file(data, data + size);
  int32_t bits = 0, width = 0, height = 0;
  if (DecodePngHeader(file.data(), file.size(), &bits, &width, &height)) {
    if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) abort();
    // Large pictures decode only their first rows before the data runs out;
    // keep the surface small enough to allocate every time.
    if (static_cast<int64_t>(width) * height > 4 * 1024 * 1024) return 0;
    const int32_t pitch = width * 4 + 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * height);
    DecodePngRows(pixels.data(), 4, pitch, file.data(), file.size());
    return 0;
  }
  BmpPicture bmp{};
  if (!DecodeBmpHeader(file.data(), file.size(), &bmp)) return 0;
  if (bmp.width < 1 || bmp.height < 1 || bmp.width > kMaxSurfaceSide || bmp.height > kMaxSurfaceSide) abort();
  if (static_cast<uint64_t>(bmp.dataOffset) + static_cast<uint64_t>(bmp.stride) * bmp.height > size) abort();
  std::vector<uint8_t> pixels(static_cast<size_t>(bmp.width) * 4 * bmp.height);
  ConvertBmpRows(bmp, file.data(), file.size(), pixels.data(), bmp.width * 4);
  return 0;
}
