// The extended draw slots: claiming, reuse with the old parameters, a full
// table, releasing, purging, Chr 0's one slot, the value operations on a
// parameter, and the saved records put back.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "effects/effects_view.h"
#include "effects/saved_effects.h"
#include "effects_fixture.h"
#include "graphics/chr_commands.h"
#include "graphics/draw_chr.h"
#include "support/operands.h"

namespace {

using ExtDrawSlots = EffectsTest;

int32_t Owner(int32_t slot) {
  uint8_t rec[kExtDrawSlotRecordBytes];
  ReadExtDrawSlotRecord(slot, rec);
  int32_t owner;
  std::memcpy(&owner, rec, 4);
  return owner;
}

TEST_F(ExtDrawSlots, ClaimReleasePurgeAsOneSequence) {
  enum Act { Alloc, Free, Purge, SetP, GetP, Make, Delete, OwnerOf };
  struct Step {
    Act act;
    int32_t a, b;
    int32_t expected;  // Alloc: slot; GetP: value; OwnerOf: owner
  };
  const Step steps[] = {
      {Make, 0, 0, 0},      {Make, 5, 0, 0},      {Make, 6, 0, 0},      {Make, 7, 0, 0},
      {Alloc, 5, 0, 1},     {Alloc, 5, 0, 1},     // twice for one Chr: the same slot
      {Alloc, 6, 0, 2},     {SetP, 1, 3, 0},      // P3 of slot 1 = 1003
      {Free, 1, 0, 0},      {OwnerOf, 1, 0, 0},   {GetP, 1, 3, 1003},  // freed, parameters kept
      {Alloc, 7, 0, 1},     {GetP, 1, 3, 1003},   // the freed slot comes back with the old values
      {Free, 0, 0, 0},      {Free, 1502, 0, 0},   {Free, -3, 0, 0},    // ignored
      {OwnerOf, 1, 0, 7},   {OwnerOf, 2, 0, 6},
      {Alloc, 0, 0, 3},     {Alloc, 0, 0, 3},     // Chr 0 holds one slot, marked beside the record,
      {OwnerOf, 3, 0, 0},   {Alloc, 8, 0, 4},     // which the next Chr does not get
      {Delete, 6, 0, 0},    {Purge, 0, 0, 0},     // Chr 6 gone and Chr 8 never made: freed
      {OwnerOf, 2, 0, 0},   {OwnerOf, 4, 0, 0},   {OwnerOf, 1, 0, 7},  {Alloc, 0, 0, 3},
      {Delete, 0, 0, 0},    {Purge, 0, 0, 0},     // Chr 0 gone: its slot is free again
      {Alloc, 9, 0, 2},     {Alloc, 10, 0, 3},
      {Make, 0, 0, 0},      {Alloc, 0, 0, 4},     {Free, 4, 0, 0},      {Alloc, 11, 0, 4},
      {Alloc, 1501, 0, 0},  {Alloc, -1, 0, 0},    // not a Chr id
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    switch (s.act) {
      case Alloc: EXPECT_EQ(AllocExtDrawSlot(s.a), s.expected); break;
      case Free: EXPECT_EQ(FreeExtDrawSlot(s.a), 0); break;
      case Purge: PurgeExtDrawSlots(); break;
      case SetP: AccessExtDrawParam(s.a, s.b, 1003, 0); break;
      case GetP: EXPECT_EQ(AccessExtDrawParam(s.a, s.b, 0, 255), s.expected); break;
      case Make: CreateChr(s.a); break;
      case Delete: FreeChr(s.a); break;
      case OwnerOf: EXPECT_EQ(Owner(s.a), s.expected); break;
    }
  }
  EXPECT_TRUE(Logged("index 1502"));
}

TEST_F(ExtDrawSlots, FullTableGivesSlotZeroAndTheChrDrawsWithZeros) {
  // Every Chr id claims one: the last goes to Chr 0.
  for (int32_t chr = 1; chr < kChrCount; ++chr) ASSERT_EQ(AllocExtDrawSlot(chr), chr);
  EXPECT_EQ(AllocExtDrawSlot(0), kExtDrawSlotCount);
  EXPECT_EQ(AllocExtDrawSlot(700), 700);  // its own is still found
  for (int32_t slot = 1; slot <= kExtDrawSlotCount; ++slot) AccessExtDrawParam(slot, 0, 77, 0);
  // Chr 5's slot is taken over by another owner: nothing is left for it.
  Effects.ExtDrawSlotTable[4].owner = 1500;
  MakeSurf(1, 4, 4, 0xFF102030u);
  ChrRecord* c = ShowChr(5, 1, 0, 0, 4, 4);
  Operands().Ints({5, 3}).Run(RunCExtDraw);
  EXPECT_EQ(c->extDrawSlot, 0);
  EXPECT_EQ(c->extDrawMode, 4);
  MakeSurf(2, 8, 8);
  DrawChr(2, 5, nullptr);
  EXPECT_EQ(Graphics.LastDrawCall.slot, 32 + 3);
  EXPECT_EQ(Graphics.LastDrawCall.p0, 0);
}

TEST_F(ExtDrawSlots, ValueOperationsOnAParameter) {
  struct Case {
    int32_t start, value, op, expected;
  };
  const Case cases[] = {
      {0x0F, 0x7, 0, 0x7},       {0x0F, 0x30, 1, 0x3F},   {0x0F, 0x3, 2, 0x0C},     {0x0F, 0x3C, 3, 0x0C},
      {0x0F, 0x3C, 4, 0x33},     {7, 5, 16, 12},          {7, 9, 17, -2},           {-3, 7, 18, -21},
      {-3, 7, 34, -21},          {-7, 2, 19, -3},         {-7, 2, 35, -3},          {-7, 2, 20, -1},
      {INT_MAX, 1, 16, INT_MIN}, {INT_MIN, 1, 17, INT_MAX}, {0x10000, 0x10000, 18, 0},  // wrap
      {INT_MIN, -1, 19, INT_MIN}, {INT_MIN, -1, 35, INT_MIN}, {INT_MIN, -1, 20, 0},     // no trap
      {41, 0, 19, 41},           {41, 0, 35, 41},         {41, 0, 20, 41},          // by 0: unchanged
      {41, 5, 255, 41},          {41, 5, 5, 41},          {41, 5, 128, 41},         // others only read
  };
  const int32_t slot = AllocExtDrawSlot(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " op " << c.op << " " << c.value);
    AccessExtDrawParam(slot, 18, c.start, 0);
    EXPECT_EQ(AccessExtDrawParam(slot, 18, c.value, c.op), c.expected);
    EXPECT_EQ(ExtDrawSlotParams(slot)[18], c.expected);
  }
  EXPECT_TRUE(Logged("divided by 0"));
}

TEST_F(ExtDrawSlots, BadSlotsAndParametersChangeNothing) {
  const int32_t slot = AllocExtDrawSlot(3);
  AccessExtDrawParam(slot, 0, 5, 0);
  for (int32_t n : {-1, 19, 1000}) EXPECT_EQ(AccessExtDrawParam(slot, n, 9, 0), 0);
  for (int32_t s : {0, -1, 1502}) EXPECT_EQ(AccessExtDrawParam(s, 0, 9, 0), 0);
  EXPECT_EQ(AccessExtDrawParam(slot, 0, 0, 255), 5);
  EXPECT_TRUE(Logged("ExtDrawSlot parameter: index 19"));
  EXPECT_TRUE(Logged("ExtDrawSlotTable: index 1502"));
  // Slot 0 is no fault: nothing logged for it.
  log_.clear();
  EXPECT_EQ(AccessExtDrawParam(0, 0, 9, 0), 0);
  EXPECT_EQ(ExtDrawSlotParams(0), nullptr);
  EXPECT_TRUE(log_.empty());
}

TEST_F(ExtDrawSlots, SavedRecordsComeBackOwnedByTheirChr) {
  CreateChr(12);
  const int32_t slot = AllocExtDrawSlot(12);
  for (int n = 0; n < kExtDrawParamCount; ++n) AccessExtDrawParam(slot, n, 100 + n, 0);
  std::vector<uint8_t> rec(kExtDrawSlotRecordBytes);
  ASSERT_EQ(ReadExtDrawSlotRecord(slot, rec.data()), 1);
  // Little-endian words: owner 12, then P0 = 100 ... P18 = 118.
  EXPECT_EQ(rec[0], 12);
  EXPECT_EQ(rec[4], 100);
  EXPECT_EQ(rec[76], 118);
  EXPECT_EQ(rec[77], 0);

  std::vector<uint8_t> zeros(kExtDrawSlotRecordBytes, 0xEE);
  EXPECT_EQ(ReadExtDrawSlotRecord(0, zeros.data()), 0);
  EXPECT_EQ(zeros, std::vector<uint8_t>(kExtDrawSlotRecordBytes, 0));

  // A crafted record names Chr 12 as its owner: restored for Chr 40, the
  // slot is Chr 40's, and Chr 12 keeps its own.
  ResetEffects();
  AllocExtDrawSlot(12);
  const int32_t restored = RestoreExtDrawSlot(40, rec.data());
  EXPECT_EQ(restored, 2);
  EXPECT_EQ(Owner(restored), 40);
  EXPECT_EQ(AccessExtDrawParam(restored, 18, 0, 255), 118);
  EXPECT_EQ(AllocExtDrawSlot(12), 1);
  EXPECT_EQ(AllocExtDrawSlot(40), 2);

  // Chr 0's restored slot keeps owner 0 and is marked taken.
  const int32_t chr0 = RestoreExtDrawSlot(0, rec.data());
  EXPECT_EQ(chr0, 3);
  EXPECT_EQ(Owner(chr0), 0);
  EXPECT_EQ(AllocExtDrawSlot(41), 4);

  // A full table: 0, nothing copied.
  for (int32_t slot = 5; slot <= kExtDrawSlotCount; ++slot)
    Effects.ExtDrawSlotTable[slot - 1].owner = 1500, Effects.ExtDrawSlotTable[slot - 1].params[0] = -5;
  EXPECT_EQ(RestoreExtDrawSlot(77, rec.data()), 0);
  int changed = 0;
  for (const ExtDrawSlot& s : Effects.ExtDrawSlotTable) changed += s.owner != 1500 || s.params[0] != -5 ? 0 : 1;
  EXPECT_EQ(changed, kExtDrawSlotCount - 4);
}

}  // namespace
