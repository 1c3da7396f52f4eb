/*
 * Decodes the bytes of a cursor, icon or animated cursor file into 32-bit pictures with hot spots
 * and, for animations, timed steps. DecodeCursorFile tells the two forms apart by their first
 * bytes. An animation passes each of its frames through the same directory decoder that handles a
 * plain file. For each picture the header is read and its size limited first, and only the chosen
 * one is decoded, so pixel buffers are allocated for accepted dimensions only. Failures return
 * false up the chain, and the entry point then empties the result.
 */
#include "shell/cursor_file.h"

#include <algorithm>
#include <cstring>

#include "platform/image_codec.h"

namespace {

// Builds the value byte by byte, so p needs no alignment; the caller must have checked that four
// bytes are there.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
bool Tag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

constexpr size_t kDirEntrySize = 16;
constexpr uint16_t kIconType = 1, kCursorType = 2;
constexpr uint32_t kDibHeaderMin = 40;

// What an image of a directory is, before it is decoded.
struct ImageInfo {
  bool png = false;
  int32_t width = 0, height = 0, bits = 0;
};

bool ReadImageInfo(const uint8_t* p, size_t n, ImageInfo* info) {
  // A PNG counts as 32 bits deep, which ranks it with the deepest bitmaps when DecodeDirectory
  // compares entries.
  if (PlatformIsPng(p, n)) {
    uint32_t w = 0, h = 0;
    if (!PlatformPngReadHeader(p, n, &w, &h)) return false;
    *info = ImageInfo{true, static_cast<int32_t>(w), static_cast<int32_t>(h), 32};
  } else {
    // These 40 bytes also cover the header fields that DecodeDib reads later without checking
    // again.
    if (n < kDibHeaderMin || U32(p) < kDibHeaderMin) return false;
    const int32_t w = static_cast<int32_t>(U32(p + 4));
    // The stored height counts the colour rows and the mask rows together: 64 means a picture 32
    // high.
    const int32_t h2 = static_cast<int32_t>(U32(p + 8));
    *info = ImageInfo{false, w, h2 / 2, U16(p + 14)};
  }
  // The lower bound also rejects negative dimensions, including the negative height of a top-down
  // bitmap.
  return info->width >= 1 && info->height >= 1 && info->width <= kCursorFileMaxSide &&
         info->height <= kCursorFileMaxSide;
}

// A device-independent bitmap of an icon: colour rows, then the AND mask,
// both bottom-up.
bool DecodeDib(const uint8_t* p, size_t n, const ImageInfo& info, PlatformCursorImage* out) {
  const uint32_t headerSize = U32(p);
  const uint32_t compression = U32(p + 16);
  uint32_t colours = U32(p + 32);
  const int32_t bits = info.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // 0 is an uncompressed bitmap and 3 one with colour bit masks, accepted here only at 32 bits.
  if (!(compression == 0 || (compression == 3 && bits == 32))) return false;
  if (headerSize > n) return false;
  uint64_t at = headerSize;
  if (compression == 3 && headerSize == kDibHeaderMin) at += 12;  // the three colour masks
  uint32_t paletteCount = 0;
  if (bits <= 8) {
    // A count of 0 means the full palette, 16 entries at 4 bits; a larger count than the depth can
    // index is cut to the same.
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    paletteCount = colours;
  }
  const uint8_t* palette = p + at;
  at += static_cast<uint64_t>(paletteCount) * 4;
  const int32_t w = info.width, h = info.height;
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which gives 151 / 32 = 4
  // words, or 16 bytes.
  const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
  const uint64_t maskStride = ((static_cast<uint64_t>(w) + 31) / 32) * 4;
  const uint64_t colourAt = at;
  const uint64_t maskAt = colourAt + stride * h;
  // Passing this check also proves that the palette and all colour rows lie inside the data, since
  // they come before maskAt.
  if (maskAt > n) return false;
  // A 32-bit picture may come without its mask; the others need it.
  const bool hasMask = maskAt + maskStride * h <= n;
  if (!hasMask && bits != 32) return false;
  out->width = w;
  out->height = h;
  out->pixels.assign(static_cast<size_t>(w) * h, 0);
  bool anyAlpha = false;
  for (int32_t r = 0; r < h; ++r) {
    // The last stored row is the top one, so output row 0 reads stored row h - 1.
    const uint8_t* row = p + colourAt + stride * static_cast<uint64_t>(h - 1 - r);
    for (int32_t c = 0; c < w; ++c) {
      uint32_t v = 0;
      if (bits == 32) {
        v = U32(row + 4 * c);
        // Many 32-bit pictures leave the alpha byte at zero throughout; one nonzero value is
        // enough to take the channel as real.
        if (v >> 24) anyAlpha = true;
      } else if (bits == 24) {
        v = static_cast<uint32_t>(row[3 * c]) | (static_cast<uint32_t>(row[3 * c + 1]) << 8) |
            (static_cast<uint32_t>(row[3 * c + 2]) << 16);
      } else {
        const uint32_t perByte = 8 / bits;
        const uint8_t byte = row[c / perByte];
        // The leftmost pixel sits in the highest bits. At 4 bits, c = 0 shifts by 4 and c = 1 by
        // 0; at 1 bit, c = 10 is in byte 1 with a shift of 5.
        const uint32_t shift = 8 - bits - (c % perByte) * bits;
        const uint32_t index = (byte >> shift) & ((1u << bits) - 1);
        // A palette may be shorter than the depth allows; an index past its end becomes black.
        v = index < paletteCount ? (U32(palette + 4 * index) & 0xFFFFFFu) : 0;
      }
      out->pixels[static_cast<size_t>(r) * w + c] = v;
    }
  }
  if (bits == 32 && anyAlpha) return true;
  // Without usable alpha, this second pass makes each pixel either opaque or clear from the mask.
  // With no mask either, the whole picture is opaque.
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* mask = hasMask ? p + maskAt + maskStride * static_cast<uint64_t>(h - 1 - r) : nullptr;
    for (int32_t c = 0; c < w; ++c) {
      const bool transparent = mask && ((mask[c / 8] >> (7 - c % 8)) & 1);
      uint32_t& px = out->pixels[static_cast<size_t>(r) * w + c];
      const uint32_t colour = px & 0xFFFFFFu;
      if (!transparent) {
        px = colour | 0xFF000000u;
      } else {
        // A screen-inverting pixel cannot show in a colour cursor: black.
        px = colour ? 0xFF000000u : 0;
      }
    }
  }
  return true;
}

bool DecodeImage(const uint8_t* p, size_t n, const ImageInfo& info, PlatformCursorImage* out) {
  if (!info.png) return DecodeDib(p, n, info, out);
  out->width = info.width;
  out->height = info.height;
  // The buffer is sized from the header read by ReadImageInfo, and the same dimensions go to the
  // decoder with a row of width * 4 bytes.
  out->pixels.assign(static_cast<size_t>(info.width) * info.height, 0);
  return PlatformPngDecodeBgra(p, n, reinterpret_cast<uint8_t*>(out->pixels.data()), info.width * 4,
                               static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height)) != 0;
}

bool IsDirectory(const uint8_t* data, size_t size) {
  if (size < 6 || U16(data) != 0) return false;
  const uint16_t type = U16(data + 2);
  return type == kIconType || type == kCursorType;
}

// One picture of a cursor or icon directory: 32 x 32 when there is one
// (the deepest), else the largest.
bool DecodeDirectory(const uint8_t* data, size_t size, PlatformCursorImage* out) {
  if (!IsDirectory(data, size)) return false;
  const uint16_t type = U16(data + 2);
  const uint16_t count = U16(data + 4);
  // The whole entry table must fit before any entry is read.
  if (count == 0 || count > kCursorFileMaxFrames || 6 + kDirEntrySize * count > size) return false;
  int best = -1;
  ImageInfo bestInfo;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = data + 6 + kDirEntrySize * i;
    const uint32_t bytes = U32(e + 8), offset = U32(e + 12);
    // Comparing with size - offset, once offset is known to be within size, avoids a sum that
    // could wrap.
    if (offset > size || bytes > size - offset) continue;
    ImageInfo info;
    // An unreadable entry is passed over, so the file still loads if another entry is usable.
    if (!ReadImageInfo(data + offset, bytes, &info)) continue;
    auto better = [&](const ImageInfo& a, const ImageInfo& b) {
      const bool a32 = a.width == 32 && a.height == 32, b32 = b.width == 32 && b.height == 32;
      // A 32 x 32 picture of 4 bits beats a 48 x 48 one of 32 bits; depth decides only between
      // equal areas, and a full tie keeps the earlier entry.
      if (a32 != b32) return a32;
      const int64_t areaA = static_cast<int64_t>(a.width) * a.height, areaB = static_cast<int64_t>(b.width) * b.height;
      if (areaA != areaB) return areaA > areaB;
      return a.bits > b.bits;
    };
    if (best < 0 || better(info, bestInfo)) {
      best = i;
      bestInfo = info;
    }
  }
  if (best < 0) return false;
  const uint8_t* e = data + 6 + kDirEntrySize * best;
  // If the chosen entry fails to decode, the directory fails; the next best is not tried.
  if (!DecodeImage(data + U32(e + 12), U32(e + 8), bestInfo, out)) return false;
  // Only cursor entries store a hot spot in these bytes. In an icon entry they hold other data, so
  // the centre is used.
  if (type == kCursorType) {
    out->hotX = U16(e + 4);
    out->hotY = U16(e + 6);
  } else {
    out->hotX = out->width / 2;
    out->hotY = out->height / 2;
  }
  // A hot spot outside the picture moves to the edge: 40 in a picture 32 wide becomes 31.
  if (out->hotX >= out->width) out->hotX = out->width - 1;
  if (out->hotY >= out->height) out->hotY = out->height - 1;
  return true;
}

constexpr uint32_t kAniIconFrames = 0x1;  // the frames are icon or cursor directories
constexpr size_t kAniHeaderSize = 36;

bool DecodeAnimation(const uint8_t* data, size_t size, CursorFileImage* out) {
  if (size < 12 || !Tag(data, "RIFF") || !Tag(data + 8, "ACON")) return false;
  // The RIFF length leaves out its own 8-byte header. The smaller of the two ends wins, so bytes
  // after the RIFF data are ignored.
  const uint64_t end = std::min<uint64_t>(size, 8 + static_cast<uint64_t>(U32(data + 4)));
  bool haveHeader = false;
  uint32_t stepCount = 0, jiffies = 0, flags = 0;
  std::vector<uint32_t> rates, sequence;
  std::vector<PlatformCursorImage> frames;
  for (uint64_t pos = 12; pos + 8 <= end;) {
    const uint8_t* chunk = data + pos;
    const uint64_t length = U32(chunk + 4);
    const uint64_t body = pos + 8;
    if (length > end - body) return false;  // a chunk must lie inside the file
    const uint8_t* b = data + body;
    if (Tag(chunk, "anih")) {
      if (length < kAniHeaderSize) return false;
      haveHeader = true;
      stepCount = U32(b + 8);
      jiffies = U32(b + 28);
      flags = U32(b + 32);
    } else if (Tag(chunk, "rate") || Tag(chunk, "seq ")) {
      // The limit is checked before the list grows, which bounds the memory a large length can
      // claim.
      if (length / 4 > kCursorFileMaxSteps) return false;
      std::vector<uint32_t>& list = Tag(chunk, "rate") ? rates : sequence;
      // A repeated rate or sequence chunk replaces the earlier one, whereas frames from several
      // "fram" lists add up.
      list.clear();
      for (uint64_t k = 0; k + 4 <= length; k += 4) list.push_back(U32(b + k));
    } else if (Tag(chunk, "LIST") && length >= 4 && Tag(b, "fram")) {
      for (uint64_t sub = body + 4; sub + 8 <= body + length;) {
        const uint64_t subLength = U32(data + sub + 4);
        if (subLength > body + length - (sub + 8)) return false;
        if (Tag(data + sub, "icon")) {
          if (frames.size() >= static_cast<size_t>(kCursorFileMaxFrames)) return false;
          PlatformCursorImage img;
          // The slice starts at the frame's own directory, so the image offsets in it count from
          // there. One bad frame rejects the whole animation.
          if (!DecodeDirectory(data + sub + 8, subLength, &img)) return false;
          frames.push_back(std::move(img));
        }
        // Chunks start on even offsets: a length of 5 is followed by one padding byte that the
        // length does not count.
        sub += 8 + subLength + (subLength & 1);
      }
    }
    pos = body + length + (length & 1);
  }
  if (!haveHeader || !(flags & kAniIconFrames) || frames.empty()) return false;
  // With no step count given, each frame is shown once.
  if (stepCount == 0) stepCount = static_cast<uint32_t>(frames.size());
  if (stepCount > kCursorFileMaxSteps) return false;
  // A sequence must cover every step, but a short rate list is allowed: the remaining steps use
  // the header's default rate.
  if (!sequence.empty() && sequence.size() < stepCount) return false;
  out->images = std::move(frames);
  out->steps.clear();
  for (uint32_t s = 0; s < stepCount; ++s) {
    // Without a sequence, step s shows frame s, so more steps than frames fails the check below.
    const uint32_t frame = sequence.empty() ? s : sequence[s];
    if (frame >= out->images.size()) return false;
    const uint64_t j = s < rates.size() ? rates[s] : jiffies;
    // Jiffies are sixtieths of a second.
    const uint64_t ms = j * 1000 / 60;
    out->steps.push_back(PlatformCursorStep{static_cast<int32_t>(frame),
                                            static_cast<int32_t>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms)});
  }
  if (out->steps.size() == 1) {
    // One step: a still cursor of that frame.
    PlatformCursorImage still = std::move(out->images[out->steps[0].image]);
    // The frame was moved out first because clearing destroys the list's pictures; the empty steps
    // then mark a still cursor.
    out->images.clear();
    out->images.push_back(std::move(still));
    out->steps.clear();
  }
  return true;
}

}  // namespace

int DecodeCursorFile(const uint8_t* data, size_t size, CursorFileImage* out) {
  if (!data || !out) return 0;
  *out = CursorFileImage{};
  // A directory starts with two zero bytes and an animation with "RIFF", so no file fits both and
  // a damaged directory fails at once.
  if (IsDirectory(data, size)) {
    PlatformCursorImage img;
    if (!DecodeDirectory(data, size, &img)) return 0;
    out->images.push_back(std::move(img));
    return 1;
  }
  // DecodeAnimation may fail after it has already moved frames into out, hence the second reset
  // below.
  if (DecodeAnimation(data, size, out)) return 1;
  *out = CursorFileImage{};
  return 0;
}
