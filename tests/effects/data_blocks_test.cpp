// The data block slots: allocation releases whatever the slot held, the
// shared release, 0-byte blocks, refused requests, and the checked view.
#include <gtest/gtest.h>

#include <cstdint>

#include "effects/data_blocks.h"
#include "effects_fixture.h"

namespace {

using DataBlocks = EffectsTest;

TEST_F(DataBlocks, AllocationReplacesAndTheReleaseClears) {
  uint8_t* first = AllocDataBlock(3, 16);
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(first[i], 0);
  first[5] = 9;
  uint8_t* second = AllocDataBlock(3, 8);  // the old block goes back to the heap (ASan sees a leak otherwise)
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(DataBlockSlotAt(3)->byteSize, 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(second[i], 0);

  // A 0-byte block is a real block, and replacing it releases it.
  for (int i = 0; i < 100; ++i) ASSERT_NE(AllocDataBlock(4, 0), nullptr);
  EXPECT_FALSE(ViewDataBlock(4).Empty());
  EXPECT_EQ(ViewDataBlock(4).size, 0u);
  ReleaseDataBlock(4);
  EXPECT_TRUE(ViewDataBlock(4).Empty());
  EXPECT_EQ(DataBlockSlotAt(4)->byteSize, 0u);
  ReleaseDataBlock(4);  // an empty slot stays as it is

  // A slot that kept its size after the heap refused stays so on release.
  DataBlockSlotAt(5)->byteSize = 40;
  ReleaseDataBlock(5);
  EXPECT_EQ(DataBlockSlotAt(5)->byteSize, 40u);
  EXPECT_TRUE(ViewDataBlock(5).Empty());  // readers see no block whatever the size says
}

TEST_F(DataBlocks, RefusedRequestsLeaveTheSlot) {
  ASSERT_NE(AllocDataBlock(7, 12), nullptr);
  EXPECT_EQ(AllocDataBlock(7, uint64_t{1} << 32), nullptr);
  EXPECT_EQ(ViewDataBlock(7).size, 12u);
  for (int64_t slot : {-1, 32, 1000}) {
    EXPECT_EQ(AllocDataBlock(slot, 4), nullptr);
    EXPECT_TRUE(ViewDataBlock(slot).Empty());
    ReleaseDataBlock(slot);
  }
  EXPECT_TRUE(Logged("DataBlockSlot: index 32"));
  EXPECT_TRUE(Logged("do not fit"));
}

TEST_F(DataBlocks, TheViewKeepsEveryAccessInsideTheBlock) {
  ASSERT_NE(AllocDataBlock(0, 10), nullptr);
  const DataBlockView v = ViewDataBlock(0);
  struct Case {
    int64_t offset, length;
    bool fits;
  };
  const Case cases[] = {{0, 10, true},  {6, 4, true},         {10, 0, true},     {7, 4, false},
                        {11, 0, false}, {-1, 2, false},       {2, -1, false},    {INT64_MAX, 1, false},
                        {4, INT64_MAX, false}, {INT64_MAX, INT64_MAX, false}};
  for (const Case& c : cases) EXPECT_EQ(v.Fits(c.offset, c.length), c.fits) << c.offset << "+" << c.length;
  uint32_t word = 0;
  EXPECT_TRUE(v.Write<uint32_t>(6, 0xA1B2C3D4u));
  EXPECT_TRUE(v.Read(6, &word));
  EXPECT_EQ(word, 0xA1B2C3D4u);
  EXPECT_EQ(v.bytes[6], 0xD4);  // little-endian
  word = 5;
  EXPECT_FALSE(v.Read(7, &word));
  EXPECT_FALSE(v.Write<uint32_t>(8, 1));
  EXPECT_EQ(word, 5u);
  EXPECT_EQ(v.At(9, 2), nullptr);
  EXPECT_FALSE(DataBlockView{}.Fits(0, 0));
}

}  // namespace
