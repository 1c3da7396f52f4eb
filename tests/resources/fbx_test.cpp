#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "resources/fbx.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Image(uint32_t unpacked, const Bytes& stream) {
  Bytes b = {'F', 'B', 'X', 1, 'P', 'N', 'G', 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(unpacked >> (8 * i)));
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

// Decodes into a heap block of exactly the unpacked size, so that ASan sees
// a write even one byte past it.
bool Decode(const Bytes& image, Bytes* out) {
  const size_t size = GetFbxUnpackedSize(image.data(), image.size());
  std::unique_ptr<uint8_t[]> buf(new uint8_t[size]);
  int r = DecodeFbx(buf.get(), image.data(), image.size());
  out->assign(buf.get(), buf.get() + size);
  return r == 1;
}

// A packed stream as the packer writes it, op by op: files packed by earlier
// builds must keep unpacking, and the packer must keep writing these bytes.
TEST(Fbx, KnownAnswerStream) {
  const std::string text = std::string("abcabcabcabc") + "x" + "abcabcabc" + std::string(40, 'z') + "end";
  const Bytes image = {
      'F', 'B', 'X', 1, 'T', 'X', 'T', 0, 0, 0, 0, 0, 65, 0, 0, 0,  // header: tag "TXT", 65 bytes
      0x89,                    // ops 1, 2, 0, 2
      0x01, 'a', 'b', 'c',     // three literals
      0x00, 0x45,              // distance 3, length 9: "abcabcabc"
      'x',                     // one literal
      0x00, 0xC2,              // distance 7, length 6: "abcabc"
      0xDD,                    // ops 1, 3, 1, 3
      0x02, 'a', 'b', 'c', 'z',  // four literals
      0x40, 0x00, 0x03,        // distance 1, length 39: the other 39 'z'
      0x01, 'e', 'n', 'd',     // three literals
      0xC0,                    // first marker
      0x03, 0xC0,              // second marker
  };
  Bytes out;
  ASSERT_TRUE(Decode(image, &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), text);
  EXPECT_EQ(EncodeFbx(text.data(), text.size(), "TXT"), image);
}

TEST(Fbx, ShortStreamWithBackReference) {
  Bytes out;
  ASSERT_TRUE(Decode(Image(9, {0xF9, 0x01, 0x61, 0x62, 0x63, 0x00, 0x42, 0xC0, 0x03, 0xC0}), &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcabcabc");
}

TEST(Fbx, LongestRunsAndMarkers) {
  // Op 1 with n = 255: 257 literals; then two markers (control 0x3D: ops 1, 3, 3).
  Bytes s = {0x3D, 0xFF};
  for (int i = 0; i < 257; ++i) s.push_back(static_cast<uint8_t>(i));
  s.push_back(0xC0);
  s.push_back(0x03);
  s.push_back(0xC0);
  Bytes out;
  ASSERT_TRUE(Decode(Image(257, s), &out));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[256], 0);

  // Op 3 with c = 3F, b = FF: 16641 literals.
  s = {0x3F, 0x3F, 0xFF};
  Bytes lit(16641);
  for (size_t i = 0; i < lit.size(); ++i) lit[i] = static_cast<uint8_t>(i * 7);
  s.insert(s.end(), lit.begin(), lit.end());
  s.insert(s.end(), {0xC0, 0x03, 0xC0});
  ASSERT_TRUE(Decode(Image(16641, s), &out));
  EXPECT_EQ(out, lit);

  // One literal x, then distance 1 with the longest short length 35; the
  // first marker skips five bytes (C5) before the next control byte.
  s = {0x38, 'x', 0x00, 0x1F, 0xC5, 1, 2, 3, 4, 5, 0x03, 0xC0};
  ASSERT_TRUE(Decode(Image(36, s), &out));
  EXPECT_EQ(out, Bytes(36, 'x'));

  // Op 3 with 10 between two markers produces nothing and does not part them.
  s = {0x0C, 'q', 0xC0, 0x0F, 0x80, 0xC0};
  ASSERT_TRUE(Decode(Image(1, s), &out));
  EXPECT_EQ(out, Bytes{'q'});

  Bytes empty = Image(0, {});
  uint8_t nothing = 0xEE;
  EXPECT_EQ(DecodeFbx(&nothing, empty.data(), empty.size()), 1);
  EXPECT_EQ(nothing, 0xEE);
}

TEST(Fbx, LongBackReferenceRepeatsItsPeriod) {
  // "abc", then op 3 with c = 7F and w = 0x005F: distance 3, the longest
  // length 2083; the copy overlaps itself almost 700 times.
  Bytes out;
  ASSERT_TRUE(Decode(Image(2086, {0x3D, 0x01, 'a', 'b', 'c', 0x7F, 0x00, 0x5F, 0xC0, 0x03, 0xC0}), &out));
  Bytes expected(2086);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>("abc"[i % 3]);
  EXPECT_EQ(out, expected);
}

TEST(Fbx, MalformedStreamsAreRefused) {
  struct Case {
    const char* what;
    Bytes image;
  };
  Bytes header = Image(9, {});
  const Case cases[] = {
      {"not FBX", [] { Bytes b = Image(1, {0x3C, 'a', 0xC0, 0x03, 0xC0}); b[0] = 'G'; return b; }()},
      {"version 2", [] { Bytes b = Image(1, {0x3C, 'a', 0xC0, 0x03, 0xC0}); b[3] = 2; return b; }()},
      {"header cut short", Bytes(header.begin(), header.begin() + 15)},
      {"cut inside a literal run", Image(9, {0x01, 0x07, 'a', 'b', 'c'})},
      {"cut inside a back reference", Image(9, {0x08, 'a', 0x00})},
      {"back reference before the start", Image(9, {0x02, 0x00, 0x20})},
      {"back reference past the unpacked size", Image(5, {0x38, 'x', 0x00, 0x1F, 0xC0, 0x03, 0xC0})},
      {"literals past the unpacked size", Image(2, {0x3D, 0x01, 'a', 'b', 'c', 0xC0, 0x03, 0xC0})},
      {"one literal past the unpacked size", Image(1, {0x30, 'a', 'b', 0xC0, 0x03, 0xC0})},
      {"one literal past the unpacked size, then cut short", Image(1, {0x00, 'a', 'b'})},
      {"no end markers", Image(1, {0x00, 'a'})},
      {"only one end marker", Image(1, {0x3C, 'a', 0xC0})},
      {"marker skips past the end", Image(1, {0x3C, 'a', 0xC0, 0x03, 0xC9, 1, 2})},
      {"empty stream", Image(4, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out;
    EXPECT_FALSE(Decode(c.image, &out));
  }
  EXPECT_EQ(GetFbxUnpackedSize(header.data(), 15), 0u);
}

TEST(Fbx, EncoderOutputDecodesBack) {
  std::mt19937 rng(7);
  std::vector<Bytes> inputs;
  inputs.push_back({});
  inputs.push_back({'z'});
  inputs.push_back(Bytes(100000, 0));  // long matches of distance 1
  Bytes noise(70000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  inputs.push_back(noise);  // literal runs of every form
  Bytes text;
  for (int i = 0; i < 5000; ++i) {
    std::string w = "word" + std::to_string(rng() % 300) + " ";
    text.insert(text.end(), w.begin(), w.end());
  }
  inputs.push_back(text);
  for (const Bytes& in : inputs) {
    SCOPED_TRACE(in.size());
    Bytes image = EncodeFbx(in.data(), in.size(), "TXT");
    EXPECT_EQ(memcmp(image.data() + 4, "TXT", 3), 0);
    Bytes out;
    ASSERT_TRUE(Decode(image, &out));
    EXPECT_EQ(out, in);
    if (in.size() == 100000) {
      EXPECT_LT(image.size(), 1000u);
    }
  }
}

}  // namespace
