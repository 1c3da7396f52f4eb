// The decoders of the picture loader: PNG through the platform's codec,
// and BMP as the loader reads it. They touch nothing but their arguments.
#include <cstring>

#include "graphics/graphics_numbers.h"
#include "graphics/picture.h"
#include "platform/image_codec.h"

namespace {

// The 14-byte file header plus a 40-byte info header, the least a file must hold before a field is
// read. ConvertBmpRows also takes the 8-bit palette from this offset.
constexpr size_t kBmpHeaderEnd = 54;
constexpr size_t kBmpPaletteBytes = 256 * 4;

// Puts the little-endian value together byte by byte, so p needs no alignment: the bytes 36 00 00
// 00 (hex) give 54.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Writes the outputs only on success, and each of them may be null. The depth is given as 32
// whatever the file stores, since DecodePngRows puts out four bytes a pixel.
int DecodePngHeader(const uint8_t* image, size_t size, int32_t* bits, int32_t* width, int32_t* height) {
  uint32_t w = 0, h = 0;
  if (!PlatformPngReadHeader(image, size, &w, &h)) return 0;
  if (bits) *bits = 32;
  if (width) *width = static_cast<int32_t>(w);
  if (height) *height = static_cast<int32_t>(h);
  return 1;
}

// Takes the size from the header again, not from the caller, so pixels must have room for pitch
// times the height DecodePngHeader reported.
int DecodePngRows(uint8_t* pixels, int32_t bytesPerPixel, int32_t pitch, const uint8_t* image, size_t size) {
  if (!pixels || !image || bytesPerPixel != 4 || pitch <= 0) return 0;
  uint32_t w = 0, h = 0;
  if (!PlatformPngReadHeader(image, size, &w, &h)) return 0;
  return PlatformPngDecodeBgra(image, size, pixels, pitch, w, h);
}

int DecodeBmpHeader(const uint8_t* image, size_t size, BmpPicture* out) {
  if (!image || !out || size < kBmpHeaderEnd) return 0;
  if (image[0] != 'B' || image[1] != 'M') return 0;
  const uint32_t infoSize = ReadU32(image + 14);
  const int32_t width = static_cast<int32_t>(ReadU32(image + 18));
  const int32_t height = static_cast<int32_t>(ReadU32(image + 22));
  const int32_t bits = ReadU16(image + 28);
  const uint32_t compression = ReadU32(image + 30);
  // A negative height, the mark of a top-down BMP, is refused here, so ConvertBmpRows can count on
  // bottom-up rows.
  if (infoSize < 40 || width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return 0;
  // Compressed rows would be read as raw ones; bit fields keep raw rows.
  if (compression != 0 && compression != 3) return 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  // Rows are padded to four bytes: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4 words, so
  // 16 bytes for 15 used.
  const uint64_t stride = ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31) / 32) * 4;
  const uint32_t dataOffset = ReadU32(image + 10);
  // Summed in 64 bits, so a large offset cannot wrap round and pass as a small one.
  if (static_cast<uint64_t>(dataOffset) + stride * static_cast<uint64_t>(height) > size) return 0;
  if (bits == 8 && size < kBmpHeaderEnd + kBmpPaletteBytes) return 0;
  out->width = width;
  out->height = height;
  out->bits = bits;
  out->dataOffset = dataOffset;
  out->stride = static_cast<uint32_t>(stride);
  return 1;
}

int ConvertBmpRows(const BmpPicture& bmp, const uint8_t* image, size_t size, uint8_t* pixels, int32_t pitch) {
  // Depths 1 and 4 pass DecodeBmpHeader but stop here; DecodePictureImage ignores the 0 and keeps
  // its cleared pixels.
  if (bmp.bits != 8 && bmp.bits != 16 && bmp.bits != 24 && bmp.bits != 32) return 0;
  // The header check holds the rows inside the file; check again for callers
  // that built the record themselves.
  if (static_cast<uint64_t>(bmp.dataOffset) + static_cast<uint64_t>(bmp.stride) * bmp.height > size) return 0;
  if (bmp.bits == 8 && size < kBmpHeaderEnd + kBmpPaletteBytes) return 0;
  const uint8_t* palette = image + kBmpHeaderEnd;
  for (int32_t r = 0; r < bmp.height; ++r) {
    // The last stored row is the picture's top row.
    const uint8_t* in = image + bmp.dataOffset + static_cast<size_t>(bmp.height - 1 - r) * bmp.stride;
    uint8_t* out = pixels + static_cast<size_t>(r) * static_cast<size_t>(pitch);
    for (int32_t c = 0; c < bmp.width; ++c, out += 4) {
      switch (bmp.bits) {
        case 8: std::memcpy(out, palette + 4 * in[c], 4); break;
        case 16: {
          const uint16_t v = ReadU16(in + 2 * c);
          // Five bits widen to eight as field x 8 + 7, with 0 kept at 0: 1 gives 15 and 31 gives
          // 255. The lowest field goes to byte 0.
          const int32_t fields[3] = {v & 0x1F, (v >> 5) & 0x1F, (v >> 10) & 0x1F};
          for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(fields[k] * 8 + (fields[k] ? 7 : 0));
          out[3] = 0;
          break;
        }
        case 24:
          out[0] = in[3 * c];
          out[1] = in[3 * c + 1];
          out[2] = in[3 * c + 2];
          out[3] = 0;
          break;
        default: std::memcpy(out, in + 4 * c, 4); break;
      }
    }
  }
  return 1;
}
