#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/arith.h"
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
