// Skip flags as the shell drives them (the global save has tests of its own).
#include <gtest/gtest.h>

#include "progress/skip.h"

namespace {

TEST(SkipFlags, UpdateDerivesTheActiveBits) {
  struct Case {
    int32_t start, bits, op, want;
  };
  const Case cases[] = {
      {0x01000100, 0x400, 1, 0x01000D08},         // skip request: skip active and mode bit
      {0x01000D08, 0x400, 2, 0x01000108},         // request gone: active off, 0x8 stays
      {0x01000100, 0x4000000, 1, 0x0D000108},     // auto request: auto active and mode bit
      {0x0D000108, 0x4000000, 2, 0x01000108},
      {0x7FFFFFFF, 0x00000100, 0, 0x00000100},    // any other op replaces
      {0x00000000, 0x00000800, 0, 0x00000000},    // active without a request is dropped
  };
  for (const Case& c : cases) {
    SkipFlags = c.start;
    UpdateSkipFlags(c.bits, c.op);
    EXPECT_EQ(SkipFlags, c.want) << std::hex << c.start << " " << c.bits << " op " << c.op;
  }
  ResetSkipState();
  EXPECT_EQ(SkipFlags, kSkipFlagsInitial);
}

}  // namespace
