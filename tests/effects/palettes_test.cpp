// Palettes in the data block slots: files of whole and partial words, load
// failures and their log line, the entry operations, groups, one release
// for every kind, and commands refusing what lies outside the palette, the
// slots or the register file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "effects/data_blocks.h"
#include "effects/effects_commands.h"
#include "effects/palettes.h"
#include "effects_fixture.h"
#include "graphics/picture_fixtures.h"
#include "platform/process.h"
#include "script/command_handlers.h"
#include "script/registers.h"
#include "support/operands.h"

namespace {

class Palettes : public EffectsTest {
 protected:
  std::string folder_;
  void SetUp() override {
    EffectsTest::SetUp();
    folder_ = MakeGameFolder();
    ASSERT_FALSE(folder_.empty());
    ASSERT_TRUE(PlatformSetCurrentFolder(folder_));
    for (int32_t& r : RegisterFile) r = -7;
  }
  void TearDown() override {
    EffectsTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  void Palette(const std::string& name, const std::vector<uint8_t>& bytes) { WriteFile(folder_ + "/Graph/" + name, bytes); }
  static uint32_t Entry(int32_t slot, int i) {
    uint32_t e = 0;
    EXPECT_TRUE(ViewDataBlock(slot).Read(int64_t{i} * 4, &e));
    return e;
  }
  static uint32_t Entries(int32_t slot) { return ViewDataBlock(slot).size / 4; }
};

TEST_F(Palettes, FilesOfWholeAndPartialWords) {
  Palette("p10", {0x10, 0x20, 0x30, 0x40, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
  Palette("p3", {1, 2, 3});
  Palette("p0", {});
  struct Case {
    const char* name;
    bool loads;
    uint32_t entries;
    int32_t reg;  // what register 100 holds afterwards
  };
  const Case cases[] = {{"p10", true, 2, 2}, {"p3", true, 0, 0}, {"p0", false, 0, -7}, {"none", false, 0, -7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEffects();
    RegisterFile[100] = -7;
    log_.clear();
    Operands().Int(4).Str(c.name).Int(100).Run(RunPalLoad);
    EXPECT_EQ(RegisterFile[100], c.reg);
    EXPECT_EQ(!ViewDataBlock(4).Empty(), c.loads);
    EXPECT_EQ(Entries(4), c.entries);
    EXPECT_EQ(Logged(std::string("Palette Load Error:[") + c.name + "]\n"), !c.loads);
  }
  Operands().Int(4).Str("p10").Int(100).Run(RunPalLoad);
  EXPECT_EQ(Entry(4, 0), 0x40302010u);
  EXPECT_EQ(Entry(4, 1), 0xDDCCBBAAu);
  Operands().Int(5).Str("p10").Int(-1).Run(RunPalLoad);  // no register asked for
  EXPECT_EQ(Entries(5), 2u);
}

TEST_F(Palettes, OneReleaseForEveryKind) {
  Palette("p10", std::vector<uint8_t>(10, 1));
  // A block of another kind (say a warp grid) in slot 6: a load that finds
  // its file replaces it, one that does not leaves it.
  ASSERT_NE(AllocDataBlock(6, 36), nullptr);
  Operands().Int(6).Str("missing").Int(-1).Run(RunPalLoad);
  EXPECT_EQ(ViewDataBlock(6).size, 36u);
  Operands().Int(6).Str("p10").Int(-1).Run(RunPalLoad);
  EXPECT_EQ(ViewDataBlock(6).size, 8u);
  // Every free row of the block kinds is the one release.
  for (int row : {218, 224, 228, 233}) EXPECT_EQ(CommandRunHandlers[row], &RunPalFree) << row;
  ASSERT_NE(AllocDataBlock(7, 64), nullptr);  // a line table's size
  Operands().Int(7).Run(RunPalFree);
  EXPECT_TRUE(ViewDataBlock(7).Empty());
  EXPECT_EQ(DataBlockSlotAt(7)->byteSize, 0u);
  // Repeated zero-entry palettes leak nothing (the leak checker would see).
  for (int i = 0; i < 50; ++i) Operands().Ints({8, 0}).Run(RunPalAlloc);
  EXPECT_FALSE(ViewDataBlock(8).Empty());
  Operands().Ints({8, 0, 0x00FF00FF, 0, 0, 0, 0}).Run(RunPalSetGroup);  // a palette of 0 entries: nothing
}

TEST_F(Palettes, EntryOperations) {
  struct Case {
    uint32_t entry, colour;
    int32_t mode, amount;
    uint32_t expected;
  };
  const Case cases[] = {
      {0x00102030u, 0x00FF0000u, 2, 128, 0x00902030u},  // red 16 + 255 x 128 / 255 = 144
      {0x00F0F0F0u, 0x00808080u, 2, 255, 0x00FFFFFFu},  // add stops at 255
      {0x00101010u, 0x00808080u, 3, 255, 0x00000000u},  // subtract stops at 0
      {0x00000000u, 0x00FFFFFFu, 1, 128, 0x00808080u},  // blend (255 - a) x e + a x c, / 255
      {0x00FF0000u, 0x000000FFu, 1, 1000, 0x000000FFu}, // the amount counts as 255
      {0x00FF0000u, 0x000000FFu, 1, -5, 0x00FF0000u},   // ... and as 0
      {0xAA102030u, 0x00000000u, 1, 0, 0x00102030u},    // modes 1-3 drop the fourth byte
      {0xAA102030u, 0x00000000u, 3, 0, 0x00102030u},
      {0xAA102030u, 0x55000000u, 0, 99, 0x55000000u},   // any other mode sets the colour whole
      {0xAA102030u, 0x00445566u, 7, 99, 0x00445566u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PalEntryOp(c.entry, c.colour, c.mode, c.amount), c.expected) << std::hex << c.entry << " mode " << c.mode;
}

TEST_F(Palettes, GroupsAndSingleEntries) {
  struct Case {
    int32_t mask, orBits, match;
    std::vector<int> changed;
  };
  const Case cases[] = {
      {3, 0, 2, {2, 6}},
      {0, 5, 5, {0, 1, 2, 3, 4, 5, 6, 7}},  // mask 0, or equal to match: all
      {0, 5, 4, {}},                        // or unlike match: none
      {6, 1, 5, {4, 5}},
  };
  for (const Case& c : cases) {
    Operands().Ints({2, 8}).Run(RunPalAlloc);
    Operands().Ints({2, c.mask, c.orBits, c.match, 0x7F123456, 0, 0}).Run(RunPalSetGroup);
    for (int i = 0; i < 8; ++i) {
      const bool want = std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
      EXPECT_EQ(Entry(2, i), want ? 0x7F123456u : 0u) << "mask " << c.mask << " entry " << i;
    }
  }
  Operands().Ints({2, 7, 0x00FFFFFF, 0, 0}).Run(RunPalSet);
  Operands().Ints({2, 7, 0x00010101, 3, 255}).Run(RunPalSet);
  EXPECT_EQ(Entry(2, 7), 0x00FEFEFEu);
  Operands().Ints({2, 3, 5, 50}).Run(RunPalGet);
  EXPECT_EQ(RegisterFile[49], -7);
  EXPECT_EQ(RegisterFile[50], 0);
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[54]), 0x00FEFEFEu);
  EXPECT_EQ(RegisterFile[55], -7);
}

TEST_F(Palettes, HostileOperandsChangeNothing) {
  Operands().Ints({1, 4}).Run(RunPalAlloc);
  Operands().Ints({1, 2, 0x00ABCDEF, 0, 0}).Run(RunPalSet);
  const uint32_t entry2 = 0x00ABCDEFu;
  struct Case {
    const char* what;
    RunHandler handler;
    std::vector<int32_t> operands;
  };
  const Case cases[] = {
      {"a slot past the table", RunPalAlloc, {32, 4}},
      {"a negative slot", RunPalAlloc, {-1, 4}},
      {"a negative count", RunPalAlloc, {1, -1}},
      {"4n past 32 bits", RunPalAlloc, {1, 0x40000000}},
      {"an entry past the palette", RunPalSet, {1, 4, 0, 0, 0}},
      {"a negative entry", RunPalSet, {1, -1, 0, 0, 0}},
      {"set in a slot past the table", RunPalSet, {40, 0, 0, 0, 0}},
      {"group in a slot without a block", RunPalSetGroup, {3, 0, 0, 0, 0, 0, 0}},
      {"get past the palette", RunPalGet, {1, 2, 3, 10}},
      {"get before the palette", RunPalGet, {1, -1, 2, 10}},
      {"a negative get count", RunPalGet, {1, 0, -2, 10}},
      {"get into registers past the file", RunPalGet, {1, 0, 2, 4999}},
      {"get into a negative register", RunPalGet, {1, 0, 2, -1}},
      {"get from a slot without a block", RunPalGet, {3, 0, 1, 10}},
      {"free a slot past the table", RunPalFree, {99}},
  };
  for (const Case& c : cases) {
    log_.clear();
    Operands o;
    for (int32_t v : c.operands) o.Int(v);
    o.Run(c.handler);
    EXPECT_FALSE(log_.empty()) << c.what;
    EXPECT_EQ(Entries(1), 4u) << c.what;
    EXPECT_EQ(Entry(1, 2), entry2) << c.what;
    EXPECT_EQ(RegisterFile[4999], -7) << c.what;
    EXPECT_EQ(RegisterFile[10], -7) << c.what;
  }
  Operands o;
  o.Int(1).Str("p").Int(5000).Run(RunPalLoad);  // the register is checked before anything is read
  EXPECT_TRUE(Logged("not in the register file"));
  Operands().Ints({1, 0, 0, 10}).Run(RunPalGet);  // count 0: nothing, quietly
  EXPECT_EQ(RegisterFile[10], -7);
}

}  // namespace
