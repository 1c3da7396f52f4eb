#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/arith.h"
#include "base/c_number.h"
#include "base/checked.h"
#include "base/debug_log.h"
#include "base/sjis.h"

TEST(Sjis, CopyCutsAtWholeCharacters) {
  // "a" then two double-byte characters (0x82 0xA0, 0x95 0x5C: trail byte is a backslash).
  const char src[] = "a\x82\xA0\x95\x5C";
  struct Case { size_t cap; const char* want; };
  std::vector<Case> cases = {{1, ""}, {2, "a"}, {3, "a"}, {4, "a\x82\xA0"}, {5, "a\x82\xA0"}, {6, src}, {64, src}};
  for (const Case& c : cases) {
    char dst[64];
    memset(dst, 'x', sizeof dst);
    CopySjisBounded(dst, c.cap, src);
    EXPECT_STREQ(dst, c.want) << "cap " << c.cap;
  }
}

TEST(Arith, DefinedEdgeValues) {
  bool ok = true;
  EXPECT_EQ(DefinedDiv(7, 0, &ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(DefinedDiv(INT32_MIN, -1, &ok), INT32_MIN);
  EXPECT_TRUE(ok);
  EXPECT_EQ(DefinedRem(INT32_MIN, -1), 0);
  EXPECT_EQ(DefinedRem(-7, 2), -1);
  EXPECT_EQ(WrapAdd(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(FloatToInt32(0.0 / 0.0), INT32_MIN);
  EXPECT_EQ(FloatToInt32(3e9), INT32_MIN);
  EXPECT_EQ(FloatToInt32(-2.9), -2);
}

TEST(Checked, OutOfRangeLogsAndGivesNone) {
  std::vector<std::string> lines;
  auto old = SetDebugLogSink([&](uint32_t, const std::string& line) { lines.push_back(line); });
  int table[4] = {1, 2, 3, 4};
  EXPECT_EQ(CheckedAt(table, 3, "T"), &table[3]);
  EXPECT_EQ(CheckedAt(table, 4, "T"), nullptr);
  EXPECT_EQ(CheckedAt(table, -1, "T"), nullptr);
  SetDebugLogSink(old);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("T"), std::string::npos);
}

TEST(CNumber, ReadsAsStrtolThenStrtoulOnA32BitLong) {
  // Text, the value, and how many bytes the number takes (0: none read, the
  // output keeps its sentinel).
  struct Case { const char* text; int32_t want; size_t used; };
  const Case cases[] = {
      {"0", 0, 1},
      {"123,", 123, 3},
      {"-45 ", -45, 3},
      {"+7x", 7, 2},
      {"0x1F", 31, 4},
      {"0XfFz", 255, 4},
      {"-0x10", -16, 5},
      {"017", 15, 3},
      {"089", 0, 1},           // a leading 0 reads octal: 8 is no octal digit
      {"0x", 0, 1},            // "0x" with no hex digit after it is the number 0
      {"0xg", 0, 1},
      {"2147483647", INT32_MAX, 10},
      {"-2147483648", INT32_MIN, 11},
      // Beyond the signed range: read again as unsigned 32-bit.
      {"2147483648", INT32_MIN, 10},
      {"0xFFFFFFFF", -1, 10},
      {"4294967295", -1, 10},
      {"037777777777", -1, 12},
      {"-2147483649", INT32_MAX, 11},   // strtoul negates the magnitude
      {"-4294967295", 1, 11},
      // Beyond 32 bits: 0xFFFFFFFF, whatever the sign, all digits taken.
      {"4294967296", -1, 10},
      {"0x123456789ABCDEF0123", -1, 21},
      {"-99999999999999999999", -1, 21},
      // No number.
      {"", 0x5A5A, 0},
      {"-", 0x5A5A, 0},
      {"+ 1", 0x5A5A, 0},
      {"x1", 0x5A5A, 0},
      {" 1", 0x5A5A, 0},     // blanks are the caller's to skip
      {",", 0x5A5A, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0x5A5A;
    const char* end = ReadCNumber(c.text, &v);
    EXPECT_EQ(v, c.want) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
  }
}
