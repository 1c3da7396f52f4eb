// Picture fixtures the tests make themselves: PNG files through libpng's
// writer, BMP files as bytes, and a game folder to load them from.
#pragma once
#include <png.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Describes one picture for MakePng; the defaults make a valid 1 x 1 black RGB image, so a test
// sets only what it varies. An empty palette or trns leaves that chunk out.
struct PngPicture {
  uint32_t width = 1, height = 1;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<uint8_t> rows = {0, 0, 0};  // packed rows as libpng takes them, top-down
  std::vector<png_color> palette;
  std::vector<uint8_t> trns;
};

// libpng hands over the encoded bytes piece by piece; each piece is appended to the vector that
// MakePng registered as the io pointer.
inline void PngWriteToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Needed although it does nothing: with a null flush function libpng falls back to its default,
// which treats the io pointer as a FILE.
inline void PngFlushNothing(png_structp) {}

inline std::vector<uint8_t> MakePng(const PngPicture& pngPic) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error jumps back here, and the caller gets an empty vector.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWriteToVector, PngFlushNothing);
  png_set_IHDR(png, info, pngPic.width, pngPic.height, pngPic.bitDepth, pngPic.colourType,
               pngPic.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before the transparency, and both before png_write_info, which
  // writes them out.
  if (!pngPic.palette.empty())
    png_set_PLTE(png, info, const_cast<png_colorp>(pngPic.palette.data()), static_cast<int>(pngPic.palette.size()));
  if (!pngPic.trns.empty())
    png_set_tRNS(png, info, const_cast<png_bytep>(pngPic.trns.data()), static_cast<int>(pngPic.trns.size()), nullptr);
  png_write_info(png, info);
  // Row length comes from the data, not the width: 12 bytes over 2 rows gives 6, so rows must hold
  // exactly height equal rows.
  const size_t rowBytes = pngPic.rows.size() / pngPic.height;
  std::vector<png_bytep> rows(pngPic.height);
  for (uint32_t r = 0; r < pngPic.height; ++r) rows[r] = const_cast<png_bytep>(pngPic.rows.data() + r * rowBytes);
  // Takes the whole image at once, so libpng runs the interlace passes itself.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An uncompressed bottom-up BMP: the rows are given top-down and stored
// bottom-up, each padded to 4 bytes.
inline std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bits,
                                    const std::vector<std::vector<uint8_t>>& rowsTopDown,
                                    const std::vector<uint32_t>& palette = {}) {
  // Rounds a row up to 4 bytes: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3, stride 12 for 9
  // bytes of pixels.
  const uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  const uint32_t offset = 54 + static_cast<uint32_t>(palette.size()) * 4;
  std::vector<uint8_t> f(offset + stride * static_cast<uint32_t>(height), 0);
  auto u32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  u32(2, static_cast<uint32_t>(f.size()));
  u32(10, offset);
  u32(14, 40);
  u32(18, static_cast<uint32_t>(width));
  // A positive height marks the rows as bottom-up.
  u32(22, static_cast<uint32_t>(height));
  f[26] = 1;
  f[28] = static_cast<uint8_t>(bits);
  f[29] = static_cast<uint8_t>(bits >> 8);
  for (size_t i = 0; i < palette.size(); ++i) u32(54 + 4 * i, palette[i]);
  // Rows not given stay zero, and surplus ones are ignored.
  for (int32_t r = 0; r < height && r < static_cast<int32_t>(rowsTopDown.size()); ++r) {
    const std::vector<uint8_t>& row = rowsTopDown[r];
    // With height 2, row 0 lands one stride past offset and row 1 at offset. A short row keeps
    // zero padding; a long one is cut at the stride.
    std::memcpy(f.data() + offset + stride * static_cast<uint32_t>(height - 1 - r), row.data(),
                std::min<size_t>(row.size(), stride));
  }
  return f;
}

// mkdtemp replaces the X's inside pattern, so the result is copied out before pattern dies.
// Returns an empty string on failure; the caller removes the folder.
inline std::string MakeGameFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gfxtest-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Replaces an existing file; the temporary stream closes at the end of the statement, so the
  // bytes are flushed before returning.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}
