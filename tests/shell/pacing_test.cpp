/*
 * Checks how PaceTurn turns a clock reading into either a number of logic steps or a sleep, with
 * 16 ms to a normal step. A table case sets the engine globals and then feeds its turns to one
 * running clock, so LastFrameTime and LatenessRing carry over between turns; the other tests set
 * those globals by hand. ResetEngineState has to come first, because the pacing state outlives a
 * test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/frame_clock.h"
#include "graphics/graphics_state.h"
#include "progress/skip.h"
#include "script/registers.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

namespace {

struct Turn {
  int32_t diff;     // ms since the previous turn's reading
  bool run;
  int32_t value;    // steps when run, else the sleep
};

struct PacingCase {
  const char* name;
  int32_t maxCatchUp;
  bool skipRequest;
  int32_t register150;
  int32_t skipWord;
  std::vector<Turn> turns;
  int32_t ringSum;  // what the lateness ring holds after the turns
};

void Prepare(const PacingCase& c) {
  ResetEngineState();
  MaxCatchUpFrames = c.maxCatchUp;
  if (c.skipRequest) UpdateSkipFlags(0x400, 1);
  SetRegister(150, c.register150);
  // Written after UpdateSkipFlags, so the skipRequest cases run with this word at 0 and their fast
  // pacing does not rest on it.
  SkipWord = c.skipWord;
}

TEST(Pacing, Table) {
  // Seven turns leave 7 x 2 = 14 ms in the ring; the eighth makes it 16, a whole step, so two
  // steps run and the sum returns to 0.
  std::vector<Turn> eightLate;
  for (int i = 0; i < 7; ++i) eightLate.push_back({18, true, 1});
  eightLate.push_back({18, true, 2});
  const std::vector<PacingCase> cases = {
      {"on time", 8, false, 0, 0, {{16, true, 1}, {16, true, 1}}, 0},
      {"diff 15 sleeps 0", 8, false, 0, 0, {{15, false, 0}}, 0},
      {"early sleeps the rest less 1 ms", 8, false, 0, 0, {{4, false, 11}}, 0},
      {"eight frames 2 ms late", 8, false, 0, 0, eightLate, 0},
      {"one frame 40 ms late", 8, false, 0, 0, {{40, true, 3}}, -8},
      {"running fast draws without a step", 8, true, 0, 0, {{16, true, 3}, {8, true, 0}}, -8},
      {"catch-up cap 1", 1, false, 0, 0, {{80, true, 1}}, 0},
      {"catch-up cap 1 while skipping is 4", 1, true, 0, 0, {{80, true, 4}}, -8},
      {"register 150 keeps normal pacing", 8, true, 1, 0, {{8, false, 7}, {8, true, 1}}, 0},
      {"restored skip word paces fast", 8, false, 0, 1, {{8, true, 1}}, 0},
  };
  for (const PacingCase& c : cases) {
    Prepare(c);
    uint32_t now = 5000;
    LastFrameTime = static_cast<int32_t>(now);
    for (size_t i = 0; i < c.turns.size(); ++i) {
      const Turn& t = c.turns[i];
      now += t.diff;
      PaceResult r = PaceTurn(now);
      ASSERT_EQ(r.runFrame, t.run) << c.name << " turn " << i;
      if (t.run) {
        EXPECT_EQ(r.steps, t.value) << c.name << " turn " << i;
      } else {
        EXPECT_EQ(r.sleepMs, t.value) << c.name << " turn " << i;
      }
    }
    int32_t sum = 0;
    for (int32_t e : LatenessRing.entries) sum += e;
    EXPECT_EQ(sum, c.ringSum) << c.name;
    bool fast = (c.skipRequest || c.skipWord) && c.register150 == 0;
    EXPECT_EQ(VsyncWait, fast ? 0 : 1) << c.name;
  }
}

TEST(Pacing, SlowLogicRunsOneStep) {
  ResetEngineState();
  LastFrameTime = 0;
  StepCount = 2;
  LogicTime = 40;  // 20 ms per step against 5 ms of drawing
  DrawTime = 5;
  EXPECT_EQ(PaceTurn(64).steps, 1);
  // Drawing now outweighs the 20 ms step, so all 64 / 16 = 4 due steps run.
  DrawTime = 30;
  LastFrameTime = 0;
  LatenessRing = {};
  EXPECT_EQ(PaceTurn(64).steps, 4);
}

}  // namespace

namespace {

TEST(Pacing, ReadingsWrapIn32Bits) {
  ResetEngineState();
  // As a signed value this is -8, so a reading of 4 is 12 ms later and sleeps 16 - 12 - 1 = 3.
  LastFrameTime = static_cast<int32_t>(0xFFFFFFF8u);
  PaceResult early = PaceTurn(4);
  EXPECT_FALSE(early.runFrame);
  EXPECT_EQ(early.sleepMs, 3);
  PaceResult due = PaceTurn(8);
  EXPECT_TRUE(due.runFrame);
  EXPECT_EQ(due.steps, 1);
}

}  // namespace
