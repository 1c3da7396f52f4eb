// Block-marker walks and call-stack bookkeeping of the flow commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/chr.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "script/chr_scripts.h"
#include "script/flow.h"
#include "script/registers.h"
#include "shell/main_loop.h"

namespace {

// The markers the compiler writes for:
//   If2 a            m0  If2    depth 1
//     If2 b          m1  If2    depth 2
//     Else           m2  Else   depth 2
//     EndIf          m3  EndIf  depth 2
//     Continue       (marker 4 follows)
//   Else             m4  Else   depth 1
//     Break          (marker 5 follows: an opener, so the block outside it)
//     Switch v       m5  Switch depth 2
//     Case 1         m6  Case   depth 2 (after the implied Break 6)
//       Break        (marker 7 follows)
//     Case 2         m7  Case   depth 2
//     EndSwitch      m8  EndSwitch depth 2
//     Break          (marker 9 follows)
//   EndIf            m9  EndIf  depth 1
const BlockMarker kMarkers[] = {
    {1, BlockIf2, 0},    {2, BlockIf2, 8},   {2, BlockElse, 16},      {2, BlockEndIf, 24},  {1, BlockElse, 32},
    {2, BlockSwitch, 40}, {2, BlockCase, 48}, {2, BlockCase, 56}, {2, BlockEndSwitch, 64}, {1, BlockEndIf, 72},
};
constexpr int kCount = sizeof kMarkers / sizeof kMarkers[0];

TEST(FlowMarkers, ForwardSearches) {
  struct Case {
    int from;
    uint16_t kinds;
    int want;
  } cases[] = {
      {0, BlockElse | BlockEndIf, 4},       // a false outer If2 skips the inner block's Else
      {1, BlockElse | BlockEndIf, 2},
      {2, BlockEndIf, 3},                   // inner Else to its EndIf
      {4, BlockEndIf, 9},                   // outer Else to its EndIf
      {5, BlockCase | BlockEndSwitch, 6},   // Switch to its first Case
      {6, BlockCase | BlockEndSwitch, 7},   // Case to the next one
      {7, BlockCase | BlockEndSwitch, 8},   // last Case to EndSwitch: no Case matched
      {9, BlockEndIf, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindMarkerAfter(kMarkers, kCount, c.from, c.kinds, kMarkers[c.from].depth), c.want) << c.from;
}

TEST(FlowMarkers, BreakAndContinueActOnTheInnermostBlock) {
  struct Case {
    int m, breakTo, continueTo;
  } cases[] = {
      {4, 9, 0},    // in the outer then-branch: the outer If2 block
      {5, 9, 0},    // before a nested Switch: still the outer block
      {7, 8, 5},    // inside a case: the Switch
      {9, 9, 0},    // after EndSwitch, before the outer EndIf
      {6, 8, 5},    // the implied Break before a Case
      {10, -1, -1}, // no marker follows
      {-1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BreakTargetMarker(kMarkers, kCount, c.m), c.breakTo) << c.m;
    EXPECT_EQ(ContinueTargetMarker(kMarkers, kCount, c.m), c.continueTo) << c.m;
  }
}

TEST(FlowCallStacks, ListPositionsOwnTheirStacks) {
  ResetFlowState();
  ResetVm();
  AnimContextList.count = 3;
  AnimContextList.ids[0] = 10;
  AnimContextList.ids[1] = 11;
  AnimContextList.ids[2] = 12;
  EXPECT_EQ(CallStackIndexOf(11), 1);
  EXPECT_EQ(CallStackIndexOf(kMainContextId), kMainCallStack);
  EXPECT_EQ(CallStackIndexOf(99), kMainCallStack);

  for (int s = 0; s < 3; ++s) {
    CallStackDepth[s] = s + 1;
    snprintf(CallStack[s][0].fileName, sizeof CallStack[s][0].fileName, "s%d.gks", s);
  }
  CallStackDepth[kMainCallStack] = 4;
  // Context 11 leaves: 12's stack moves down with it, the main stack stays.
  CloseUpCallStacks(1);
  EXPECT_EQ(CallStackDepth[0], 1u);
  EXPECT_EQ(CallStackDepth[1], 3u);
  EXPECT_STREQ(CallStack[1][0].fileName, "s2.gks");
  EXPECT_EQ(CallStackDepth[2], 0u);
  EXPECT_EQ(CallStackDepth[kMainCallStack], 4u);
  ClearCallStack(0);
  EXPECT_EQ(CallStackDepth[0], 0u);
  ResetVm();
}

TEST(FlowCallStacks, StoredStateRoundTripAndRefusal) {
  ResetFlowState();
  CallStackDepth[3] = 2;
  strcpy(CallStack[3][0].fileName, "a.gks");
  CallStack[3][0].returnOffset = 16;
  strcpy(CallStack[3][1].fileName, "b.gks");
  CallStack[3][1].returnOffset = 0x01020308;
  std::vector<uint8_t> good(kCallStackStateSize);
  WriteCallStackState(good.data());
  const size_t frame31 = (3 * kCallStackFrames + 1) * sizeof(CallFrame);
  EXPECT_EQ(good[frame31 + 32], 0x08);  // little-endian offset after the name
  EXPECT_EQ(good[kCallStackBytes + 3 * 4], 2);

  ResetFlowState();
  ASSERT_EQ(ReadCallStackState(good.data(), good.size()), 1);
  EXPECT_EQ(CallStackDepth[3], 2u);
  EXPECT_STREQ(CallStack[3][1].fileName, "b.gks");
  EXPECT_EQ(CallStack[3][1].returnOffset, 0x01020308);

  struct Bad {
    const char* what;
    size_t at;
    uint8_t byte;
  } bad[] = {
      {"depth 33", kCallStackBytes + 3 * 4, 33},
      {"unterminated name", (3 * kCallStackFrames) * sizeof(CallFrame) + 5, 'x'},
      {"misaligned offset", (3 * kCallStackFrames) * sizeof(CallFrame) + 32, 17},
      {"negative offset", (3 * kCallStackFrames) * sizeof(CallFrame) + 35, 0x80},
  };
  for (const Bad& b : bad) {
    std::vector<uint8_t> image = good;
    if (std::string(b.what) == "unterminated name") memset(&image[b.at - 5], 'x', 32);
    else image[b.at] = b.byte;
    CallStackDepth[3] = 1;  // what a refused block must leave alone
    EXPECT_EQ(ReadCallStackState(image.data(), image.size()), 0) << b.what;
    EXPECT_EQ(CallStackDepth[3], 1u) << b.what;
  }
  EXPECT_EQ(ReadCallStackState(good.data(), good.size() - 1), 0);
  // Frames above the depth are not checked: they are never used.
  std::vector<uint8_t> unused = good;
  memset(&unused[(3 * kCallStackFrames + 5) * sizeof(CallFrame)], 'x', 36);
  EXPECT_EQ(ReadCallStackState(unused.data(), unused.size()), 1);
  ResetFlowState();
}

// DebugT and SkipReset read the frame clock; driven here by the manual clock.
TEST(FlowTimers, DebugTAndSkipReset) {
  ResetFlowState();
  ResetVm();
  bool wasManual = PlatformIsManualClock();
  PlatformUseManualClock(true);
  PlatformSetClock(5000);
  auto run = [](RunHandler h, int32_t operand, int count) {
    ParameterStack.count = 0;
    ParameterStack.words[0] = CodeWord{0, 0, ParamInt, operand};
    OperandCursor c{0, static_cast<int8_t>(count), 0, 0};
    h(&c);
  };
  run(RunDebugT, 300, 1);
  EXPECT_EQ(RegisterFile[300], 0);  // the first use starts the clock
  PlatformAdvanceClock(40);
  run(RunDebugT, 5000, 1);          // outside the registers: nothing, the clock keeps its reading
  PlatformAdvanceClock(2);
  run(RunDebugT, 300, 1);
  EXPECT_EQ(RegisterFile[300], 42);

  LastFrameTime = 0;
  LatenessRing.entries[2] = 9;
  LatenessRing.index = 3;
  run(RunSkipReset, 0, 0);
  EXPECT_EQ(LastFrameTime, 5042);
  EXPECT_EQ(LatenessRing.entries[2], 0);
  EXPECT_EQ(LatenessRing.index, 0);
  PlatformUseManualClock(wasManual);
  ResetVm();
}

TEST(FlowForcedJumps, PendingLoadFirstAndTheLastSlotDecides) {
  ResetFlowState();
  ResetVm();
  ResetChrTable();
  PlatformScriptMessageBoxes(true);
  auto define = [](int i, uint32_t mask, const char* file) {
    ForceJumpSlots[i].context = kMainContextId;
    ForceJumpSlots[i].mask = mask;
    strcpy(ForceJumpSlots[i].fileName, file);
    strcpy(ForceJumpSlots[i].label, "x");
  };
  define(0, 0x6000000, "first.gks");
  define(1, 0x2000000, "second.gks");  // its bits are cleared by slot 0 before its turn
  define(2, 0x8000000, "third.gks");
  ChrRecord* main = CreateChr(kMainContextId);
  ASSERT_NE(main, nullptr);
  main->x = 5;

  EventWord = 0x2000000 | 0x8000000 | kEventLoadPending;
  RunForcedJumps();
  EXPECT_EQ(main->x, 5);  // nothing fires while a load is pending
  EXPECT_EQ(EventWord, 0x2000000u | 0x8000000u | kEventLoadPending);

  EventWord = 0x2000000;
  RunForcedJumps();
  EXPECT_EQ(EventWord, 0u);
  EXPECT_EQ(main->x, 0);  // the whole record was cleared
  EXPECT_STREQ(main->scriptName, "first.gks");

  EventWord = 0x2000000 | 0x8000000;
  RunForcedJumps();
  EXPECT_EQ(EventWord, 0u);
  EXPECT_STREQ(main->scriptName, "third.gks");
  EXPECT_EQ(main->codePosition, kNoCodePos);  // no such script here
  PlatformTakeShownMessageBoxes();
  ResetChrTable();
  ResetFlowState();
}

}  // namespace
