// Chip particles: the table and its hint, spawning by period, the spawn
// shapes, the wobble, the kill and screen boxes, freeing emitters, the mode
// word's show stack, the streaks' trail and speeds, sprite ranges, pinned
// digests of whole runs per preset, and hostile saved records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "chips_fixture.h"
#include "effects/effects_view.h"
#include "effects/saved_chip.h"

namespace {

using Chips = ChipsTest;

// Widens before multiplying, so the square of a large word does not overflow an int.
double Sq(int32_t v) { return static_cast<double>(v) * v; }

TEST_F(Chips, AllocAndFreeKeepTheHintAndTheCount) {
  // Owner 0 makes an emitter, which owns itself; another owner makes a particle of that chip.
  const int32_t a = AllocChip(0), b = AllocChip(a), c = AllocChip(a);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(W(a)[kChipOwner], a);
  EXPECT_EQ(W(b)[kChipOwner], a);
  EXPECT_EQ(W(c)[kChipId], c);
  EXPECT_EQ(W(c)[kChipSprite], -1);
  EXPECT_EQ(ChipLiveCount(), 3);
  EXPECT_EQ(FreeChip(b), 1);
  EXPECT_EQ(ChipNextFreeHint(), b);
  EXPECT_EQ(ChipLiveCount(), 2);
  EXPECT_EQ(FreeChip(b), 0);  // already free
  // The lowest free id is reused, and the hint then skips the live chip 3 and lands on 4.
  EXPECT_EQ(AllocChip(a), b);
  EXPECT_EQ(ChipNextFreeHint(), 4);
  // 0 is not among the bad ids because it means the whole table, as used at the end of this test.
  for (int32_t bad : {-1, 4097}) EXPECT_EQ(FreeChip(bad), 0);
  // A full table gives 0.
  while (AllocChip(0) != 0) {
  }
  EXPECT_EQ(ChipLiveCount(), kChipCount);
  // With no free chip left the hint points one past the last id, which is how a full table looks
  // to its readers.
  EXPECT_EQ(ChipNextFreeHint(), kChipCount + 1);
  EXPECT_EQ(FreeChip(0), 1);
  EXPECT_EQ(ChipLiveCount(), 0);
  EXPECT_EQ(ChipNextFreeHint(), 1);
}

TEST_F(Chips, SpawnsByPeriod) {
  struct Case {
    int32_t period;
    int32_t perStep[9];  // particles after each step
  };
  // Period 3 spawns on steps 3, 6 and 9, so the first two steps stay empty. Period 0 behaves like
  // period 1 and spawns on each step.
  const Case cases[] = {
      {3, {0, 0, 2, 2, 2, 4, 4, 4, 6}},
      {1, {2, 4, 6, 8, 10, 12, 14, 16, 18}},
      {0, {2, 4, 6, 8, 10, 12, 14, 16, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    FreeChip(0);
    // The blank emitter's kill box spans the whole word range, so no particle dies and the counts
    // only grow.
    const int32_t e = BlankEmitter();
    W(e)[kChipSpawnKind] = 1;
    W(e)[kChipSpawnPeriod] = c.period;
    W(e)[kChipSpawnCount] = 2;
    W(e)[kChipSetupKind] = 2;
    for (int step = 0; step < 9; ++step) {
      UpdateChips();
      EXPECT_EQ(ParticlesOf(e), c.perStep[step]) << "step " << step + 1;
    }
  }
  // A full table: nothing is spawned and no random number is drawn.
  FreeChip(0);
  const int32_t e = BlankEmitter();
  W(e)[kChipSpawnKind] = 1;
  W(e)[kChipSpawnCount] = 2;
  W(e)[kChipSetupKind] = 2;
  while (AllocChip(0) != 0) {
  }
  // The state is read after the table is filled, so the comparison covers the update alone. A draw
  // made for a spawn that cannot happen would shift the random sequence of whatever runs later.
  const uint32_t state = RandomAState;
  UpdateChips();
  EXPECT_EQ(ParticlesOf(e), 0);
  EXPECT_EQ(RandomAState, state);
}

TEST_F(Chips, SpawnShapes) {
  using Check = std::function<void(const int32_t* b)>;
  // At radius 1000 one unit of rounding moves a square by about 2000, so 12000 allows a coordinate
  // to be off by roughly six units.
  auto near = [](double a, double b) { return std::fabs(a - b) < 12000.0; };  // squares of floored 16.16 products
  struct Case {
    const char* name;
    int32_t shape;
    int32_t lo[3], hi[3];
    Check check;
  };
  bool signs[4] = {};
  // The shape word has one hex digit per axis, x lowest and z highest, and the set digits name the
  // axes that share the round shape: 0x11 is x-y, 0x110 is y-z. An unset axis is drawn from its
  // own low and high words, high excluded, so 7 to 9 gives 7 or 8, while equal bounds give that
  // very value. For the round axes the bounds limit the radius, and equal bounds fix it at 1000.
  const Case cases[] = {
      {"circle in z-x, y from its box", 0x101, {0, 1536, 0}, {1536, 1536, 1536},
       [&](const int32_t* b) {
         EXPECT_EQ(b[1], 1536);
         EXPECT_LT(Sq(b[0]) + Sq(b[2]), 1536.0 * 1536.0);
         signs[(b[0] < 0) * 2 + (b[2] < 0)] = true;
       }},
      {"sphere", 0x111, {1000, 1000, 1000}, {1000, 1000, 1000},
       [&](const int32_t* b) {
         const double x2 = Sq(b[0]), y2 = Sq(b[1]), z2 = Sq(b[2]);
         // The shape called a sphere does not follow the plain sphere equation. With y and z both
         // 600 this relation wants x squared to be 640000 * 640000 / 1000000 = 409600, where x2 +
         // y2 + z2 = 1000000 would give 280000.
         EXPECT_TRUE(near(x2, (1e6 - y2) * (1e6 - z2) / 1e6)) << b[0] << "," << b[1] << "," << b[2];
       }},
      {"circle in x-y", 0x11, {1000, 1000, 10}, {1000, 1000, 20},
       [&](const int32_t* b) {
         EXPECT_TRUE(near(Sq(b[0]) + Sq(b[1]), 1e6));
         EXPECT_TRUE(b[2] >= 10 && b[2] < 20) << b[2];
       }},
      {"circle in y-z", 0x110, {-5, 1000, 1000}, {5, 1000, 1000},
       [&](const int32_t* b) {
         EXPECT_TRUE(near(Sq(b[1]) + Sq(b[2]), 1e6));
         EXPECT_TRUE(b[0] >= -5 && b[0] < 5) << b[0];
       }},
      {"circle in z-x", 0x101, {1000, 7, 1000}, {1000, 9, 1000},
       [&](const int32_t* b) {
         EXPECT_TRUE(near(Sq(b[2]) + Sq(b[0]), 1e6));
         EXPECT_TRUE(b[1] == 7 || b[1] == 8) << b[1];
       }},
      {"box", 0, {-100, 0, 50}, {100, 10, 60},
       [&](const int32_t* b) {
         EXPECT_TRUE(b[0] >= -100 && b[0] < 100 && b[1] >= 0 && b[1] < 10 && b[2] >= 50 && b[2] < 60);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeChip(0);
    const int32_t e = BlankEmitter();
    W(e)[kChipSetupKind] = 2;
    W(e)[kChipSpawnShape] = c.shape;
    for (int i = 0; i < 3; ++i) W(e)[kChipSpawnLow + i] = c.lo[i], W(e)[kChipSpawnHigh + i] = c.hi[i];
    // Stopping at the first failure keeps one wrong shape from printing up to a thousand messages.
    for (int k = 0; k < 1000 && !HasFailure(); ++k) {
      const int32_t p = Spawn(e);
      ASSERT_NE(p, 0);
      // The emitter's own base is 0, so the particle's base words are the spawn offset itself.
      c.check(&W(p)[kChipBase]);
      // Freeing the particle returns its chip and sprite, so the thousand spawns do not use up the
      // table or the sprite range.
      FreeChip(p);
    }
  }
  for (bool s : signs) EXPECT_TRUE(s);  // the circle goes all round
}

TEST_F(Chips, WobbleSwaysInTheXZPlane) {
  const int32_t e = BlankEmitter();
  const int32_t p = AllocChip(e);
  int32_t* w = W(p);
  w[kChipBaseWobble] = 0x880048;  // x by sin a0 cos a2, z by sin a0 sin a2
  w[kChipRadius2] = 4;
  // The growing speed takes a0 through many full turns of 65536 in 600 steps, so its sine takes
  // both signs.
  w[kChipAngleAccel] = 256;       // a0 turns faster every step
  w[kChipAngleSpeed + 2] = 8192;  // a2 an eighth of a turn
  w[kChipBase + 1] = 777;
  bool up[2] = {}, down[2] = {};
  for (int step = 0; step < 600; ++step) {
    const int32_t x = w[kChipBase], z = w[kChipBase + 2];
    MoveChip(p);
    EXPECT_EQ(w[kChipBase + 1], 777);
    const int32_t dx = w[kChipBase] - x, dz = w[kChipBase + 2] - z;
    // The radius is 4 and the sine and cosine products stay within 1, so a step cannot exceed 4 on
    // either axis.
    EXPECT_LE(std::abs(dx), 4);
    EXPECT_LE(std::abs(dz), 4);
    // Both axes must move both ways, which rules out a drift in one direction or an axis that
    // stays still.
    up[0] |= dx > 0, down[0] |= dx < 0, up[1] |= dz > 0, down[1] |= dz < 0;
  }
  EXPECT_TRUE(up[0] && down[0] && up[1] && down[1]);
  EXPECT_EQ(w[kChipPosition + 1], 777);  // P follows B
}

TEST_F(Chips, MotionWrapsAndReadsOnlyARealEmitter) {
  const int32_t e = BlankEmitter();
  W(e)[kChipEmitterVelocity] = 5;
  W(e)[kChipEmitterOffset + 2] = 1000;
  const int32_t p = AllocChip(e);
  // Starting at the largest word forces the overflow: adding 1 gives INT32_MIN, and the emitter's
  // 5 is added after the wrap. The sum must wrap without signed overflow, which C++ leaves
  // undefined.
  W(p)[kChipBase] = INT32_MAX;
  W(p)[kChipVelocity] = 1;
  MoveChip(p);
  EXPECT_EQ(W(p)[kChipBase], INT32_MIN + 5);  // wrapped: + 1 + the emitter's 5
  // The emitter's offset reaches the position but not the base, so it does not build up from step
  // to step.
  EXPECT_EQ(W(p)[kChipPosition + 2], 1000);
  // An owner that is no emitter (out of the table, free, or a particle)
  // lends no words.
  for (int32_t owner : {5000, 4000, p}) {
    // Allocation takes the owner as given, even 5000, so the motion code has to check it before
    // reading the owner's words.
    const int32_t q = AllocChip(owner);
    MoveChip(q);
    EXPECT_EQ(W(q)[kChipBase], 0) << owner;
    EXPECT_EQ(W(q)[kChipPosition + 2], 0) << owner;
  }
}

TEST_F(Chips, KillBoxFreesScreenBoxHides) {
  const int32_t e = BlankEmitter();
  W(e)[kChipSetupKind] = 2;
  W(e)[kChipParticleUpdate] = 2;
  W(e)[kChipBase + 2] = 2560;  // ten units in front of the camera
  W(e)[kChipKillBox + 1] = 250;
  const int32_t p = Spawn(e);
  ASSERT_NE(p, 0);
  // The sprite id is kept aside because freeing a chip clears its record.
  const int32_t s = W(p)[kChipSprite];
  W(p)[kChipVelocity] = 100;
  EXPECT_EQ(RunUpdate(p), 1);
  EXPECT_EQ(RunUpdate(p), 1);  // x 200
  ASSERT_NE(ChrAt(s), nullptr);
  // An update returns 1 while the particle lives and 0 once it has freed itself; the caller must
  // not use the chip after a 0.
  EXPECT_EQ(RunUpdate(p), 0);  // x 300: past the kill box
  EXPECT_EQ(W(p)[kChipOwner], 0);
  EXPECT_EQ(ChrAt(s), nullptr);

  // Only off the screen box: alive, hidden; back inside, shown again.
  W(e)[kChipKillBox + 1] = INT32_MAX;
  // The screen limit is in pixels and lies just right of the centre at 400, so the particle starts
  // inside it and a short move to the right crosses it.
  W(e)[kChipScreenXMax] = 420;
  const int32_t q = Spawn(e);
  const int32_t t = W(q)[kChipSprite];
  EXPECT_EQ(ChrAt(t)->shown, 1);
  W(q)[kChipVelocity] = 256;
  // At 256 words to a unit the particle moves one unit right a step, ten units from the camera,
  // and must survive with its sprite hidden.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(RunUpdate(q), 1);
  ASSERT_NE(ChrAt(t), nullptr);
  EXPECT_GT(ChrAt(t)->x, 420);
  EXPECT_EQ(ChrAt(t)->shown, 0);
  // Three steps back return it to the axis. Being shown again proves that the hiding is decided
  // anew in each update and is not a one-way switch.
  W(q)[kChipVelocity] = -256;
  for (int k = 0; k < 3; ++k) RunUpdate(q);
  EXPECT_LE(ChrAt(t)->x, 420);
  EXPECT_EQ(ChrAt(t)->shown, 1);

  // A sprite deleted by other code: the particle frees itself.
  FreeChr(t);
  EXPECT_EQ(RunUpdate(q), 0);
  EXPECT_EQ(W(q)[kChipOwner], 0);
}

TEST_F(Chips, FreeingAnEmitterFreesItsParticlesAndSprites) {
  // The two emitters have separate sprite ranges, 0 to 99 and 100 to 199, so a leftover sprite can
  // be traced to its emitter.
  const int32_t a = Alloc(0, 0, 1, 100), b = Alloc(0, 100, 1, 200);
  for (int k = 0; k < 10; ++k) UpdateChips();
  ASSERT_GT(ParticlesOf(a), 0);
  ASSERT_GT(ParticlesOf(b), 0);
  const int32_t left = ParticlesOf(b);
  Operands().Int(a).Run(RunChipDel);
  EXPECT_EQ(W(a)[kChipOwner], 0);
  EXPECT_EQ(ParticlesOf(a), 0);
  // What remains is emitter b itself plus the particles counted before the deletion.
  EXPECT_EQ(ChipLiveCount(), 1 + left);
  for (int32_t c = 0; c < 100; ++c) EXPECT_EQ(ChrAt(c), nullptr) << c;
  int32_t survivor = 0;
  for (int32_t id = 1; id <= kChipCount && !survivor; ++id)
    if (W(id)[kChipOwner] == b && id != b) survivor = id;
  EXPECT_NE(ChrAt(W(survivor)[kChipSprite]), nullptr);
  Operands().Int(0).Run(RunChipDel);
  EXPECT_EQ(ChipLiveCount(), 0);
  for (int32_t c = 0; c < 200; ++c) EXPECT_EQ(ChrAt(c), nullptr) << c;
}

TEST_F(Chips, ModeWordPushesUpToThreeAndHides) {
  const int32_t e = BlankEmitter();
  W(e)[kChipSetupKind] = 2;
  W(e)[kChipParticleUpdate] = 2;
  W(e)[kChipBase + 2] = 2560;
  const int32_t p = Spawn(e);
  ChrRecord* chr = ChrAt(W(p)[kChipSprite]);
  ASSERT_EQ(chr->shown, 1);
  Operands().Int(1).Run(RunChipMode);
  RunUpdate(p);  // pushes after the projection, the alpha stage and the boxes
  EXPECT_EQ(chr->shown, 0);
  EXPECT_EQ(chr->showDepth, 3);
  // The first push saves the shown flag 1 and clears it, so the two pushes after it save 0.
  EXPECT_EQ(chr->showStack[0], 1);
  EXPECT_EQ(chr->showStack[1], 0);
  EXPECT_EQ(chr->showStack[2], 0);
  RunUpdate(p);
  // The stack is full at three, so a further update pushes nothing and the saved 1 at the bottom
  // is kept.
  EXPECT_EQ(chr->showDepth, 3);
  EXPECT_EQ(chr->shown, 0);
  Operands().Int(0).Run(RunChipMode);
  RunUpdate(p);
  // The sprite is visible again although the depth is still 3, so showing it does not pop the
  // stack.
  EXPECT_EQ(chr->shown, 1);
  EXPECT_EQ(chr->showDepth, 3);
}

TEST_F(Chips, StreakTrailFollowsTheLastFourSteps) {
  const int32_t e = Alloc(1, 0, 1, 1500);
  // ChipAlloc resets the view for this preset, so the test's own camera has to be set again after
  // it.
  LookDownZ();
  // Spawned five units ahead, two above the view axis.
  W(e)[kChipSpawnShape] = 0;
  const int32_t at0[3] = {0, -512, 1280};
  // Equal low and high bounds with shape 0 take the randomness out of the spawn point.
  for (int i = 0; i < 3; ++i) W(e)[kChipSpawnLow + i] = W(e)[kChipSpawnHigh + i] = at0[i];
  const int32_t p = Spawn(e);
  ASSERT_NE(p, 0);
  ChrRecord* chr = ChrAt(W(p)[kChipSprite]);
  EXPECT_EQ(chr->extDrawMode, 6 + 1);
  EXPECT_EQ(chr->blendMode, 0);
  const int32_t* param = ExtDrawSlotParams(chr->extDrawSlot);
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param[1], 0xFFFFF);
  EXPECT_EQ(param[6], 1);
  EXPECT_EQ(param[7], 0);
  EXPECT_EQ(param[8], 0);
  // Entry 0 is the spawn point on the screen; each step below appends one more, so at[5] is the
  // newest.
  std::vector<std::pair<int32_t, int32_t>> at = {{chr->x, chr->y}};
  for (int k : {2, 4, 9, 11, 13}) EXPECT_EQ(param[k], chr->x) << k;  // collapsed at the spawn point
  for (int k : {3, 5, 10, 12, 14}) EXPECT_EQ(param[k], chr->y) << k;
  // Five steps are the fewest that push the spawn point out of the trail, which holds the current
  // point and the four before it.
  for (int step = 0; step < 5; ++step) {
    ASSERT_EQ(RunUpdate(p), 1);
    at.push_back({chr->x, chr->y});
  }
  EXPECT_NE(at[1], at[5]);  // it falls
  // The oldest point sits in words 2 and 3 and the newest in 4 and 5, with the three between them
  // in order from word 9 on. The order of the words is therefore not the order in time.
  EXPECT_EQ((std::pair{param[2], param[3]}), at[1]);
  EXPECT_EQ((std::pair{param[9], param[10]}), at[2]);
  EXPECT_EQ((std::pair{param[11], param[12]}), at[3]);
  EXPECT_EQ((std::pair{param[13], param[14]}), at[4]);
  EXPECT_EQ((std::pair{param[4], param[5]}), at[5]);
}

TEST_F(Chips, StreakSpeedsSpreadOverEveryDirection) {
  const int32_t e = Alloc(1, 0, 1, 1500);
  bool quadrant[4] = {};
  int32_t most = 0;
  for (int k = 0; k < 1000; ++k) {
    const int32_t p = Spawn(e);
    ASSERT_NE(p, 0);
    const int32_t vx = W(p)[kChipVelocity], vz = W(p)[kChipVelocity + 2];
    // The limit fits an eighth of the fall speed with the end excluded: 64 / 8 = 8, so 7 is the
    // largest value.
    ASSERT_TRUE(vx >= -7 && vx <= 7 && vz >= -7 && vz <= 7) << vx << "," << vz;
    EXPECT_EQ(W(p)[kChipVelocity + 1], 64);
    // A zero speed lies on an axis and would be counted as positive, so it is left out of the
    // quadrants.
    if (vx != 0 && vz != 0) quadrant[(vx < 0) * 2 + (vz < 0)] = true;
    most = std::max({most, std::abs(vx), std::abs(vz)});
    FreeChip(p);
  }
  for (bool q : quadrant) EXPECT_TRUE(q);
  EXPECT_EQ(most, 7);
  // The magnitude of the most negative word is taken unsigned.
  W(e)[kChipVelocity + 1] = INT32_MIN;
  const int32_t p = Spawn(e);
  ASSERT_NE(p, 0);
  // By the same eighth, a magnitude of 2^31 gives at most 2^28. The word is widened first because
  // the absolute value of INT32_MIN does not fit an int.
  EXPECT_LE(std::abs(int64_t{W(p)[kChipVelocity]}), 1 << 28);
}

TEST_F(Chips, SpriteRangesStayInTheSpriteTable) {
  CreateChr(1500);  // the main context
  struct Case {
    const char* name;
    int32_t first, step, end;
    std::vector<int32_t> taken;  // the sprites of successive picks; -1 none
  };
  // Picks walk from the first id by the step and wrap once they reach the end, which is excluded.
  // From -7 by 3 the walk meets -7, -4, -1, 2 and 5; the negative ids are skipped and 8 is past
  // the end. Sprite ids stop at 1499 even when the range says 1600, since 1500 is the main
  // context. A step of 0 or less, or an empty range, gives -1 instead of looping forever.
  const Case cases[] = {
      {"step 2 wraps to the first id", 10, 2, 15, {10, 12, 14, -1}},
      {"up to the main context", 1497, 1, 1600, {1497, 1498, 1499, -1}},
      {"step 0", 1400, 0, 1600, {-1}},
      {"negative step", 10, -1, 20, {-1}},
      {"end before the first id", 20, 1, 20, {-1}},
      {"from below 0", -7, 3, 6, {2, 5, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetChrTable();
    // Resetting the sprite table also removes the main context, so it is made again for the check
    // at the end of each case.
    CreateChr(1500);
    FreeChip(0);
    const int32_t e = AllocChip(0);
    W(e)[kChipSpriteFirst] = c.first;
    W(e)[kChipSpriteStep] = c.step;
    W(e)[kChipSpriteEnd] = c.end;
    for (int32_t want : c.taken) EXPECT_EQ(PickChipSprite(e), want);
    EXPECT_NE(ChrAt(1500), nullptr);
  }
  // A freed id is found again from the cursor on.
  ResetChrTable();
  FreeChip(0);
  const int32_t e = AllocChip(0);
  W(e)[kChipSpriteStep] = 1;
  W(e)[kChipSpriteEnd] = 3;
  EXPECT_EQ(PickChipSprite(e), 0);
  EXPECT_EQ(PickChipSprite(e), 1);
  FreeChr(0);
  // Id 0 is free again, but the search continues after the cursor at 1 and takes 2 first; the next
  // pick wraps round to 0.
  EXPECT_EQ(PickChipSprite(e), 2);
  EXPECT_EQ(PickChipSprite(e), 0);
  EXPECT_EQ(PickChipSprite(e), -1);
  EXPECT_EQ(PickChipSprite(AllocChip(e)), -1);  // a particle is no emitter
}

TEST_F(Chips, FailedSpawnLeavesTheOtherSprites) {
  const int32_t e = BlankEmitter();
  W(e)[kChipSetupKind] = 2;
  W(e)[kChipParticleUpdate] = 2;
  W(e)[kChipSpriteFirst] = 20;
  W(e)[kChipSpriteEnd] = 22;
  // The range 20 to 22 excludes its end, so these two spawns use up its only sprites.
  const int32_t a = Spawn(e), b = Spawn(e);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(Spawn(e), 0);  // no sprite left: freed at once
  // The emitter and its two particles remain; the chip of the failed spawn is not counted.
  EXPECT_EQ(ChipLiveCount(), 3);
  EXPECT_NE(ChrAt(20), nullptr);
  // The failed chip holds no sprite of its own, so undoing it must not delete the sprite at the
  // emitter's cursor.
  EXPECT_NE(ChrAt(21), nullptr);  // the newest particle's sprite stays
  EXPECT_EQ(RunUpdate(b), 1);
  EXPECT_EQ(W(b)[kChipSprite], 21);
}

TEST_F(Chips, OwnerWordSetToZeroFreesTheChip) {
  const int32_t e = BlankEmitter();
  W(e)[kChipSetupKind] = 2;
  const int32_t p = Spawn(e);
  const int32_t s = W(p)[kChipSprite];
  // Operation 0 stores 0 in the owner word. Since owner 0 marks a free chip, the command has to go
  // through the real freeing; a bare store would leave the sprite, the live count and the other
  // words behind.
  Operands().Ints({p, kChipOwner, 0, 0}).Run(RunChipPrm);
  EXPECT_EQ(ChipLiveCount(), 1);
  EXPECT_EQ(ChrAt(s), nullptr);
  for (int k = 0; k < kChipRecordWords; ++k) EXPECT_EQ(W(p)[k], 0) << k;
  // Getting the same id back shows that the free hint was moved too.
  EXPECT_EQ(AllocChip(e), p);
}

// FNV-1a over the chip table and every sprite's place, depth, alpha and
// shown flag.
uint64_t Digest() {
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (int32_t id = 1; id <= kChipCount; ++id) add(GetChipRecord(id), kChipRecordBytes);
  for (int32_t c = 0; c < kSpriteChrCount; ++c) {
    const ChrRecord* chr = ChrAt(c);
    // The first value tells a missing sprite from one whose fields are all 0. Copying chosen
    // fields keeps padding and unrelated sprite state out of the digest.
    const int32_t v[6] = {chr != nullptr, chr ? chr->x : 0, chr ? chr->y : 0, chr ? chr->z : 0,
                          chr ? chr->alpha : 0, chr ? chr->shown : 0};
    add(v, sizeof v);
  }
  return h;
}

TEST_F(Chips, WholeRunsPerPresetArePinned) {
  // Pinned from this engine's own runs: any change to the order of the
  // random draws, the motion or the projection shows here.
  const uint64_t pinned[3] = {0xc760318475f95e18ull, 0x405d4a73eccf72abull, 0x11873174bb8f1145ull};
  for (int32_t preset = 0; preset < 3; ++preset) {
    SCOPED_TRACE(preset);
    // Each run starts from empty sprite and chip tables and the same random state, so two digests
    // can be compared no matter what ran before.
    auto run = [&](int steps, int extra) {
      ResetChrTable();
      ResetChips();
      RandomAState = 2024;
      Alloc(preset, 0, 1, 1500);
      for (int k = 0; k < steps; ++k) UpdateChips();
      if (extra) Operands().Int(extra).Run(RunChipUpdate);
      return Digest();
    };
    const uint64_t after200 = run(200, 0);
    // The digest is streamed in hex on failure, in the form the pinned values are written in.
    EXPECT_EQ(after200, pinned[preset]) << std::hex << after200;
    // Guards against pinning an empty run: the emitter alone would count as 1.
    EXPECT_GT(ChipLiveCount(), 1);
    // ChipUpdate must be the same as that many normal updates: 200 steps plus 30 passes end in the
    // state of 230 steps.
    EXPECT_EQ(run(200, 30), run(230, 0));
  }
}

TEST_F(Chips, SavedRecordIsTheFirstEmitter) {
  uint8_t saved[kChipRecordBytes];
  WriteSavedChipRecord(saved);
  // With no emitter in the table the saved record is written as zeros rather than left untouched.
  EXPECT_EQ(std::count(saved, saved + kChipRecordBytes, 0), static_cast<long>(kChipRecordBytes));
  // This emitter and its particle take ids 1 and 2, so freeing them leaves free chips in front of
  // e and the search for the first emitter has to pass over them.
  const int32_t particleHolder = BlankEmitter();
  AllocChip(particleHolder);
  const int32_t e = Alloc(2, 0, 1, 1500);
  FreeChip(particleHolder);
  // Four different bytes show the byte order: the lowest one, 4, has to come first in the saved
  // word.
  W(e)[kChipSpawnCounter] = 0x01020304;
  WriteSavedChipRecord(saved);
  EXPECT_EQ(std::memcmp(saved, W(e), kChipRecordBytes), 0);
  EXPECT_EQ(saved[16], 4);  // little-endian word 4
  EXPECT_EQ(SavedChipWarmUp(saved), 400);

  // Put back: a new emitter with its id rewritten, the view reset, the
  // passes run.
  for (int k = 0; k < 5; ++k) AllocChip(0);
  MakeSurf(kWorkPage0, 800, 600, 0xFFFFFFFF);
  // The id is 1 because restoring frees the whole table first, including the five emitters just
  // added.
  const int32_t id = RestoreSavedChipRecord(saved, 3);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(W(id)[kChipId], id);
  EXPECT_EQ(W(id)[kChipOwner], id);
  EXPECT_EQ(W(id)[kChipWarmUp], 400);
  EXPECT_EQ(ParticlesOf(id), 6);  // two a pass
  // The emitter and its six particles, from three passes of two.
  EXPECT_EQ(ChipLiveCount(), 7);
  EXPECT_EQ(Px(kWorkPage0, 400, 300), 0u);
  EXPECT_EQ(ChipView().halfExtent, 1.0f);
  // A record of no emitter only frees.
  uint8_t none[kChipRecordBytes] = {};
  // An owner word of 0 marks a record of no emitter, so the table is emptied and the 100 passes
  // have nothing to run on.
  EXPECT_EQ(RestoreSavedChipRecord(none, 100), 0);
  EXPECT_EQ(ChipLiveCount(), 0);
}

TEST_F(Chips, HostileSavedRecordsRunSafely) {
  CreateChr(1500);
  const int32_t e = Alloc(0, 0, 1, 1500);
  uint8_t base[kChipRecordBytes];
  WriteSavedChipRecord(base);
  struct Case {
    const char* name;
    std::vector<std::pair<int, int32_t>> words;
    bool restored;
    const char* logged;  // a part of a line the run must log, or null
  };
  // Each case changes a few words of a good record. A kind outside the table must be logged with
  // its word and skipped, not used as an index. Only owner 0 refuses the restore; 5000 or a
  // particle's id is replaced by the new emitter's own id. The other cases try sprite ranges,
  // cursors, counts and extreme values that could overrun a table, overflow or loop for very long.
  const Case cases[] = {
      {"spawn kind 5", {{kChipSpawnKind, 5}}, true, "kind 5 in word 2"},
      {"set-up kind -1", {{kChipSetupKind, -1}}, true, "kind -1 in word 7"},
      {"update kind 1000", {{kChipParticleUpdate, 1000}}, true, "kind 1000 in word 9"},
      {"emitter update kind 1000", {{kChipEmitterUpdate, 1000}}, true, "kind 1000 in word 8"},
      {"owner 0", {{kChipOwner, 0}}, false, nullptr},
      {"owner 5000", {{kChipOwner, 5000}}, true, nullptr},
      {"owner names a particle", {{kChipOwner, 3}}, true, nullptr},
      {"range 1400 to 1600 step 0", {{kChipSpriteFirst, 1400}, {kChipSpriteStep, 0}, {kChipSpriteEnd, 1600}}, true,
       nullptr},
      {"range 1400 to 1600", {{kChipSpriteFirst, 1400}, {kChipSpriteEnd, 1600}}, true, nullptr},
      {"cursor 1500", {{kChipSprite, 1500}}, true, nullptr},
      {"picture 5000", {{kChipPicture, 5000}}, true, "5000"},
      {"spawn count INT_MAX with set-up as spawn", {{kChipSpawnCount, INT32_MAX}, {kChipSpawnKind, 2}}, true,
       nullptr},
      {"particles spawning", {{kChipSetupKind, 1}}, true, nullptr},
      {"everything at its extreme",
       {{kChipVelocity + 1, INT32_MIN}, {kChipRadius2, INT32_MIN}, {kChipRadius1, INT32_MAX},
        {kChipBaseJitter, -1}, {kChipSize, INT32_MIN}, {kChipDepthPlus, INT32_MAX}, {kChipDepthMinus, INT32_MIN},
        {kChipRadius3, INT32_MIN}, {kChipAngles, INT32_MIN}, {kChipPositionWobble, -1}, {kChipBaseWobble, -1},
        {kChipVelocityWobble, -1}, {kChipSpawnLow, INT32_MIN}, {kChipSpawnHigh, INT32_MAX},
        {kChipSpawnShape, 0x111}, {kChipKillBox, INT32_MIN}, {kChipKillBox + 1, INT32_MAX}},
       true, nullptr},
  };
  (void)e;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t saved[kChipRecordBytes];
    std::memcpy(saved, base, sizeof saved);
    for (const auto& [word, value] : c.words) std::memcpy(saved + 4 * word, &value, 4);
    // Clearing the log keeps a line from an earlier case from satisfying this one.
    log_.clear();
    const int32_t id = RestoreSavedChipRecord(saved, 5);
    EXPECT_EQ(id != 0, c.restored);
    for (int k = 0; k < 3; ++k) UpdateChips();
    // The main context sits directly after the sprites, so it is the first record a bad sprite
    // range would damage.
    EXPECT_NE(ChrAt(1500), nullptr);
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged));
    }
    if (id) {
      EXPECT_EQ(W(id)[kChipOwner], id);
      for (int32_t p = 1; p <= kChipCount; ++p) {
        const int32_t s = W(p)[kChipSprite];
        // Only live chips are checked, emitters included, since their cursor is the same word as a
        // particle's sprite.
        if (W(p)[kChipOwner] > 0) {
          EXPECT_LT(s, kSpriteChrCount);
        }
      }
    }
  }
  // A bad kind is logged once for its chip.
  uint8_t saved[kChipRecordBytes];
  std::memcpy(saved, base, sizeof saved);
  const int32_t bad = 1000;
  std::memcpy(saved + 4 * kChipEmitterUpdate, &bad, 4);
  // No passes run here, so the bad kind is first met in the updates counted below.
  RestoreSavedChipRecord(saved, 0);
  log_.clear();
  for (int k = 0; k < 5; ++k) UpdateChips();
  // Five updates meet the bad kind five times but may log it once, or a bad record would flood the
  // log.
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [](const std::string& l) { return l.find("kind 1000 in word 8") != std::string::npos; }),
            1);
}

}  // namespace
