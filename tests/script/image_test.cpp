#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "slots_fixture.h"

namespace {

const char kSource[] =
    ":start\n"
    "@1 = 2\n"
    "LoadPic 3, \"bg\\\\x.png\"\n"
    "If2 @1 == 2\n"
    "  {0 Hello\\pWorld}\n"
    "Else\n"
    "  Switch @2\n"
    "  Case 1\n"
    "  EndSwitch\n"
    "EndIf\n"
    ":done\n"
    "Wait 1\n";

void PutU32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) image[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
uint32_t GetU32(const std::vector<uint8_t>& image, size_t at) {
  return image[at] | (image[at + 1] << 8) | (image[at + 2] << 16) | (static_cast<uint32_t>(image[at + 3]) << 24);
}

// The sections of a loaded slot as compiler output, to write them again.
CompilerOutput OutputOf(const ScriptSlot& slot) {
  CompilerOutput out;
  out.pool.assign(slot.pool, slot.pool + slot.poolSize);
  out.labels.assign(slot.labels, slot.labels + slot.labelCount);
  out.markers.assign(slot.markers, slot.markers + slot.markerCount);
  out.code.assign(slot.code, slot.code + slot.codeWordCount);
  return out;
}

class ScriptImage : public ScriptFolderTest {};

// The image of a small source, byte for byte: images written by earlier
// builds must stay loadable, and the compiler must keep writing these bytes.
TEST_F(ScriptImage, KnownAnswerImage) {
  const char source[] = ":start\n@201 = 2 * 3 + 1\nIf2 @201 == 7\n  Jump \"start\"\nEndIf\n";
  const std::vector<uint8_t> want = {
      'G', 'S', 'X', '1', 0x98, 0x01, 0xF2, 0x07,  // magic, version word 0x07F20198
      40, 0, 0, 0, 16, 0, 0, 0,                    // pool at 40, 16 bytes
      56, 0, 0, 0, 16, 0, 0, 0,                    // one label at 56
      72, 0, 0, 0, 16, 0, 0, 0,                    // two markers at 72
      88, 0, 0, 0, 128, 0, 0, 0,                   // sixteen code words at 88
      's', 't', 'a', 'r', 't', 0, 's', 't',        // pool: the label's name, the string operand,
      'a', 'r', 't', 0, 0, 0, 0, 0,                // padded to 8
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // label: name at 0, position 0
      1, 0, 1, 0, 32, 0, 0, 0,                     // depth 1, If2, at the If2 statement (word 4)
      1, 0, 4, 0, 128, 0, 0, 0,                    // depth 1, EndIf, after its statement
      // @201 = 7 ; (folded), the "=" and ";" words carry the line start 7
      0x00, 0, 0x10, 0x80, 201, 0, 0, 0, 0x00, 0, 0x00, 0x80, 7, 0, 0, 0,
      0x08, 1, 34, 0, 7, 0, 0, 0, 0x08, 0, 3, 0, 7, 0, 0, 0,
      // If2 marker 0, @201 == 7 ; (line start 24)
      0x00, 0, 0x00, 0x80, 0, 0, 0, 0, 0x00, 0, 0x10, 0x80, 201, 0, 0, 0,
      0x00, 0, 0x00, 0x80, 7, 0, 0, 0, 0x08, 1, 27, 0, 24, 0, 0, 0,
      0x08, 2, 125, 0, 24, 0, 0, 0, 0x08, 0, 3, 0, 24, 0, 0, 0,
      // Jump "start" ; (the string at pool offset 6, line start 38)
      0x01, 0, 0x02, 0x80, 6, 0, 0, 0, 0x08, 1, 107, 0, 38, 0, 0, 0,
      0x08, 0, 3, 0, 38, 0, 0, 0,
      // EndIf marker 1 ; (line start 53)
      0x00, 0, 0x00, 0x80, 1, 0, 0, 0, 0x08, 1, 127, 0, 53, 0, 0, 0,
      0x08, 0, 3, 0, 53, 0, 0, 0,
  };
  EXPECT_EQ(ImageOf(source), want);
  ScriptSlot slot{};
  ASSERT_EQ(DecodeScriptImage(want.data(), want.size(), &slot), 1);
  ASSERT_EQ(slot.codeWordCount, 16u);
  EXPECT_EQ(slot.code[8].type, 125);
  EXPECT_STREQ(slot.pool + slot.code[10].value, "start");
  FreeNameHash(&slot.labelHash);
}

TEST_F(ScriptImage, RoundTripIsByteForByte) {
  const std::vector<uint8_t> image = ImageOf(kSource);
  ASSERT_GE(image.size(), 40u);
  EXPECT_EQ(memcmp(image.data(), "GSX1", 4), 0);
  EXPECT_EQ(GetU32(image, 4), 0x07F20198u);
  EXPECT_EQ(GetU32(image, 8), 40u);  // pool first, then labels, markers and code without gaps
  uint32_t expectOffset = 40;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(GetU32(image, 8 + 8 * i), expectOffset) << i;
    expectOffset += GetU32(image, 12 + 8 * i);
  }
  EXPECT_EQ(expectOffset, image.size());
  EXPECT_EQ(GetU32(image, 20), 2u * 16);  // two labels
  EXPECT_EQ(GetU32(image, 28), 6u * 8);   // six markers

  ScriptSlot slot{};
  ASSERT_EQ(DecodeScriptImage(image.data(), image.size(), &slot), 1);
  EXPECT_EQ(BuildScriptImage(OutputOf(slot)), image);
  EXPECT_STREQ(slot.pool + slot.labels[1].name, "done");
  FreeNameHash(&slot.labelHash);
}

TEST_F(ScriptImage, OtherVersionIsNotUsed) {
  std::vector<uint8_t> image = ImageOf("Wait 1\n");
  EXPECT_EQ(ValidateScriptImage(image.data(), image.size()), 1);
  PutU32(image, 4, 0x07F20197u);
  EXPECT_EQ(ValidateScriptImage(image.data(), image.size()), 0);
  Write("ScrBin/old.gkx", image);
  EXPECT_EQ(LoadScript(-1, "old.gks"), 0);  // and there is no source to fall back on
  EXPECT_EQ(FindLoadedScript(-1, "old.gks"), 0);
}

TEST_F(ScriptImage, ValidationRefusesBadImages) {
  const std::vector<uint8_t> good = ImageOf(kSource);
  const uint32_t poolSize = GetU32(good, 12), labelAt = GetU32(good, 16), markerAt = GetU32(good, 24);
  const uint32_t codeAt = GetU32(good, 32), codeSize = GetU32(good, 36);
  const size_t lastWord = codeAt + codeSize - 8;
  // The first ParamString word of the code.
  size_t stringWord = 0;
  for (size_t at = codeAt; at < codeAt + codeSize; at += 8) {
    if (good[at + 2] == 0x02 && good[at + 3] == 0x80) {
      stringWord = at;
      break;
    }
  }
  ASSERT_NE(stringWord, 0u);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"truncated header", [](std::vector<uint8_t>& im) { im.resize(39); }},
      {"truncated code", [](std::vector<uint8_t>& im) { im.pop_back(); }},
      {"other magic", [](std::vector<uint8_t>& im) { im[3] = '2'; }},
      {"section past the end", [&](std::vector<uint8_t>& im) { PutU32(im, 32, static_cast<uint32_t>(im.size())); }},
      {"huge section", [](std::vector<uint8_t>& im) { PutU32(im, 36, 0xFFFFFFF8u); }},
      {"section inside the header", [](std::vector<uint8_t>& im) { PutU32(im, 8, 8); }},
      {"code size not whole words", [&](std::vector<uint8_t>& im) { PutU32(im, 36, codeSize - 4); }},
      {"command type 408", [&](std::vector<uint8_t>& im) { im[lastWord + 2] = 0x98; im[lastWord + 3] = 0x01; }},
      {"type 0x0200", [&](std::vector<uint8_t>& im) { im[lastWord + 2] = 0x00; im[lastWord + 3] = 0x02; }},
      {"placeholder in code", [&](std::vector<uint8_t>& im) { im[stringWord + 2] = 0x20; }},
      {"unknown operand kind", [&](std::vector<uint8_t>& im) { im[stringWord + 2] = 0x77; }},
      {"pool offset past the end", [&](std::vector<uint8_t>& im) { PutU32(im, stringWord + 4, poolSize); }},
      {"negative pool offset", [&](std::vector<uint8_t>& im) { PutU32(im, stringWord + 4, 0xFFFFFFF0u); }},
      {"label name outside the pool", [&](std::vector<uint8_t>& im) { PutU32(im, labelAt + 4, poolSize + 8); }},
      {"label position 7", [&](std::vector<uint8_t>& im) { PutU32(im, labelAt + 12, 7); }},
      {"label past the code", [&](std::vector<uint8_t>& im) { PutU32(im, labelAt + 12, codeSize + 8); }},
      {"marker position unaligned", [&](std::vector<uint8_t>& im) { PutU32(im, markerAt + 4, 12); }},
      {"marker past the code", [&](std::vector<uint8_t>& im) { PutU32(im, markerAt + 4, codeSize + 8); }},
      {"pool not terminated", [&](std::vector<uint8_t>& im) { im[40 + poolSize - 1] = 'x'; }},
      {"code ends in an operand", [&](std::vector<uint8_t>& im) { im[lastWord + 3] = 0x80; im[lastWord + 2] = 0; }},
      {"operand count over 127", [&](std::vector<uint8_t>& im) { im[lastWord + 1] = 128; }},
  };
  EXPECT_EQ(ValidateScriptImage(good.data(), good.size()), 1);
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.spoil(bad);
    EXPECT_EQ(ValidateScriptImage(bad.data(), bad.size()), 0) << c.what;
    ScriptSlot slot{};
    EXPECT_EQ(DecodeScriptImage(bad.data(), bad.size(), &slot), 0) << c.what;
    EXPECT_EQ(slot.codeWordCount, 0u) << c.what;
  }
  EXPECT_TRUE(Logged("Script image refused"));
  // Positions -1 (none) and at the very end of the code are real.
  std::vector<uint8_t> edge = good;
  PutU32(edge, labelAt + 12, 0xFFFFFFFFu);
  PutU32(edge, markerAt + 4, codeSize);
  EXPECT_EQ(ValidateScriptImage(edge.data(), edge.size()), 1);
}

TEST_F(ScriptImage, ARefusedImageFallsBackToTheSource) {
  std::vector<uint8_t> bad = ImageOf("Wait 1\n");
  bad[bad.size() - 6] = 0x00;  // the last word's type becomes 0x0200
  bad[bad.size() - 5] = 0x02;
  Write("ScrBin/f.gkx", bad);
  Write("Script/f.gks", "Wait 2\n");
  Age("Script/f.gks", -100);  // older than the image: the image is tried first
  const int s = LoadScript(-1, "f.gks");
  ASSERT_NE(s, 0);
  const ScriptSlot* slot = GetScriptSlot(s);
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(slot->codeWordCount, 3u);
  EXPECT_EQ(slot->code[0].value, 2);
  EXPECT_TRUE(Logged("Script image refused"));
  EXPECT_EQ(Read("ScrBin/f.gkx"), ImageOf("Wait 2\n"));  // rewritten from the source
}

}  // namespace
