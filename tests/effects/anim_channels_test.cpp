// The animation channels: the frame over register and Chr targets, the
// timed moves with their early finishes and jumps, the cross-fade's capture,
// the stand slots' lists and picture steps, AutoDBCtrl, and the stored block.
#include <bit>
#include <cstring>
#include <functional>
#include <vector>

#include "base/input_state.h"
#include "effects/anim_channels.h"
#include "effects/anim_commands.h"
#include "effects/data_blocks.h"
#include "effects/saved_effects.h"
#include "effects_fixture.h"
#include "graphics/picture_fixtures.h"
#include "platform/process.h"
#include "progress/global_save.h"
#include "progress/skip.h"
#include "script/registers.h"
#include "support/operands.h"

namespace {

constexpr int32_t kReg = 100;  // the register target's block starts here
// Word offsets inside a target's block, so the register target keeps x in register 106, y in 107
// and its x scale in 117. Word 24, used below by its bare number, is the mark that a step changed
// the target. The two scale words hold float bits, the others here plain integers.
constexpr int kX = 6, kY = 7, kZ = 8, kPriority = 9, kScaleX = 17, kScaleY = 18, kCentreX = 33, kCentreY = 34;

// Tests built on this follow one order: set a target, store the step records, start a channel
// whose list names those records, then call UpdateAutoDBChannels once per frame and look at the
// target after each call. The argument -1 updates all channels in index order, a channel index
// just that one. The registers and the channel tables are globals, which is why they are reset
// around each test.
class AnimTest : public EffectsTest {
 protected:
  // Global value 25 is set to 1 because 0 is what triggers EndOnValue25. Together with the cleared
  // button and skip request, this leaves no early finish pending when a test begins.
  void SetUp() override {
    EffectsTest::SetUp();
    ResetAnimChannels();
    std::memset(RegisterFile, 0, sizeof(int32_t) * kRegisterCount);
    LogicalButtons[kButtonsPressed] = 0;
    SkipFlags &= ~kSkipFlagRequest;
    SetGlobalValue(25, 1);
    ThumbnailSource = -1;
  }
  void TearDown() override {
    ResetAnimChannels();
    EffectsTest::TearDown();
  }

  // Flags go into value 0 and the parameters follow from value 1, with 0 for those left out; the
  // script's sub 512 stores -1 for them instead. A failed ASSERT here leaves this helper but not
  // the test that called it.
  static void Step(int32_t id, int32_t type, uint32_t flags, std::initializer_list<int32_t> params) {
    int32_t v[kAutoDBStepValues] = {};
    v[0] = static_cast<int32_t>(flags);
    int k = 1;
    for (int32_t p : params) v[k++] = p;
    ASSERT_EQ(SetAutoDBStep(id, type, v), 1);
  }
  // A channel on target index `target` with the ids and durations given
  // (the rest of the list -1); its index.
  static int Start(int32_t target, std::vector<int32_t> ids, std::vector<int32_t> durations) {
    // An id of -1 ends the list, so a short id vector gives a channel that stops after its last
    // step. Durations left out are 0, which finishes a timed step in its first frame.
    int32_t i[kAutoDBListLength], d[kAutoDBListLength] = {};
    for (int k = 0; k < kAutoDBListLength; ++k) {
      i[k] = k < static_cast<int>(ids.size()) ? ids[k] : -1;
      d[k] = k < static_cast<int>(durations.size()) ? durations[k] : 0;
    }
    int channel = -1;
    EXPECT_EQ(StartAutoDBChannel(target, i, d, &channel), 1);
    return channel;
  }
  static int32_t& R(int word) { return RegisterFile[kReg + word]; }
  // The scales are floats kept in integer registers, so they are moved bit for bit. A numeric
  // conversion would turn 0.5 into 0 and lose the scale.
  static float RF(int word) { return std::bit_cast<float>(R(word)); }
  static void SetRF(int word, float v) { R(word) = std::bit_cast<int32_t>(v); }
  // A register target at kReg, as a Chr at (x, y) with depth z, priority p
  // and scale 1.
  static void RegisterTarget(int32_t x, int32_t y, int32_t z, int32_t p) {
    ASSERT_EQ(SetAutoDBTarget(0, kAutoDBTargetRegisters, kReg), 1);
    R(kX) = x, R(kY) = y, R(kZ) = z, R(kPriority) = p;
    SetRF(kScaleX, 1.0f), SetRF(kScaleY, 1.0f);
  }
  // The first operand names the result register and has to be the same number as `var`, or the
  // value returned is not the command's result. The -77 put there beforehand tells "nothing
  // written" apart from the results 0, 1 and -1.
  static int32_t Ctrl(std::initializer_list<int32_t> operands, int32_t var = 50) {
    RegisterFile[var] = -77;
    Operands().Ints(operands).Run(RunAutoDBCtrl);
    return RegisterFile[var];
  }
};

TEST_F(AnimTest, StepMoveFramesOverARegisterTarget) {
  struct Case {
    const char* name;
    int32_t d;
    std::vector<std::vector<float>> frames;  // x, y, z, priority, scale x after each frame
  };
  // Worked for two frames: the offset from the centre (400, 300) is (256, 128) at depth 256 with
  // focal distance 256, and the move goes to offset (0, 0) at depth 512. Half way it is (128, 64)
  // at depth 384, drawn at 400 + 128 x 256 / 384 = 485 and 300 + 64 x 256 / 384 = 342. The
  // priority is midway between 5 and 9, and the scale is focal distance over depth.
  const Case cases[] = {
      {"two frames", 2, {{485, 342, 384, 7, 256.0f / 384}, {400, 300, 512, 9, 0.5f}}},
      {"duration 1: the end at once", 1, {{400, 300, 512, 9, 0.5f}}},
      {"duration 0: the end at once", 0, {{400, 300, 512, 9, 0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAnimChannels();
    // The centre words stay 0 here, yet the expected points lie around (400, 300): StepMove does
    // not take its centre from the target, while the stand moves further down need words 33 and 34
    // filled in.
    RegisterTarget(656, 428, 256, 5);
    Step(20, kStepMove, 0, {256, 0, 0, 0, 512, 9});
    const int ch = Start(0, {20}, {c.d});
    for (const std::vector<float>& f : c.frames) {
      UpdateAutoDBChannels(-1);
      EXPECT_EQ(R(kX), f[0]);
      EXPECT_EQ(R(kY), f[1]);
      EXPECT_EQ(R(kZ), f[2]);
      EXPECT_EQ(R(kPriority), f[3]);
      EXPECT_FLOAT_EQ(RF(kScaleX), f[4]);
      EXPECT_FLOAT_EQ(RF(kScaleY), f[4]);
      EXPECT_EQ(R(24), 1) << "changed";
    }
    EXPECT_EQ(AutoDBChannel[ch].state, 0u) << "the list ran out: the channel is all zero";
  }
}

TEST_F(AnimTest, OneShotChainsRunThroughInOneFrame) {
  // Eight steps that finish in their first frame: a target step and seven
  // of types without meaning.
  Step(30, kStepStandTarget, 0, {1, 2, 3, 4, 5});
  for (int id = 31; id < 38; ++id) Step(id, 0x7777, 0, {});
  RegisterTarget(0, 0, 0, 0);
  // The list uses all eight places, so no -1 closes it and the channel must also stop at the end
  // of the array. A single update has to get through it all.
  const int ch = Start(0, {30, 31, 32, 33, 34, 35, 36, 37}, {});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(AutoDBChannel[ch].state, 0u);
  // A first id outside the step table ends the list at once; so does a
  // target that never resolves leave the channel idle, not stopped.
  const int bad = Start(0, {10000}, {});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(AutoDBChannel[bad].state, 0u);
  // Target kind 5 resolves to nothing. The channel gives up its Resolve request after one try but
  // keeps Capture, since no start values could be taken; that is why values[0] is still 0.
  ASSERT_EQ(SetAutoDBTarget(1, 5, 0), 1);
  const int idle = Start(1, {30}, {});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(AutoDBChannel[idle].state, kAutoDBActive | kAutoDBCapture) << "resolved once, idle since";
  EXPECT_EQ(AutoDBChannel[idle].values[0], 0);
}

TEST_F(AnimTest, ControlStartsWithDurationsOnTheLastIdAndStoresLeftOutValues) {
  // Sub 768 takes the duration, the target index and then the ids. The 30 lands on the last id
  // given, here entry 2, and the entries before it get 0. With eight ids given, as below, it is
  // put nowhere.
  EXPECT_EQ(Ctrl({50, 768, 30, 7, 3, 4, 5}), 1);
  const AutoDBChannelRecord& a = AutoDBChannel[0];
  EXPECT_EQ(a.target, 7);
  const int32_t wantIds[8] = {3, 4, 5, -1, -1, -1, -1, -1}, wantD[8] = {0, 0, 30, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(a.stepIds, wantIds, sizeof wantIds));
  EXPECT_EQ(0, std::memcmp(a.durations, wantD, sizeof wantD));
  EXPECT_EQ(a.state, kAutoDBStartState);
  EXPECT_EQ(Ctrl({50, 768, 30, 7, 1, 2, 3, 4, 5, 6, 7, 8}), 1);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(AutoDBChannel[1].durations[k], 0) << "all eight given: all 0";
  // 512 with values left out stores -1; 528 reads the 17 words back.
  EXPECT_EQ(Ctrl({50, 512, 9999, kStepMove, 0x1, 256}), 1);
  // The result here is a run of 17 registers, 200 to 216: the type, the flags, then the
  // parameters. The type overwrites the -77 that Ctrl puts in register 200.
  Ctrl({200, 528, 9999}, 200);
  EXPECT_EQ(RegisterFile[200], kStepMove);
  EXPECT_EQ(RegisterFile[201], 1);
  EXPECT_EQ(RegisterFile[202], 256);
  EXPECT_EQ(RegisterFile[203], -1);
  EXPECT_EQ(RegisterFile[216], -1);
  // Index and register tests: 0 for an index outside, nothing written for a
  // result run past the registers.
  EXPECT_EQ(Ctrl({50, 512, 10000, 1}), 0);
  // Sub 256 stores a target's kind and id, and 272 reads the pair back into two registers. Index
  // 999 is the last one taken and 1000 the first refused.
  EXPECT_EQ(Ctrl({50, 256, 1000, 16, 1}), 0);
  EXPECT_EQ(Ctrl({50, 256, 999, 16, 12}), 1);
  Ctrl({300, 272, 999}, 300);
  EXPECT_EQ(RegisterFile[300], 16);
  EXPECT_EQ(RegisterFile[301], 12);
  RegisterFile[4999] = 5;
  Operands().Ints({4999, 272, 999}).Run(RunAutoDBCtrl);
  EXPECT_EQ(RegisterFile[4999], 5) << "272 needs two registers";
  // A run of 17 from 4984 would end at 5000, one past the last register 4999, so this is the
  // nearest start that must be refused. The whole run is dropped, including the part that would
  // fit.
  RegisterFile[4984] = 5;
  Operands().Ints({4984, 528, 9999}).Run(RunAutoDBCtrl);
  EXPECT_EQ(RegisterFile[4984], 5) << "528 needs seventeen";
  // Channels are numbered 0 to 19, so stopping 20 reports 0, while stopping channel 1 reports 1
  // and zeroes its state.
  EXPECT_EQ(Ctrl({50, 800, 20}), 0);
  EXPECT_EQ(Ctrl({50, 800, 1}), 1);
  EXPECT_EQ(AutoDBChannel[1].state, 0u);
  EXPECT_EQ(Ctrl({50, 1}), 1);
  EXPECT_EQ(AutoDBChannel[0].state, kAutoDBStartState) << "refresh: Resolve and Capture again";
  // 0xFFFF clears the step table as well as the channels: record 9999, filled by sub 512 above, is
  // back to type 0.
  EXPECT_EQ(Ctrl({50, 0xFFFF}), 1);
  EXPECT_EQ(AutoDBChannel[0].state, 0u);
  EXPECT_EQ(AutoDBStep[9999].type, 0);
  EXPECT_EQ(Ctrl({50, 12345}), -77) << "an unknown sub writes nothing";
}

TEST_F(AnimTest, StartTakesTheFirstFreeChannelUntilAllRun) {
  int32_t ids[8] = {-1, -1, -1, -1, -1, -1, -1, -1}, d[8] = {};
  for (int k = 0; k < kAutoDBChannelCount; ++k) {
    EXPECT_EQ(FirstFreeAutoDBChannel(), k);
    Start(0, {1}, {});
  }
  EXPECT_EQ(FirstFreeAutoDBChannel(), -1);
  EXPECT_EQ(StartAutoDBChannel(0, ids, d), 0);
  // Freeing a channel in the middle shows that the search goes by the lowest free index and does
  // not carry on from the last start.
  StopAutoDBChannel(7);
  EXPECT_EQ(FirstFreeAutoDBChannel(), 7);
  int taken = -1;
  EXPECT_EQ(StartAutoDBChannel(-5, ids, d, &taken), 1) << "target and ids stored untested";
  EXPECT_EQ(taken, 7);
  EXPECT_EQ(AutoDBChannel[7].target, -5);
}

TEST_F(AnimTest, LoopingWrapJumpsAndRestart) {
  // Depth from 100 to 200 over 10 frames at the centre: z = 100 + 10 E.
  auto run = [&](uint32_t flags, uint32_t state, const std::function<void(int)>& before, std::vector<int32_t> want) {
    // The target stands exactly on the centre, so its offset is 0 and stays 0 at each depth. Only
    // z moves, and one number per frame is enough to follow the step.
    ResetAnimChannels();
    RegisterTarget(400, 300, 100, 0);
    Step(20, kStepMove, flags, {100, 0, 0, 0, 200, 0});
    Step(21, kStepMove, 0, {100, 0, 0, 0, 300, 0});
    const int ch = Start(0, {20, 21}, {10, 10});
    // The jump bits are added after the start because StartAutoDBChannel takes no state argument.
    // They have to be in place before the first update, which is when the first step would jump.
    AutoDBChannel[ch].state |= state;
    std::vector<int32_t> got;
    for (size_t f = 0; f < want.size(); ++f) {
      // The hook runs ahead of the update, so a bit it sets in frame f already acts on the depth
      // recorded for frame f.
      before(static_cast<int>(f));
      UpdateAutoDBChannels(-1);
      got.push_back(R(kZ));
    }
    EXPECT_EQ(got, want);
  };
  const auto none = [](int) {};
  std::vector<int32_t> wrap;
  for (int e = 1; e <= 10; ++e) wrap.push_back(100 + 10 * e);
  wrap.push_back(110);
  wrap.push_back(120);
  {
    SCOPED_TRACE("Looping + Wrap: E 1 to 10, then 1 again");
    run(kAutoDBStepLooping | kAutoDBStepWrap, 0, none, wrap);
  }
  {
    SCOPED_TRACE("Looping alone: on past the target");
    std::vector<int32_t> past(wrap.begin(), wrap.begin() + 10);
    past.push_back(210);
    past.push_back(220);
    run(kAutoDBStepLooping, 0, none, past);
  }
  {
    SCOPED_TRACE("JumpOnce: only the first step jumps; the next begins at 200 in the same frame");
    // The first step lands on 200 without using up a frame, and the second goes from there to 300
    // over ten frames, so the first depth seen is 210.
    run(0, kAutoDBJumpOnce, none, {210, 220, 230});
  }
  {
    SCOPED_TRACE("JumpAlways: every timed step shows its end");
    // Both steps end in the first frame.
    run(0, kAutoDBJumpAlways, none, {300});
    EXPECT_EQ(AutoDBChannel[0].state, 0u);
  }
  {
    SCOPED_TRACE("Restart in the third frame");
    // The third depth is 110 again, so the restart goes back to the start value first captured.
    // Capturing anew at 120 would give 120 + 80 / 10 = 128.
    run(0, 0, [](int f) { if (f == 2) AutoDBChannel[0].state |= kAutoDBRestart; }, {110, 120, 110, 120});
  }
}

TEST_F(AnimTest, EarlyFinishesWithAndWithoutEndAtTarget) {
  struct Trigger {
    const char* name;
    uint32_t flag;
    std::function<void()> on;
  };
  const Trigger triggers[] = {
      {"EndOnButton", kAutoDBStepEndOnButton, [] { LogicalButtons[kButtonsPressed] = 1; }},
      {"EndOnSkip", kAutoDBStepEndOnSkip, [] { SkipFlags |= kSkipFlagRequest; }},
      {"EndOnValue25", kAutoDBStepEndOnValue25, [] { SetGlobalValue(25, 0); }},
  };
  // Each trigger is tried in the second of four frames. Left alone, the depth would go 125, 150,
  // 175, 200, so staying at 125 shows that the finishing frame moves nothing, and 200 that
  // EndAtTarget puts the end values in.
  for (const Trigger& t : triggers)
    for (bool atTarget : {false, true}) {
      SCOPED_TRACE(std::string(t.name) + (atTarget ? " + EndAtTarget" : ""));
      ResetAnimChannels();
      // The previous round leaves its trigger switched on, so all three are put back to rest here;
      // otherwise the step would finish in its first frame.
      LogicalButtons[kButtonsPressed] = 0;
      SkipFlags &= ~kSkipFlagRequest;
      SetGlobalValue(25, 1);
      RegisterTarget(400, 300, 100, 0);
      Step(20, kStepMove, t.flag | (atTarget ? kAutoDBStepEndAtTarget : 0), {100, 0, 0, 0, 200, 0});
      const int ch = Start(0, {20}, {4});
      UpdateAutoDBChannels(-1);
      EXPECT_EQ(R(kZ), 125);
      t.on();
      UpdateAutoDBChannels(-1);
      EXPECT_EQ(R(kZ), atTarget ? 200 : 125) << "where it stands, or its end";
      EXPECT_EQ(AutoDBChannel[ch].state, 0u) << "finished and past its last step";
    }
}

TEST_F(AnimTest, StandMoveInterpolations) {
  struct Case {
    const char* name;
    int32_t mode, p1, p2, p3, p4;
    int32_t startX, targetX, targetZ, d;
    std::vector<std::pair<int32_t, int32_t>> xy;  // after each frame
  };
  // The rounding adds 0.5 and cuts off the fraction. With the cosine at E = 1 of 4, the share done
  // is (1 - cos 45°) / 2 = 0.146, leaving 218.5 of the offset 256 and x = 619. Linear at E = 1 of
  // 3 leaves 170.67, so x = 571, and at E = 2 it leaves 85.33, so x = 485.
  const Case cases[] = {
      {"cosine: half way at D / 2, the target at D", 1, 0, 0, 0, 0, 656, 0, 256, 4, {{619, 300}, {528, 300}, {437, 300}, {400, 300}}},
      {"linear with the rounding term", 0, 0, 0, 0, 0, 656, 0, 256, 3, {{571, 300}, {485, 300}, {400, 300}}},
      // S = (256, 0), T = (-256, 0): up through (0, 256); the end rounds as
      // written: the integer part of -256 + 0.5.
      {"half circle", 16, 1, 1, 0, 0, 656, -256, 256, 2, {{400, 556}, {145, 300}}},
      {"hop of 40 along +y", 16, 0, 1, 40, 0, 656, 256, 256, 2, {{656, 340}, {656, 300}}},
      {"P2 = 0 drops the P1 / P2 term", 16, 5, 0, 0, 0, 656, -256, 256, 2, {{400, 300}, {145, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAnimChannels();
    RegisterTarget(c.startX, 300, 256, 3);
    R(kCentreX) = 400, R(kCentreY) = 300;
    // A stand move holds only the shape of the path. Its end point, depth and priority come from
    // the target step ahead of it in the list, which takes no frame of its own, so the first
    // update already shows E = 1 of the move. Swapping the two ids would start the move without
    // its end.
    Step(30, kStepStandTarget, 0, {256, c.targetX, 0, c.targetZ, 3});
    Step(31, kStepStandMove, 0, {c.mode, c.p1, c.p2, c.p3, c.p4});
    Start(0, {30, 31}, {0, c.d});
    for (const auto& [x, y] : c.xy) {
      UpdateAutoDBChannels(-1);
      EXPECT_EQ(R(kX), x);
      EXPECT_EQ(R(kY), y);
      EXPECT_EQ(R(kZ), c.targetZ);
    }
  }
}

TEST_F(AnimTest, StandMoveBelowDepthOneAndWithoutFocalDistance) {
  RegisterTarget(656, 300, 256, 3);
  R(kCentreX) = 400, R(kCentreY) = 300;
  Step(30, kStepStandTarget, 0, {256, 0, 0, 0, 3});
  Step(31, kStepStandMove, 0, {0});
  // With duration 1 the first frame is the end, where the depth is 0. A division by that depth has
  // no meaning, so the point is left at 656 and the scales become 0, while the target is still
  // marked as changed.
  Start(0, {30, 31}, {0, 1});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(R(kX), 656) << "Z < 1: only the scales";
  EXPECT_EQ(RF(kScaleX), 0.0f);
  EXPECT_EQ(RF(kScaleY), 0.0f);
  EXPECT_EQ(R(24), 1);
  // F = 0: the quotients by F are 0, the point lands on the centre.
  RegisterTarget(656, 428, 256, 3);
  // The first value is the focal distance, now 0, while the depth stays at 256 or more. The depth
  // test therefore lets this case through to the projection, where the divisions by the focal
  // distance need their own guard.
  Step(30, kStepStandTarget, 0, {0, 100, 100, 256, 3});
  Start(0, {30, 31}, {0, 2});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(R(kX), 400);
  EXPECT_EQ(R(kY), 300);
  EXPECT_EQ(RF(kScaleX), 0.0f);
  // StepMove whose depth comes to 0: scales only, as above.
  ResetAnimChannels();
  RegisterTarget(656, 428, 256, 3);
  Step(20, kStepMove, 0, {256, 0, 0, 0, 0, 9});
  Start(0, {20}, {1});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(R(kX), 656);
  EXPECT_EQ(RF(kScaleX), 0.0f);
}

TEST_F(AnimTest, ColorCurveTakesOneByteOfEachWordPerCurve) {
  // Two like surfaces: one filtered by the step through its Chr, one by
  // hand with the twelve curve values spelt out.
  for (int32_t id : {30, 31}) {
    MakeSurf(id, 4, 1);
    for (int x = 0; x < 4; ++x) SetPx(id, x, 0, Argb(0x80, 60 * x, 255 - 50 * x, 30 + 40 * x));
  }
  CreateChr(12)->sourceSurface = 30;
  ASSERT_EQ(SetAutoDBTarget(3, kAutoDBTargetChr, 12), 1);
  // Word k gives point k of all three curves, one byte each: 0x405080 supplies the first points
  // 0x40, 0x50 and 0x80. Read down the four words, the top bytes make the first curve 0x40, 0x20,
  // 0x80, 0xE0, which is how the twelve values below are ordered.
  Step(20, kStepColorCurve, 0, {200, 0, 0x405080, 0x203040, 0x80A0C0, 0xE0F0FF});
  Start(3, {20}, {});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(ChrAt(12)->changed, 1);
  const ColorFilterSettings byHand{200, 0, {0x40, 0x20, 0x80, 0xE0, 0x50, 0x30, 0xA0, 0xF0, 0x80, 0x40, 0xC0, 0xFF}};
  ApplyColorFilter(31, 31, byHand);
  int changed = 0;
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(Px(30, x, 0), Px(31, x, 0)) << x;
    changed += Px(30, x, 0) != Argb(0x80, 60 * x, 255 - 50 * x, 30 + 40 * x);
  }
  EXPECT_GT(changed, 0) << "the filter changed the picture";
}

// A cross-fade copies the surface named by ThumbnailSource into surface 993 and shows it through
// Chr 1493, whose alpha falls as the step goes on. Both numbers are shared by all channels, so two
// fades at once work on the same capture; the tests here pin down which channel makes it and which
// takes it away.
class CrossFadeTest : public AnimTest {
 protected:
  static constexpr int32_t kPage = 40;
  void SetUp() override {
    AnimTest::SetUp();
    MakeSurf(kPage, 800, 600, 0xFF336699);
    ThumbnailSource = kPage;
    RegisterTarget(0, 0, 0, 0);
    Graphics.OverlayOffFlag = 0;
  }
  // Returns -1 when the Chr does not exist, so that a missing capture cannot pass for a fully
  // faded one with alpha 0.
  static int32_t Alpha() { return ChrAt(1493) ? ChrAt(1493)->alpha : -1; }
};

TEST_F(CrossFadeTest, OnlyTheLaterChannelCapturesAndBothWriteTheAlpha) {
  Step(40, kStepCrossFade, 0, {});
  const int a = Start(0, {40}, {4});
  const int b = Start(0, {40}, {2});
  // Both channels write the same alpha in index order: a gives (4 - 1) x 255 / 4 = 191, then b
  // gives 127, which stays. Live marks the channel that owns the capture, here b, and its end
  // removes the capture even though a still has frames to run.
  UpdateAutoDBChannels(-1);
  ASSERT_NE(ChrAt(1493), nullptr);
  EXPECT_EQ(Px(993, 799, 599), 0xFF336699u);
  EXPECT_EQ(ChrAt(1493)->priority, 990);
  EXPECT_EQ(Alpha(), 127) << "(2 - 1) x 255 / 2 written last";
  EXPECT_FALSE(AutoDBChannel[a].state & kAutoDBLive);
  EXPECT_TRUE(AutoDBChannel[b].state & kAutoDBLive);
  EXPECT_EQ(Graphics.OverlayOffFlag, 1);
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(ChrAt(1493), nullptr) << "the capturing step ended: the capture goes";
  EXPECT_EQ(GetSurf(993), nullptr);
  EXPECT_EQ(Graphics.OverlayOffFlag, 0);
  // Channel a has now had two of its four frames. It must run out the other two with the Chr
  // already gone, without failing and without bringing the capture back.
  UpdateAutoDBChannels(-1);
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(AutoDBChannel[a].state, 0u);
  // One channel updated alone looks at no later one.
  const int c = Start(0, {40}, {4});
  Start(0, {40}, {4});
  UpdateAutoDBChannels(c);
  EXPECT_NE(ChrAt(1493), nullptr);
}

TEST_F(CrossFadeTest, CleanUpAfterAnEarlyFinishButNotAfterAStop) {
  Step(40, kStepCrossFade, kAutoDBStepEndOnButton, {});
  Step(41, kStepCrossFade, 0, {});
  int ch = Start(0, {40}, {10});
  UpdateAutoDBChannels(-1);
  // (10 - 1) x 255 / 10 = 229.5, cut to 229.
  EXPECT_EQ(Alpha(), 229);
  LogicalButtons[kButtonsPressed] = 1;
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(ChrAt(1493), nullptr) << "an early finish without EndAtTarget still ends the capture";
  EXPECT_EQ(Graphics.OverlayOffFlag, 0);
  LogicalButtons[kButtonsPressed] = 0;
  // 833 finishes it the same way.
  ch = Start(0, {41}, {10});
  UpdateAutoDBChannels(-1);
  // 833 only marks the step as finished. The capture is taken away by the next update, so the
  // checks come after that.
  Ctrl({50, 833, -1, 0});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(ChrAt(1493), nullptr);
  EXPECT_EQ(AutoDBChannel[ch].state, 0u);
  // A stop leaves the capture where it is.
  ch = Start(0, {41}, {10});
  UpdateAutoDBChannels(-1);
  StopAutoDBChannel(ch);
  EXPECT_NE(ChrAt(1493), nullptr);
  EXPECT_NE(GetSurf(993), nullptr);
  // A source that is not there: an empty capture, no fault.
  ThumbnailSource = 777;
  // The capture left by the stopped channel still holds the page's colour, so a pixel of 0 shows
  // that the new start replaced it and did not keep the old picture.
  Start(0, {41}, {2});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(Px(993, 0, 0), 0u);
}

TEST_F(AnimTest, WaitAndFinishChooseChannels) {
  Step(20, kStepMove, 0, {100, 0, 0, 0, 200, 0});
  Step(21, kStepMove, kAutoDBStepLooping, {100, 0, 0, 0, 200, 0});
  RegisterTarget(400, 300, 100, 0);
  const int timed = Start(0, {20}, {10});
  const int rests = Start(0, {21}, {10});
  UpdateAutoDBChannels(-1);
  struct Case {
    int32_t sub, channel, all;
    bool waits;
  };
  // Sub 832 with -1 looks at all channels and waits for the timed one. A looping step has no end
  // to wait for, so it counts only when the last operand is 1. Channel 20 does not exist and must
  // not hold the script up.
  const Case cases[] = {
      {832, -1, 0, true}, {832, rests, 0, false}, {832, rests, 1, true}, {832, 20, 1, false},
  };
  for (const Case& c : cases) {
    // The wait is seen as bits set in VmStatus. They are not cleared by the next command, so a
    // wait from one case would otherwise show up in the following ones.
    VmStatus = 0;
    Ctrl({50, c.sub, c.channel, c.all});
    EXPECT_EQ((VmStatus & (kVmRepeat | kVmYield)) != 0, c.waits) << c.sub << " " << c.channel << " " << c.all;
  }
  VmStatus = 0;
  Ctrl({50, 833, -1});
  EXPECT_TRUE(VmStatus & kVmRepeat);
  EXPECT_TRUE(AutoDBChannel[timed].state & kAutoDBFinished);
  EXPECT_FALSE(AutoDBChannel[rests].state & kAutoDBFinished) << "a resting step is left";
  // The message end finishes channels whose list holds no looping step.
  FinishAutoDBChannelsAtMessageEnd();
  EXPECT_FALSE(AutoDBChannel[rests].state & kAutoDBFinished);
  VmStatus = 0;
}

TEST_F(AnimTest, StandListsFromPartCodes) {
  struct Case {
    const char* name;
    bool fresh;
    std::vector<int32_t> operands;  // sub, length, slot, codes
    int32_t result;                 // register var after; -77 when untouched
    int channel;                    // the channel expected to start, or -1
    std::vector<int32_t> ids, durations;
  };
  // A code is the part number times 100 plus the value, and the value 99 stands for -1: 105 sets
  // part 1 to 5, and 399 sets part 3 to -1. Sub 1024 stores the codes for the slot, then builds a
  // step list from the slot's parts and starts it, unless the length is -1.
  const Case cases[] = {
      {"layer 5262 and the closing steps", true, {1024, 0, 4, 1, 105, 203, 312, 499}, -77, 0, {5262, 1000, 1900}, {0, 0, 0}},
      {"399 leaves no layer; a later call keeps the other parts; timing 30", false, {1024, 30, 4, 399}, -77, 1,
       {1000, 1900, 1020}, {0, 0, 30}},
      {"length -1 only stores", true, {1024, -1, 4, 1, 105}, -77, -1, {}, {}},
      {"extra and motion digits", true, {1024, 0, 2, 1, 399, 702, 801, 902, 1003, 1105, 1699}, -77, 0,
       {1002, 1123, 1905}, {0, 0, 0}},
      {"short list with 30", true, {1025, 30, 2, 801, 1105}, -77, 0, {1100, 1905}, {0, 30}},
      {"part 0 = 0: the placeholder", true, {1024, 0, 5, 0, 305, 499}, -77, 0, {2000, 1000, 1900}, {0, 0, 0}},
      {"slot 20: -1, nothing stored", true, {1024, 0, 20, 105}, -1, -1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that is not fresh builds on the one before it: the parts stored there still count,
    // and channel 0 is still running, so its list goes to channel 1.
    if (c.fresh) ResetAnimChannels();
    const int before = FirstFreeAutoDBChannel();
    RegisterFile[50] = -77;
    Operands o;
    o.Int(50);
    for (int32_t v : c.operands) o.Int(v);
    o.Run(RunAutoDBCtrl);
    EXPECT_EQ(RegisterFile[50], c.result);
    if (c.channel < 0) {
      EXPECT_EQ(FirstFreeAutoDBChannel(), before) << "no channel started";
      continue;
    }
    const AutoDBChannelRecord& ch = AutoDBChannel[c.channel];
    // Each stand slot has its own target index, 50 plus the slot, so slot 4 is moved through
    // target 54.
    EXPECT_EQ(ch.target, 50 + c.operands[2]);
    for (int k = 0; k < kAutoDBListLength; ++k) {
      EXPECT_EQ(ch.stepIds[k], k < static_cast<int>(c.ids.size()) ? c.ids[k] : -1) << k;
      EXPECT_EQ(ch.durations[k], k < static_cast<int>(c.durations.size()) ? c.durations[k] : 0) << k;
    }
  }
  EXPECT_EQ(GetStandPartCode(4, 1), 0) << "fresh";
  Operands().Ints({50, 1024, -1, 4, 105, 1700, 399}).Run(RunAutoDBCtrl);
  // Part p is kept in word p + 1 of the record. Word 0 is the type and word 1 the flags, so part 1
  // falls on params[0], which is checked below.
  EXPECT_EQ(GetStandPartCode(4, 1), 5);
  EXPECT_EQ(GetStandPartCode(4, 3), -1) << "part 16 is read and ignored, the codes go on";
  // The codes live in words 1 to 16 of step record 4.
  EXPECT_EQ(AutoDBStep[4].params[0], 5);
}

class StandPictureTest : public AnimTest {
 protected:
  std::string folder_;
  static constexpr int32_t kSurface = 7, kChr = 10, kSlot = 3;
  void SetUp() override {
    AnimTest::SetUp();
    folder_ = MakeGameFolder();
    ASSERT_FALSE(folder_.empty());
    ASSERT_TRUE(PlatformSetCurrentFolder(folder_));
    std::string table = "// anchor x, anchor y, centre x, centre y for four quads\n";
    // Each entry is row x 100 + column, so an expected number tells where it was read: 1208 is row
    // 12, column 8, the first value of quad 2. There are just the rows 0 to 12, which puts picture
    // 13001 past the end.
    for (int r = 0; r < 13; ++r) {
      for (int k = 0; k < 16; ++k) table += std::to_string(r * 100 + k) + (k < 15 ? ", " : "\n");
    }
    WriteFile(folder_ + "/Dat/ch_pos.txt", std::vector<uint8_t>(table.begin(), table.end()));
    PngPicture pic;
    pic.width = 4;
    pic.height = 2;
    pic.rows.assign(4 * 2 * 3, 200);
    for (const char* name : {"ch12057.png", "ch13001.png", "ch12003.png"}) WriteFile(folder_ + "/Graph/" + name, MakePng(pic));
    ChrRecord* chr = CreateChr(kChr);
    chr->sourceSurface = kSurface;
    chr->z = 256;
    ASSERT_EQ(SetAutoDBTarget(50, kAutoDBTargetChr, kChr), 1);
  }
  void TearDown() override {
    AnimTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // Reuses step record 100 on each call. The step finishes within the one update and its channel
  // becomes free again, so the tests can call this repeatedly and look at the Chr straight after.
  void Picture(int32_t slot, int32_t n) {
    Step(100, kStepStandPicture, 0, {slot, 0, n, 0});
    Start(50, {100}, {});
    UpdateAutoDBChannels(-1);
  }
  static ChrRecord& C() { return *ChrAt(kChr); }
};

TEST_F(StandPictureTest, PlacementRowsQuadsAndFallbacks) {
  Picture(kSlot, 12057);
  EXPECT_EQ(C().shown, 1);
  EXPECT_EQ(C().sourceWidth, 4);
  EXPECT_EQ(C().sourceHeight, 2);
  EXPECT_EQ(C().anchorX, 1208) << "row 12, quad 2";
  EXPECT_EQ(C().anchorY, 1209);
  EXPECT_EQ(GetChrWord(C(), kCentreX), 1210);
  EXPECT_EQ(GetChrWord(C(), kCentreY), 1211);
  // The depth is now 2, below the slot number 3 that the step carries as its first parameter, and
  // that moves 12057 from quad 2 to quad 3. It is still 2 for 12003 below, which takes quad 1 all
  // the same.
  C().z = kSlot - 1;
  Picture(kSlot, 12057);
  EXPECT_EQ(C().anchorX, 1212) << "depth below P0: quad 3";
  Picture(kSlot, 12003);
  EXPECT_EQ(C().anchorX, 1204) << "quad 1";
  C().z = 256;
  // Row 13 is past the table; slot 40 is no data block slot.
  for (int32_t slot : {kSlot, 40}) {
    Picture(slot, slot == kSlot ? 13001 : 12057);
    // Without a table row the anchor is the middle of the 4 x 2 picture, (2, 1), and the centre is
    // that of the 800 x 600 screen. The picture is shown all the same.
    EXPECT_EQ(C().anchorX, 2);
    EXPECT_EQ(C().anchorY, 1);
    EXPECT_EQ(GetChrWord(C(), kCentreX), 400);
    EXPECT_EQ(GetChrWord(C(), kCentreY), 300);
    EXPECT_EQ(C().shown, 1);
  }
  // A missing picture, and a number below 1000, hide the Chr.
  for (int32_t n : {14000, 999}) {
    // Set to shown first, so that the 0 afterwards comes from this call and is not left over from
    // the previous number.
    C().shown = 1;
    Picture(kSlot, n);
    EXPECT_EQ(C().shown, 0) << n;
  }
}

TEST_F(StandPictureTest, OverlayAtTheCatalogueAttributes) {
  MakeSurf(kSurface, 16, 16, 0xFF000000);
  // The step is given only the picture number, so it has to find this entry through attribute 2.
  // Attributes 6 and 7 are the position: the 4 x 2 picture at (9, 5) covers x 9 to 12 and y 5 to
  // 6, and the pixels checked lie just inside and just outside those edges.
  FileCatalogueEntry& e = Progress.FileCatalogue[3];
  e.storedKey = 1;
  e.attributes[0] = 5;
  e.attributes[2] = 12057;
  e.attributes[6] = 9;
  e.attributes[7] = 5;
  Step(101, kStepStandOverlay, 0, {12057, 0});
  Start(50, {101}, {});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(Px(kSurface, 9, 5), Argb(255, 200, 200, 200));
  EXPECT_EQ(Px(kSurface, 8, 5), 0xFF000000u);
  EXPECT_EQ(Px(kSurface, 12, 6), Argb(255, 200, 200, 200));
  EXPECT_EQ(Px(kSurface, 13, 6), 0xFF000000u);
}

TEST_F(AnimTest, BindingFollowsTheChrByIdAcrossAFreeAndARemake) {
  ChrRecord* chr = CreateChr(12);
  chr->x = 400, chr->y = 300, chr->z = 100;
  ASSERT_EQ(SetAutoDBTarget(3, kAutoDBTargetChr, 12), 1);
  Step(20, kStepMove, 0, {100, 0, 0, 0, 200, 0});
  const int ch = Start(3, {20}, {10});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(ChrAt(12)->z, 110);
  FreeChr(12);
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(AutoDBChannel[ch].elapsed, 1) << "idle while the Chr is gone";
  // The new Chr gets a different depth on purpose. The move goes on from the start value 100 it
  // captured earlier, so its second frame gives 120 whatever depth the Chr was made with.
  CreateChr(12)->z = 5;
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(ChrAt(12)->z, 120) << "the Chr made again is taken up";
}

TEST_F(AnimTest, RegisterTargetNearTheEndOfTheRegisters) {
  // From 4990, the priority in word 9 falls on register 4999, the last one, while the x scale in
  // word 17 would be register 5007. The block is used as far as it fits instead of being refused
  // as a whole.
  ASSERT_EQ(SetAutoDBTarget(0, kAutoDBTargetRegisters, 4990), 1);
  RegisterFile[4990 + kZ] = 100;
  Step(20, kStepMove, 0, {100, 0, 0, 0, 200, 7});
  Start(0, {20}, {1});
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(RegisterFile[4990 + kX], 400);
  EXPECT_EQ(RegisterFile[4990 + kPriority], 7);
  EXPECT_TRUE(Logged("RegisterFile")) << "words past 4999 are logged, not written";
}

TEST_F(AnimTest, StoredBlockRoundTripAndPositionCheck) {
  // Step records 0 to 19 are kept (the stand slots' codes share them).
  RegisterTarget(400, 300, 100, 0);
  Step(5, kStepMove, 0, {100, 0, 0, 0, 200, 0});
  SetStandPartCode(19, 15, -1);
  ASSERT_EQ(SetAutoDBTarget(19, 16, 0x01020304), 1);
  // Step 5 lies within the stored records 0 to 19, so it comes back with the block. Id 21 does
  // not, and is stored merely as a number in the channel's list.
  Start(0, {5, 21}, {10, 3});
  UpdateAutoDBChannels(-1);
  std::vector<uint8_t> a(kAutoDBStateSize), b(kAutoDBStateSize);
  WriteAutoDBState(a.data());
  // Fixed bytes: channel 0's state word, a target's id, a part code.
  const uint8_t liveState[4] = {0x00, 0x00, 0x00, 0xC0};
  EXPECT_EQ(0, std::memcmp(&a[108], liveState, 4));
  EXPECT_EQ(a[72], 1) << "elapsed";
  // The block holds 20 channels of 140 bytes, 20 targets of 8 and then the step records of 68,
  // with numbers low byte first. Part 15 of slot 19 is word 16 of its record, hence byte 64. These
  // offsets are the saved format: moving a field breaks reading of blocks already stored.
  const size_t targets = 20 * 140, steps = targets + 20 * 8;
  const uint8_t id[4] = {0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(0, std::memcmp(&a[targets + 19 * 8 + 4], id, 4));
  EXPECT_EQ(a[steps + 19 * 68 + 64], 0xFF);
  // Clears the step records along with the channels, so the 120 below can only come about if the
  // channel, its target and step 5 were all read back from the block.
  ResetAnimChannels();
  ASSERT_EQ(ReadAutoDBState(a.data(), a.size()), 1);
  WriteAutoDBState(b.data());
  EXPECT_EQ(a, b);
  UpdateAutoDBChannels(-1);
  EXPECT_EQ(R(kZ), 120) << "the restored channel goes on";
  // An active channel at position 8 is refused, the channels left as they are.
  std::vector<uint8_t> bad = a;
  // Byte 36 is the channel's place in its list, right after the target and the eight ids. Places
  // run from 0 to 7, so an active channel at 8 would read past the list.
  bad[36] = 8;
  EXPECT_EQ(CheckAutoDBState(bad.data(), bad.size()), 0);
  EXPECT_EQ(ReadAutoDBState(bad.data(), bad.size()), 0);
  EXPECT_EQ(AutoDBChannel[0].position, 0);
  EXPECT_EQ(ReadAutoDBState(a.data(), a.size() - 1), 0);
  // Out-of-range target indexes and step ids are taken, as a start stores them.
  std::vector<uint8_t> odd = a;
  odd[0] = 0xE8, odd[1] = 0x03;  // target 1000
  odd[8] = 0x10, odd[9] = 0x27;  // second id 10000
  EXPECT_EQ(CheckAutoDBState(odd.data(), odd.size()), 1);
}

}  // namespace
