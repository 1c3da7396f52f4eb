// The chip commands: ChipAlloc's presets as a golden table, a blank emitter
// and a full table, ChipPrm's operations with zero divisors and the
// extremes, refused chips and words, ChipUpdate, and all five commands held
// by the replay guard.
#include <gtest/gtest.h>

#include <map>

#include "chips_fixture.h"
#include <array>
#include <cstring>

#include "graphics/chr.h"
#include "progress/replay_words.h"
#include "progress/skip.h"
#include "script/script_state.h"

namespace {

using ChipCommands = ChipsTest;

TEST_F(ChipCommands, PresetsAreTheGoldenTable) {
  // word: preset 0 snow, 1 rain, 2 twinkles. Every other word is 0 but the
  // id, the owner, the cursor (-1) and the operands' words.
  const std::map<int, std::array<int32_t, 3>> golden = {
      {2, {1, 1, 1}},           {3, {1, 1, 1}},          {5, {2, 32, 2}},         {6, {250, 100, 400}},
      {7, {2, 3, 4}},           {8, {1, 1, 1}},          {9, {2, 3, 4}},          {15, {70, 70, 70}},
      {18, {45, 45, 45}},       {21, {95, 90, 90}},      {22, {-160, -160, -160}}, {23, {960, 960, 960}},
      {24, {-120, -120, -120}}, {25, {720, 720, 720}},   {26, {-4608, -1536, -4608}}, {27, {4608, 1536, 4608}},
      {28, {-4608, -4608, -4608}}, {29, {1536, 1536, 1536}}, {30, {-4608, -1536, -4608}}, {31, {4608, 1536, 4608}},
      {32, {0x101, 0x101, 0x101}}, {33, {0, 0, 0}},      {34, {-1536, -1536, 1536}}, {35, {0, 0, 0}},
      {36, {3072, 1536, 1536}}, {37, {-1536, -1536, 1536}}, {38, {3072, 1536, 1536}}, {49, {768, 0, 768}},
      {55, {0x880048, 0, 0x880048}}, {57, {6, 64, -8}}, {62, {4, 0, 4}},      {64, {6, 0, 4}},
      {79, {256, 0, 256}},      {86, {256, 0, 256}},
  };
  // The three presets run on an emptied table, and the last one, preset 2, stays allocated for the
  // checks after the loop.
  for (int32_t preset = 0; preset < 3; ++preset) {
    SCOPED_TRACE(preset);
    // Emptying the table makes the next allocation take id 1 again, which the assertion on the id
    // relies on.
    FreeChip(0);
    // White pixels make the view reset visible: it clears the page to black, so the pixel read
    // below turns 0.
    MakeSurf(kWorkPage0, 800, 600, 0xFFFFFFFF);
    const int32_t id = Alloc(preset, 100, 1, 200, 5, 65536);
    ASSERT_EQ(id, 1);
    std::map<int, int32_t> want = {{0, id}, {1, id}, {10, -1}, {11, 100}, {12, 1}, {13, 200}};
    // Preset 1 leaves the picture and size operands out of its record, so words 95 and 101 stay 0
    // for it.
    if (preset != 1) want[95] = 5, want[101] = 65536;
    for (const auto& [word, values] : golden) want[word] = values[preset];
    // A word absent from the map must be 0, so a stray write elsewhere in the record fails too,
    // not just a wrong preset value.
    for (int k = 0; k < kChipRecordWords; ++k) EXPECT_EQ(W(id)[k], want.count(k) ? want[k] : 0) << "word " << k;
    EXPECT_EQ(Px(kWorkPage0, 400, 300), 0u);  // the view reset
    EXPECT_EQ(ChipView().farDistance, 5000.0f);
    EXPECT_EQ(ChipView().halfExtent, 1.0f);
  }
  // ChipAlloc(v, 2, 100, 1, 200, 5, 65536): two twinkles a step on sprites
  // 100 to 199 showing picture 5.
  UpdateChips();
  EXPECT_EQ(ParticlesOf(1), 2);
  // The cursor starts at -1, so the first two picks are the range's start, 100, and then 101.
  for (int32_t c = 100; c < 102; ++c) {
    ASSERT_NE(ChrAt(c), nullptr);
    EXPECT_EQ(ChrAt(c)->sourceSurface, 5);
    EXPECT_EQ(ChrAt(c)->blendMode, 2);
  }
}

TEST_F(ChipCommands, OtherPresetsAreBlankAndAFullTableGivesZero) {
  for (int32_t preset : {-1, 3, 1000}) {
    SCOPED_TRACE(preset);
    FreeChip(0);
    LookDownZ();
    MakeSurf(kWorkPage0, 800, 600, 0xFFFFFFFF);
    const float far = ChipView().farDistance;
    // 0.25 differs from the 1.0 a reset would set, so an unwanted reset shows in the check below.
    SetViewHalfHeight(0.25f);
    const int32_t id = Alloc(preset, 100, 1, 200, 5, 65536);
    ASSERT_EQ(id, 1);
    for (int k = 0; k < kChipRecordWords; ++k)
      EXPECT_EQ(W(id)[k], k == 0 || k == 1 ? id : k == 10 ? -1 : 0) << "word " << k;
    EXPECT_EQ(Px(kWorkPage0, 400, 300), 0xFFFFFFFFu);  // no view reset
    EXPECT_EQ(ChipView().halfExtent, 0.25f);
    EXPECT_EQ(ChipView().farDistance, far);
  }
  while (AllocChip(0) != 0) {
  }
  // The helper puts -7 in register 100 first, so 0 here proves that the handler wrote its failure
  // result.
  EXPECT_EQ(Alloc(0), 0);
  // A register outside the file is not written.
  Operands().Ints({5000, 0}).Run(RunChipAlloc);
  EXPECT_TRUE(Logged("5000"));
}

TEST_F(ChipCommands, ChipPrmOperations) {
  const int32_t id = AllocChip(0);
  struct Case {
    int32_t start, op, value, want;
  };
  // Operation 0 stores, 1 to 4 are or, xor, and, and and-not (0x3F without 0x0F is 0x30), 16 and
  // 17 wrap, and 18 and 34 keep the low 32 bits of the product. 19 and 20 divide signed, rounding
  // toward zero: -7 by 2 gives -3, remainder -1. 35 divides unsigned, so -2 counts as 4294967294
  // and halves to 2147483647. A zero divisor leaves the word alone. INT32_MIN by -1 has no 32-bit
  // quotient and is undefined in plain C++, so the handler has to answer it explicitly.
  const Case cases[] = {
      {5, 0, -9, -9},
      {0x0F, 1, 0x30, 0x3F},
      {0x3F, 2, 0x0C, 0x33},
      {0x3F, 3, 0x0C, 0x0C},
      {0x3F, 4, 0x0F, 0x30},
      {INT32_MAX, 16, 1, INT32_MIN},
      {INT32_MIN, 17, 1, INT32_MAX},
      {0x10000, 18, 0x10000, 0},
      {-3, 34, 7, -21},
      {-7, 19, 2, -3},
      {-7, 20, 2, -1},
      {-2, 35, 2, 2147483647},
      {-7, 19, 0, -7},
      {-7, 20, 0, -7},
      {-7, 35, 0, -7},
      {INT32_MIN, 19, -1, INT32_MIN},
      {INT32_MIN, 20, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " op " << c.op << " " << c.value);
    W(id)[20] = c.start;
    Operands().Ints({id, 20, c.value, c.op}).Run(RunChipPrm);
    EXPECT_EQ(W(id)[20], c.want);
  }
  // Any other operation reads the word into register value.
  W(id)[101] = 4242;
  RegisterFile[300] = 0;
  // With operation 255 the third operand is a register number, 300, instead of a value to store.
  Operands().Ints({id, 101, 300, 255}).Run(RunChipPrm);
  EXPECT_EQ(RegisterFile[300], 4242);
  Operands().Ints({id, 101, 5000, 5}).Run(RunChipPrm);  // no such register: nothing
  // Refused: word 102 and -1, a free chip, chips 0 and 4097.
  const ChipRecord before = *GetChipRecord(id);
  // Operation 0 with 77 would be a plain store, so a call that got through would leave 77 behind.
  for (const auto& [chip, word] : std::initializer_list<std::pair<int32_t, int32_t>>{
           {id, 102}, {id, -1}, {id + 1, 20}, {0, 20}, {4097, 20}}) {
    Operands().Ints({chip, word, 77, 0}).Run(RunChipPrm);
    EXPECT_EQ(W(id + 1)[20], 0);
  }
  EXPECT_EQ(std::memcmp(&before, GetChipRecord(id), sizeof before), 0);
}

TEST_F(ChipCommands, ChipUpdateRunsPassesNow) {
  const int32_t e = Alloc(0);
  // The handler runs its passes before it returns: 30 passes of two spawns make the 60 counted
  // next.
  Operands().Int(30).Run(RunChipUpdate);
  EXPECT_EQ(ParticlesOf(e), 60);  // two a pass, none dead yet
  for (int32_t n : {0, -5}) {
    Operands().Int(n).Run(RunChipUpdate);
    EXPECT_EQ(ParticlesOf(e), 60);
  }
}

TEST_F(ChipCommands, ReplayHoldsAllFive) {
  const int32_t e = Alloc(0);
  UpdateChips();
  ChrRecord replay{};
  ChrRecord* replayContext = &replay;
  int32_t skipFlags = kSkipFlagReplay;
  ChrRecord* running = VmState.contextChr;
  // The running context and the guard's replay context are the same record while the replay flag
  // is set; in this state the five commands below must do nothing.
  VmState.contextChr = &replay;
  SetReplayGuardSource(&skipFlags, &replayContext);
  const int32_t live = ChipLiveCount();
  const ChipRecord before = *GetChipRecord(e);
  RegisterFile[100] = -7;
  Operands().Int(1).Run(RunChipMode);
  Operands().Ints({100, 0, 0, 1, 100, 5, 65536}).Run(RunChipAlloc);
  Operands().Ints({e, 20, 5, 0}).Run(RunChipPrm);
  Operands().Int(10).Run(RunChipUpdate);
  // Operand 0 would free the whole table, so the live count checks this command as well as
  // ChipAlloc.
  Operands().Int(0).Run(RunChipDel);
  // The real sources go back before the checks, since the guard was given pointers to locals that
  // die with this test.
  SetReplayGuardSource(&SkipFlags, &ReplayContext);
  VmState.contextChr = running;
  EXPECT_EQ(GetChipModeWord(), 0);
  EXPECT_EQ(RegisterFile[100], -7);
  EXPECT_EQ(ChipLiveCount(), live);
  EXPECT_EQ(std::memcmp(&before, GetChipRecord(e), sizeof before), 0);
}

}  // namespace
