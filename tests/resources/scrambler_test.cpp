#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/build_settings.h"
#include "platform/clock.h"
#include "resources/scrambler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Restores the start-up key and modes after each test.
class Scrambler : public ::testing::Test {
 protected:
  void TearDown() override {
    SetScrambleKeyMode(0);
    DeriveScrambleKey(build_settings::kScrambleStartKey);
    SetTrailerWordMode(0);
    DeriveTrailerWord(build_settings::kTrailerWordInitial);
  }
};

Bytes Scramble(const Bytes& payload) {
  Bytes b(payload);
  b.resize(payload.size() + 12);
  uint32_t n = static_cast<uint32_t>(payload.size());
  EXPECT_EQ(ScrambleBuffer(b.data(), &n, 0), 1);
  b.resize(n);
  return b;
}

// Images as the build's constants make them, worked out by hand from the
// transform and the key derivations (not by this code): archives and saves
// already written must keep reading back, and the same payload must keep
// scrambling to the same bytes.
TEST_F(Scrambler, KnownAnswersForEachKeyMode) {
  struct Case {
    const char* what;
    int keyMode;
    uintptr_t keyArgument;  // a value in mode 0, text in mode 1
    uint32_t key;
    int trailerMode;
    uint32_t trailerArgument;
    Bytes payload, image;
  };
  // Mode 2 reads 2024-05-15 (a Wednesday) 12:34:56 UTC and 123456 ms:
  // v = 56 * 34 - (2024 + 5 * 15 + 123456 + 12 * 3), key = v * M + A.
  const PlatformSystemTime when{2024, 5, 3, 15, 12, 34, 56, 0};
  const Case cases[] = {
      {"mode 0, the start-up key and the initial trailer", 0, build_settings::kScrambleStartKey, 0x5A3C9E17u, 0, 0,
       Bytes{'V', 'o', 'r', 'l', 'a', 'n', 'e'},
       Bytes{0xCE, 0x61, 0x4F, 0xE7, 0xBE, 0x8F, 0x20, 0xDA, 0x35, 0xFE, 0xFF, 0x96, 0x24, 0x29, 0x7F, 0xCB}},
      {"mode 1, a hash of text", 1, reinterpret_cast<uintptr_t>("QX7D_Save"), 0x3C5CF01Cu, 0, 0x00C0FFEEu,
       Bytes{'s', 'a', 'v', 'e', ' ', 'd', 'a', 't', 'a', '!'},
       Bytes{0xCD, 0xA6, 0x37, 0x1C, 0x95, 0x67, 0xD6, 0x3B, 0xEC, 0x1B, 0x18, 0xAF, 0x13, 0x04, 0xE4, 0x98, 0x1E, 0x00,
             0xF9, 0x78}},
      {"mode 2, from the clock (the trailer too)", 2, 0, 0xD4D2969Eu, 2, 0, Bytes{0x81, 0x40, 0x82, 0xA0},
       Bytes{0xE2, 0xD2, 0x8D, 0xEA, 0xA7, 0x38, 0x69, 0xA7, 0xA6, 0x96, 0xD2, 0xD4}},
  };
  const bool manual = PlatformIsManualClock();
  PlatformUseManualClock(true);
  PlatformSetClock(123456);
  PlatformSetCalendarOverride(&when);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetScrambleKeyMode(c.keyMode);
    DeriveScrambleKey(c.keyArgument);
    EXPECT_EQ(GetScrambleKey(), c.key);
    // Mode 0 without a derivation keeps the initial trailer word.
    if (c.trailerArgument != 0 || c.trailerMode != 0) {
      SetTrailerWordMode(c.trailerMode);
      DeriveTrailerWord(c.trailerArgument);
    }
    EXPECT_EQ(Scramble(c.payload), c.image);
    Bytes stored = c.image;
    uint32_t n = static_cast<uint32_t>(stored.size());
    ASSERT_EQ(DescrambleBuffer(stored.data(), &n), 1);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + n), c.payload);
  }
  PlatformSetCalendarOverride(nullptr);
  PlatformUseManualClock(manual);
}

TEST_F(Scrambler, RoundTripsPayloadsOfZeroToNineBytes) {
  const uint32_t expectedImage[] = {8, 12, 12, 12, 12, 16, 16, 16, 16, 20};
  for (uint32_t len = 0; len <= 9; ++len) {
    SCOPED_TRACE(len);
    Bytes payload(len);
    for (uint32_t i = 0; i < len; ++i) payload[i] = static_cast<uint8_t>(0xA0 + i);
    Bytes image = Scramble(payload);
    ASSERT_EQ(image.size(), expectedImage[len]);
    if (len >= 4) {
      EXPECT_NE(0, memcmp(image.data(), payload.data(), 4));
    }
    // The trailer word may change in between; it is never compared.
    DeriveTrailerWord(0x1234 + len);
    uint32_t n = static_cast<uint32_t>(image.size());
    ASSERT_EQ(DescrambleBuffer(image.data(), &n), 1);
    EXPECT_EQ(n, len);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + len), payload);
  }
}

TEST_F(Scrambler, RefusesBadImages) {
  Bytes image = Scramble(Bytes{1, 2, 3, 4, 5});
  // No payload length rounds up to an image of 9 bytes.
  Bytes nine = Scramble(Bytes{1});
  nine.push_back(0);
  uint32_t n = 9;
  EXPECT_EQ(DescrambleBuffer(nine.data(), &n), 0);
  EXPECT_EQ(n, 9u);

  // Another key.
  DeriveScrambleKey(build_settings::kScrambleStartKey ^ 0x10000u);
  n = static_cast<uint32_t>(image.size());
  EXPECT_EQ(DescrambleBuffer(image.data(), &n), 0);
  EXPECT_EQ(n, 16u);

  // Too short to hold a trailer.
  uint8_t tiny[7] = {};
  n = 7;
  EXPECT_EQ(DescrambleBuffer(tiny, &n), 0);
}

TEST_F(Scrambler, RefusesAnEightByteImageClaimingNearlyFourGigabytes) {
  // An image whose stored length is 0xFFFFFFFE: rounded up in 32 bits it
  // wraps to 0, and 0 + 8 is the image size.
  Bytes image = Scramble(Bytes{});
  ASSERT_EQ(image.size(), 8u);
  // The first word decodes as (c - k) ^ s with k = 4 + key - D and s the
  // plain value 0 read back from a genuine image.
  uint32_t c0 = image[0] | image[1] << 8 | image[2] << 16 | uint32_t(image[3]) << 24;
  uint32_t k0 = 4 + GetScrambleKey() - build_settings::kScrambleD;
  uint32_t crafted = (0xFFFFFFFEu ^ (c0 - k0)) + k0;
  for (int i = 0; i < 4; ++i) image[i] = static_cast<uint8_t>(crafted >> (8 * i));
  Bytes check = image;
  uint32_t n = 8;
  EXPECT_EQ(DescrambleBuffer(check.data(), &n), 0);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(check[0], 0xFE);  // the crafted length was really read back
}

TEST_F(Scrambler, GrowsTheBlockInPlaceOrChangesNothing) {
  // Room for the 28-byte image of 20 bytes: scrambled where it lies.
  uint8_t* roomy = static_cast<uint8_t*>(malloc(64));
  for (int i = 0; i < 20; ++i) roomy[i] = static_cast<uint8_t>(i + 1);
  uint32_t n = 20;
  ASSERT_EQ(ScrambleBuffer(roomy, &n, 1), 1);
  EXPECT_EQ(n, 28u);
  ASSERT_EQ(DescrambleBuffer(roomy, &n), 1);
  EXPECT_EQ(n, 20u);
  EXPECT_EQ(roomy[19], 20);
  free(roomy);

  // A block of exactly its payload cannot hold the trailer where it lies.
  uint8_t* tight = static_cast<uint8_t*>(malloc(20));
  memset(tight, 0x33, 20);
  n = 20;
  EXPECT_EQ(ScrambleBuffer(tight, &n, 1), 0);
  EXPECT_EQ(n, 20u);
  EXPECT_EQ(Bytes(tight, tight + 20), Bytes(20, 0x33));
  free(tight);
}

TEST_F(Scrambler, KeyModes) {
  EXPECT_EQ(SetScrambleKeyMode(7), 0);  // asks only
  EXPECT_EQ(SetScrambleKeyMode(-1), 0);
  EXPECT_EQ(SetScrambleKeyMode(1), 1);
  // Only the first 12 characters count.
  DeriveScrambleKey(reinterpret_cast<uintptr_t>("abcdefghijklXYZ"));
  uint32_t a = GetScrambleKey();
  DeriveScrambleKey(reinterpret_cast<uintptr_t>("abcdefghijklABC"));
  EXPECT_EQ(GetScrambleKey(), a);
  DeriveScrambleKey(reinterpret_cast<uintptr_t>("abcdefghijkX"));
  EXPECT_NE(GetScrambleKey(), a);
  // Bytes above 0x7F count as signed, whatever the platform's char.
  DeriveScrambleKey(reinterpret_cast<uintptr_t>("\x81"));
  uint32_t c = static_cast<uint32_t>(-127);
  uint32_t expected = c - (c + build_settings::kScrambleM) * build_settings::kScrambleH0 + build_settings::kScrambleA;
  EXPECT_EQ(GetScrambleKey(), expected);

  EXPECT_EQ(SetTrailerWordMode(0), 0);
  DeriveTrailerWord(99);
  EXPECT_EQ(GetTrailerWord(), 99u);
  EXPECT_EQ(SetScrambleKeyMode(9), 1);
}

}  // namespace
