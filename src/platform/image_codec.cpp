/*
 * Turns PNG data in memory into blue-first 32-bit pixels and such pixels back into PNG data. The
 * header, decode and encode functions check their arguments, create the libpng structures and hand
 * them to an Inner function, which sets the jump point and makes the reading or writing calls. An
 * error in libpng or in the read callback jumps back to that point and comes out as 0. The outer
 * function then destroys the structures on success and failure alike. No state is kept between
 * calls.
 */
#include "platform/image_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

// The file image libpng reads from; the read function fails the decode when
// the image is exhausted.
struct PngMemory {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadPngMemory(png_structp png, png_bytep out, png_size_t length) {
  PngMemory* m = static_cast<PngMemory*>(png_get_io_ptr(png));
  // `position` stays within `size`, so the subtraction cannot wrap, where position + length could.
  // png_error does not return, so nothing is copied after it.
  if (!m || length > m->size - m->position) png_error(png, "read past the end of the picture");
  std::memcpy(out, m->data + m->position, length);
  m->position += length;
}

// libpng requires its error handler not to return. The jump lands in the Inner function's setjmp,
// which then yields 0; the message is dropped.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

png_structp CreateReadContext() {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return nullptr;
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
  // Files that older readers took: zlib streams with a window larger than
  // the one they declare, and chunks whose errors are only cosmetic.
#ifdef PNG_MAXIMUM_INFLATE_WINDOW
  png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
  png_set_benign_errors(png, 1);
  // Only IHDR, PLTE, tRNS, IDAT and IEND shape the pixels. Every other chunk
  // is skipped unread, so a length a file claims for a text or palette chunk
  // is never allocated.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  return png;
}

// Everything after the set-up runs here, with no object that needs a
// destructor: an error leaves through longjmp.
int ReadHeaderInner(png_structp png, png_infop info, PngMemory* m, uint32_t* width, uint32_t* height) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_set_read_fn(png, m, ReadPngMemory);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  return 1;
}

int DecodeInner(png_structp png, png_infop info, png_infop endInfo, PngMemory* m, png_bytep* rows,
                uint32_t width, uint32_t height) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_set_read_fn(png, m, ReadPngMemory);
  png_read_info(png, info);
  // The caller's rows were laid out for these sides; a header that disagrees would send pixels
  // outside them.
  if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height) return 0;
  int colourType = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  if (depth == 16) png_set_strip_16(png);
  png_set_bgr(png);
  // Only three-channel rows get this fourth byte of 255; rows that already carry alpha keep
  // theirs.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Last check before writing: the conversions must have left exactly four bytes a pixel, 400 for
  // a width of 100, or rows might not fit the pitch.
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) return 0;
  png_read_image(png, rows);
  // Reads on to the end chunk, so a file cut off after its pixels still fails.
  png_read_end(png, endInfo);
  return 1;
}

struct PngOutput {
  std::vector<uint8_t>* out;
};

void WritePngMemory(png_structp png, png_bytep data, png_size_t length) {
  PngOutput* o = static_cast<PngOutput*>(png_get_io_ptr(png));
  o->out->insert(o->out->end(), data, data + length);
}
void FlushPngMemory(png_structp) {}

int EncodeInner(png_structp png, png_infop info, PngOutput* o, png_bytep* rows, uint32_t width, uint32_t height,
                bool withAlpha) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_set_write_fn(png, o, WritePngMemory, FlushPngMemory);
  png_set_IHDR(png, info, width, height, 8, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Set after the header is written and applied to the rows: the file holds red first while
  // callers pass blue first.
  png_set_bgr(png);
  // The fourth byte of each pixel is not written for a colour-only picture.
  if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return 1;
}

}  // namespace

bool PlatformIsPng(const uint8_t* data, size_t size) {
  // The length is tested first because the comparison reads all 8 bytes.
  return data && size >= 8 && png_sig_cmp(const_cast<png_bytep>(data), 0, 8) == 0;
}

int PlatformPngReadHeader(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
  if (!PlatformIsPng(data, size)) return 0;
  png_structp png = CreateReadContext();
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 0;
  }
  // Starts at 0 because the signature test consumed nothing; libpng reads those 8 bytes itself.
  PngMemory m{data, size, 0};
  uint32_t w = 0, h = 0;
  int ok = ReadHeaderInner(png, info, &m, &w, &h);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok || w == 0 || h == 0 || w > kPngMaxSide || h > kPngMaxSide) return 0;
  if (width) *width = w;
  if (height) *height = h;
  return 1;
}

int PlatformPngDecodeBgra(const uint8_t* data, size_t size, uint8_t* pixels, int32_t pitch, uint32_t width,
                          uint32_t height) {
  // The product is 64-bit and signed, so a negative pitch compares as too small and is refused.
  if (!pixels || !PlatformIsPng(data, size) || width == 0 || height == 0 || width > kPngMaxSide ||
      height > kPngMaxSide || pitch < static_cast<int64_t>(width) * 4)
    return 0;
  std::vector<png_bytep> rows(height);
  for (uint32_t r = 0; r < height; ++r) rows[r] = pixels + static_cast<size_t>(r) * static_cast<size_t>(pitch);
  png_structp png = CreateReadContext();
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
  if (!info || !endInfo) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return 0;
  }
  PngMemory m{data, size, 0};
  int ok = DecodeInner(png, info, endInfo, &m, rows.data(), width, height);
  png_destroy_read_struct(&png, &info, &endInfo);
  return ok;
}

bool PlatformPngEncode(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, bool withAlpha,
                       std::vector<uint8_t>* out) {
  if (!pixels || !out || width == 0 || height == 0 || pitch < static_cast<int64_t>(width) * 4) return false;
  std::vector<png_bytep> rows(height);
  for (uint32_t r = 0; r < height; ++r)
    rows[r] = const_cast<png_bytep>(pixels + static_cast<size_t>(r) * static_cast<size_t>(pitch));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Cleared only once the set-up has succeeded: earlier refusals leave the old contents, while a
  // failed encode can leave a partial file.
  out->clear();
  PngOutput o{out};
  int ok = EncodeInner(png, info, &o, rows.data(), width, height, withAlpha);
  png_destroy_write_struct(&png, &info);
  return ok != 0;
}
