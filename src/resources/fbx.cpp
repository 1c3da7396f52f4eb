/*
 * Unpacks and packs FBX images: a 16-byte header, then control bytes that each hold four two-bit
 * op codes, with the ops' own bytes behind them. Decoding checks the header, then runs blocks over
 * one shared cursor until the output is full; a block ends at two markers in a row. Encoding
 * searches greedily for earlier matches through a hash table and hands literals and matches to a
 * writer that places the control bytes. Both sides must agree on the length and distance biases,
 * so a change to one needs the same change in the other.
 */
#include "resources/fbx.h"

#include <cstring>

namespace {

// The cursors of one decoding; they belong to the call, so the picture
// loader thread can decode while the main thread does too.
struct FbxCursor {
  const uint8_t* in;
  size_t inPos;
  size_t inSize;
  uint8_t* out;
  size_t outPos;
  size_t outSize;
};

bool Take(FbxCursor& c, uint8_t* b) {
  if (c.inPos >= c.inSize) return false;
  *b = c.in[c.inPos++];
  return true;
}

bool CopyLiterals(FbxCursor& c, size_t n) {
  // Positions never pass their sizes, so these subtractions cannot wrap, while a sum with n could.
  if (n > c.inSize - c.inPos || n > c.outSize - c.outPos) return false;
  memcpy(c.out + c.outPos, c.in + c.inPos, n);
  c.inPos += n;
  c.outPos += n;
  return true;
}

// Overlapping copies repeat the last `distance` bytes, as a byte-by-byte copy
// from the lowest address up does.
bool CopyBackReference(FbxCursor& c, size_t distance, size_t length) {
  // Both callers add 1 to the distance field, so distance is at least 1 here. A distance beyond
  // outPos would read in front of the output.
  if (distance > c.outPos || length > c.outSize - c.outPos) return false;
  uint8_t* dst = c.out + c.outPos;
  const uint8_t* src = dst - distance;
  if (distance >= length) {
    memcpy(dst, src, length);
  } else if (distance == 1) {
    memset(dst, *src, length);
  } else {
    // The output repeats the `distance` bytes behind it: copy the pattern
    // from src in chunks that double, each a whole number of periods and
    // never overlapping what it reads.
    size_t done = 0;
    // For distance 3 and length 10 the chunks are 3, 6 and 1 bytes.
    size_t chunk = distance;
    while (done < length) {
      size_t n = chunk < length - done ? chunk : length - done;
      memcpy(dst + done, src, n);
      done += n;
      chunk = done + distance;
    }
  }
  c.outPos += length;
  return true;
}

// Runs ops until two markers come with no output op between them, and returns true only then. Even
// with the output already full, input that ends before the second marker makes the block fail.
bool DecodeFbxBlock(FbxCursor& c) {
  uint8_t control;
  if (!Take(c, &control)) return false;
  int opIndex = 0;
  int markers = 0;
  for (;;) {
    // Codes are taken from the low bits up: control 0xE4 gives ops 0, 1, 2, 3.
    int op = (control >> (2 * opIndex)) & 3;
    bool marker = false;
    uint8_t b0, b1, cc;
    switch (op) {
      case 0:
        if (c.inPos >= c.inSize || c.outPos >= c.outSize) return false;
        c.out[c.outPos++] = c.in[c.inPos++];
        markers = 0;
        break;
      case 1:
        if (!Take(c, &b0) || !CopyLiterals(c, size_t(b0) + 2)) return false;
        markers = 0;
        break;
      case 2: {
        if (!Take(c, &b0) || !Take(c, &b1)) return false;
        unsigned w = b0 * 256u + b1;
        // Eleven bits of distance and five of length: bytes 0x00 0x45 give distance 3 and length
        // 9. The ranges are 1 to 2048 and 4 to 35.
        if (!CopyBackReference(c, ((w >> 5) & 0x7FF) + 1, (w & 0x1F) + 4)) return false;
        markers = 0;
        break;
      }
      default:
        if (!Take(c, &cc)) return false;
        switch (cc >> 6) {
          case 0:
            // Starts where the one-byte form stops at 257, and reaches 63 * 256 + 255 + 258 =
            // 16641.
            if (!Take(c, &b0) || !CopyLiterals(c, (size_t(cc & 0x3F) * 256 + b0) + 258)) return false;
            markers = 0;
            break;
          case 1: {
            if (!Take(c, &b0) || !Take(c, &b1)) return false;
            unsigned w = b0 * 256u + b1;
            // The six low bits of cc extend the length, which runs from 36 to 2083.
            if (!CopyBackReference(c, ((w >> 5) & 0x7FF) + 1, (size_t(cc & 0x3F) * 32 + (w & 0x1F)) + 36))
              return false;
            markers = 0;
            break;
          }
          // Produces nothing and leaves the marker count as it was.
          case 2:
            break;
          default: {
            size_t skip = cc & 0x3F;
            if (skip > c.inSize - c.inPos) return false;
            c.inPos += skip;
            marker = true;
            // Returns before another control byte is read, so a following block starts with its
            // own.
            if (++markers == 2) return true;
            break;
          }
        }
        break;
    }
    // A marker drops the ops left in its control byte.
    if (marker || opIndex == 3) {
      if (!Take(c, &control)) return false;
      opIndex = 0;
    } else {
      ++opIndex;
    }
  }
}

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool IsFbxImage(const void* image, size_t imageSize) {
  const uint8_t* p = static_cast<const uint8_t*>(image);
  // The size test comes first, so a shorter image is not read at all.
  return imageSize >= kFbxHeaderSize && p[0] == 'F' && p[1] == 'B' && p[2] == 'X' && p[3] == 1;
}

uint32_t GetFbxUnpackedSize(const void* image, size_t imageSize) {
  if (!IsFbxImage(image, imageSize)) return 0;
  return ReadU32(static_cast<const uint8_t*>(image) + 12);
}

int DecodeFbx(void* output, const void* image, size_t imageSize) {
  if (!IsFbxImage(image, imageSize)) return 0;
  FbxCursor c{static_cast<const uint8_t*>(image), kFbxHeaderSize, imageSize, static_cast<uint8_t*>(output), 0,
              GetFbxUnpackedSize(image, imageSize)};
  // Each block consumes at least one input byte or fails, so the loop ends. An unpacked size of 0
  // skips it and succeeds.
  while (c.outPos < c.outSize) {
    if (!DecodeFbxBlock(c)) return 0;
  }
  return 1;
}

namespace {

// Writes ops into one block: control bytes in front of their ops' bytes.
class FbxWriter {
 public:
  explicit FbxWriter(std::vector<uint8_t>* out) : out_(out) {}
  void Op(int code, const uint8_t* bytes, size_t n) {
    if (opIndex_ == 0) {
      // Kept as an index because growing the vector may move its bytes. The control byte is added
      // only when an op needs it, after the previous group's literals, where the decoder looks for
      // it.
      control_ = out_->size();
      out_->push_back(0);
    }
    (*out_)[control_] |= static_cast<uint8_t>(code << (2 * opIndex_));
    out_->insert(out_->end(), bytes, bytes + n);
    opIndex_ = (opIndex_ + 1) & 3;
  }
  void Marker() {
    // Top bits 11 select the marker, and the low six bits say that 0 bytes are skipped.
    uint8_t c = 0xC0;
    Op(3, &c, 1);
    opIndex_ = 0;  // a new control byte follows a marker
  }
  void Literals(const uint8_t* p, size_t n) {
    while (n > 0) {
      // Longer runs are split at the largest length one op can carry: 16642 bytes become 16641 and
      // a single literal.
      size_t run = n > 16641 ? 16641 : n;
      if (run == 1) {
        Op(0, p, 1);
      } else if (run <= 257) {
        uint8_t b = static_cast<uint8_t>(run - 2);
        Op(1, &b, 1);
        out_->insert(out_->end(), p, p + run);
      } else {
        size_t v = run - 258;
        // v is at most 16383, so the high byte stays below 0x40 and its top bits select the long
        // literal form. A run of 1000 gives v = 742, bytes 2 and 230.
        uint8_t h[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)};
        Op(3, h, 2);
        out_->insert(out_->end(), p, p + run);
      }
      p += run;
      n -= run;
    }
  }
  // Needs a distance of 1 to 2048 and a length of 4 to 2083; beyond these the fields would spill
  // into each other. Distance 3 with length 100 gives v = 64 and the bytes 0x42 0x00 0x40.
  void Match(size_t distance, size_t length) {
    unsigned d = static_cast<unsigned>(distance - 1) << 5;
    if (length <= 35) {
      unsigned w = d | static_cast<unsigned>(length - 4);
      uint8_t b[2] = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
      Op(2, b, 2);
    } else {
      unsigned v = static_cast<unsigned>(length - 36);
      unsigned w = d | (v & 0x1F);
      uint8_t b[3] = {static_cast<uint8_t>(0x40 | (v >> 5)), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
      Op(3, b, 3);
    }
  }

 private:
  std::vector<uint8_t>* out_;
  size_t control_ = 0;
  int opIndex_ = 0;
};

}  // namespace

std::vector<uint8_t> EncodeFbx(const void* data, size_t size, const char* tag) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> out(kFbxHeaderSize, 0);
  out[0] = 'F';
  out[1] = 'B';
  out[2] = 'X';
  out[3] = 1;
  for (int i = 0; i < 3 && tag && tag[i]; ++i) out[4 + i] = static_cast<uint8_t>(tag[i]);
  uint32_t u = static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<uint8_t>(u >> (8 * i));
  // An empty input is a bare header without markers, which DecodeFbx accepts since it then runs no
  // block.
  if (size == 0) return out;
  out.reserve(kFbxHeaderSize + size + size / 64 + 16);

  constexpr size_t kMinMatch = 4, kMaxMatch = 2083, kMaxDistance = 2048, kHashBits = 14;
  // Latest position seen for each hash, or -1; an older position with the same hash is
  // overwritten.
  std::vector<int64_t> head(size_t(1) << kHashBits, -1);
  // Reads four bytes from i, so callers first check that i + kMinMatch stays within size.
  auto hash = [&](size_t i) {
    uint32_t v = uint32_t(in[i]) | uint32_t(in[i + 1]) << 8 | uint32_t(in[i + 2]) << 16 | uint32_t(in[i + 3]) << 24;
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  FbxWriter w(&out);
  size_t literalStart = 0;
  size_t i = 0;
  while (i + kMinMatch <= size) {
    uint32_t h = hash(i);
    int64_t cand = head[h];
    head[h] = static_cast<int64_t>(i);
    size_t len = 0;
    if (cand >= 0 && i - size_t(cand) <= kMaxDistance) {
      // The comparison may run past i into the match itself: eight equal bytes become one literal
      // and a match of distance 1, length 7. A hash collision just yields a length too short to
      // use.
      size_t limit = size - i < kMaxMatch ? size - i : kMaxMatch;
      while (len < limit && in[size_t(cand) + len] == in[i + len]) ++len;
    }
    if (len >= kMinMatch) {
      w.Literals(in + literalStart, i - literalStart);
      w.Match(i - size_t(cand), len);
      // Positions inside the match are entered too, so later data can refer to them.
      for (size_t j = i + 1; j < i + len && j + kMinMatch <= size; ++j) head[hash(j)] = static_cast<int64_t>(j);
      i += len;
      literalStart = i;
    } else {
      ++i;
    }
  }
  w.Literals(in + literalStart, size - literalStart);
  // The decoder ends a block only at the second marker, so both are needed.
  w.Marker();
  w.Marker();
  return out;
}
