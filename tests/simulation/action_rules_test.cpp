// Availability, evaluation and outcomes of actions: every reason bit of the
// availability test, the chance map with its gauge corrections and bonuses,
// ten trials against the generator's own rule, and each change of an
// outcome with its scaling, floors and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "actions_fixture.h"
#include "graphics/chr.h"
#include "progress/replay_words.h"
#include "progress/skip.h"
#include "script/operands.h"
#include "script/random.h"
#include "script/vm.h"

namespace {

// Returns a reference, so the tests set up and check registers through the same call. The index is
// usually a block base such as ResultReg(row) or ParamsReg(row) plus an offset within that block.
int32_t& Reg(int32_t i) { return RegisterFile[i]; }

// Shared ground for all tests here: two defined actions plus Save and Restore, which let a table
// of cases run within one test without one case leaking into the next.
class ActionRules : public ActionsTest {
 protected:
  // The order of the two Define calls fixes the indexes the tests rely on: 0 is the action being
  // changed, and 1 is bit 0x2 in the done set. The base SetUp has to come first because it
  // prepares the state they build on.
  void SetUp() override {
    ActionsTest::SetUp();
    Define(1, 0);  // index 0, the action under test
    Define(7, 0);  // index 1, category 7: a prerequisite
  }
  // A fresh start for each case of a table: the two actions and the
  // registers as set up.
  struct Snapshot {
    // Only the first two entries of the action table are kept. An action defined later at index 2
    // is not covered by Restore, so the test that adds one does so after its table has run.
    SLGAction actions[2];
    SLGStateRefs state;
    SLGWorldRefs world;
    int32_t registers[kRegisterCount];
  };
  // The sizes come from the snapshot's own arrays, so two actions and the whole register file are
  // copied whatever the size of the live table.
  void Save(Snapshot* s) const {
    std::memcpy(s->actions, SLG.actions, sizeof s->actions);
    s->state = SLG.stateRefs;
    s->world = SLG.worldRefs;
    std::memcpy(s->registers, RegisterFile, sizeof s->registers);
  }
  // Puts back just what Save took: two actions, both reference blocks and all registers. The
  // reference blocks matter because some cases set a reference such as doneSet, planTable or date
  // to 0, and later cases need it again.
  static void Restore(const Snapshot& s) {
    std::memcpy(SLG.actions, s.actions, sizeof s.actions);
    SLG.stateRefs = s.state;
    SLG.worldRefs = s.world;
    std::memcpy(RegisterFile, s.registers, sizeof s.registers);
  }
};

using Arrange = std::function<void(SLGAction&)>;

// Each case starts from the same saved state, changes action 0 or the registers, and compares both
// the returned reason word and the kind left behind the pointer. Since the whole word is compared,
// an extra reason fails a case just as a missing one does.
TEST_F(ActionRules, AvailabilityReasons) {
  struct Case {
    const char* name;
    Arrange setup;
    // The kind is passed in and may be replaced during the check; wantKind is the value it must
    // hold afterwards. Kind bits with a single bit set win over the caller's kind: 8 is bit 3 and
    // gives kind 4, 64 is bit 6 and gives kind 7, while 0 or 3 leave the caller's choice.
    int32_t selector, kind;
    uint32_t want;
    int32_t wantKind;
  };
  // Row 1 holds place A and row 2 place B in the place rules below. A place of 0 counts as unset,
  // so places(0, 0) does not pass as the same place.
  const int32_t r1Place = ResultReg(1) + kResultPlace, r2Place = ResultReg(2) + kResultPlace;
  // Conditions 0 to 7 are checked on row 2's parameters at q + k, and a failed condition k sets
  // 0x8000 << k. The gauge conditions 13 and 14 read the row of the resulting kind instead, which
  // is why p3 appears in cases whose kind bits are 4.
  const int32_t r1 = ResultReg(1), r2 = ResultReg(2), q = ParamsReg(2), p3 = ParamsReg(3);
  // Reasons normally come together with this bit. The inverted cases separate the two: with no
  // reason the result is this bit alone, and with the offer mask cleared it is 0x1 without this
  // bit.
  const uint32_t no = kAvailNotAvailable;
  const auto places = [&](int32_t a, int32_t b) {
    Reg(r1Place) = a;
    Reg(r2Place) = b;
  };
  // The outcome rules need a category other than 0 and a sum other than -1 in the block; a score
  // alone is not enough. The variants for the other row take these two fields from row 1 but still
  // read the score from row 2.
  const auto outcome = [&](int32_t block, int32_t category, int32_t sum) {
    Reg(block + kResultCategory) = category;
    Reg(block + kResultSum) = sum;
  };
  // The score sits above the four bits of the success count, so 40 is stored as 640. A great
  // outcome starts at 40 and a poor one ends at 10, hence the cases with 39 and 11 just outside.
  const auto score2 = [&](int32_t score) { Reg(r2 + kResultTrials) = score << 4; };
  // The selector is tested as bit selector - 1 of the mask: 5 needs 0x10, 4 does not match it, and
  // 0 wraps round to bit 31. Flags are also numbered from 1, so flag 3 is 0x4 and flag 33 opens
  // the next register. A positive list needs all of its entries, a negative one needs just one of
  // them. A weight of 10000 is a factor of 1, so a parameter of 201 gives the sum 201, which lies
  // above the anchor 200.
  const Case cases[] = {
      {"available", [](SLGAction&) {}, 1, 0, 0, 0},
      {"no offer mask", [](SLGAction& a) { a.offerMask = 0; }, 1, 0, no | 0x1, 0},
      {"a required state bit missing", [](SLGAction& a) { a.requiredState = 0x6; Reg(kStateWordReg) = 0x2; }, 1, 0,
       no | 0x2, 0},
      {"required state bits met", [](SLGAction& a) { a.requiredState = 0x6; Reg(kStateWordReg) = 0x7; }, 1, 0, 0, 0},
      {"any one required bit",
       [](SLGAction& a) { a.flags = kActionAnyRequired; a.requiredState = 0x6; Reg(kStateWordReg) = 0x2; }, 1, 0, 0, 0},
      {"any one of no required bits", [](SLGAction& a) { a.flags = kActionAnyRequired; }, 1, 0, no | 0x2, 0},
      {"an excluded state bit", [](SLGAction& a) { a.excludedState = 0x4; Reg(kStateWordReg) = 0x5; }, 1, 0, no | 0x4, 0},
      {"done", [](SLGAction&) { Reg(kDoneSetReg) = 0x1; }, 1, 0, no | 0x8, 0},
      {"done but repeatable", [](SLGAction& a) { a.flags = kActionRepeatable; Reg(kDoneSetReg) = 0x1; }, 1, 0, 0, 0},
      {"selector 5 admitted by mask 0x10", [](SLGAction& a) { a.selectorMask = 0x10; }, 5, 1, 0, 1},
      {"selector 4 refused", [](SLGAction& a) { a.selectorMask = 0x10; }, 4, 1, no | 0x10, 1},
      {"kind 0 does not test the selector", [](SLGAction& a) { a.selectorMask = 0x10; }, 4, 0, 0, 0},
      {"selector 0 is bit 31", [](SLGAction& a) { a.selectorMask = 0x80000000; }, 0, 2, 0, 2},
      {"kind bits 8 fix kind 4", [](SLGAction& a) { a.kindBits = 8; a.selectorMask = ~0u; }, 1, 3, 0, 4},
      {"kind bits 64 fix kind 7", [](SLGAction& a) { a.kindBits = 64; a.selectorMask = ~0u; }, 1, 3, 0, 7},
      {"kind bits 0: the caller's kind", [](SLGAction& a) { a.selectorMask = ~0u; }, 1, 3, 0, 3},
      {"kind bits 3 are no kind", [](SLGAction& a) { a.kindBits = 3; a.selectorMask = ~0u; }, 1, 2, 0, 2},
      {"a caller's kind of 9 becomes 0", [](SLGAction& a) { a.selectorMask = ~0u; }, 1, 9, 0, 0},
      {"same place: equal", [&](SLGAction& a) { a.flags = kActionSamePlace; places(3, 3); }, 1, 0, 0, 0},
      {"same place: apart", [&](SLGAction& a) { a.flags = kActionSamePlace; places(3, 4); }, 1, 0, no | 0x20, 0},
      {"same place: none", [&](SLGAction& a) { a.flags = kActionSamePlace; places(0, 0); }, 1, 0, no | 0x20, 0},
      {"same place: the action's own place differs",
       [&](SLGAction& a) { a.flags = kActionSamePlace; a.place = 5; places(3, 3); }, 1, 0, no | 0x20, 0},
      {"same place: the action's own place matches",
       [&](SLGAction& a) { a.flags = kActionSamePlace; a.place = 3; places(3, 3); }, 1, 0, 0, 0},
      {"principal place: apart, the reference is B",
       [&](SLGAction& a) { a.flags = kActionPrincipalPlace; a.place = 4; places(3, 4); }, 1, 0, 0, 0},
      {"principal place: the action at A's place",
       [&](SLGAction& a) { a.flags = kActionPrincipalPlace; a.place = 3; places(3, 4); }, 1, 0, no | 0x20, 0},
      {"principal place: equal", [&](SLGAction& a) { a.flags = kActionPrincipalPlace; places(3, 3); }, 1, 0,
       no | 0x20, 0},
      {"other place: apart", [&](SLGAction& a) { a.flags = kActionOtherPlace; places(3, 0); }, 1, 0, 0, 0},
      {"other place: A unset", [&](SLGAction& a) { a.flags = kActionOtherPlace; places(0, 4); }, 1, 0, no | 0x20, 0},
      {"only the first place rule applies",
       [&](SLGAction& a) { a.flags = kActionSamePlace | kActionPrincipalPlace; places(3, 4); }, 1, 0, no | 0x20, 0},
      {"prerequisite done", [](SLGAction& a) { a.prerequisites[0] = 7; Reg(kDoneSetReg) = 0x2; }, 1, 0, 0, 0},
      {"prerequisite not done", [](SLGAction& a) { a.prerequisites[0] = 7; }, 1, 0, no | 0x40, 0},
      {"prerequisite without a done set",
       [](SLGAction& a) { a.prerequisites[0] = 7; Reg(kDoneSetReg) = 0x2; SLG.stateRefs.doneSet = 0; }, 1, 0,
       no | 0x40, 0},
      {"a prerequisite no action has",
       [](SLGAction& a) { a.prerequisites[0] = 7; a.prerequisites[1] = 9; Reg(kDoneSetReg) = 0x2; }, 1, 0, no | 0x40,
       0},
      {"the list ends at 0",
       [](SLGAction& a) { a.prerequisites[0] = 7; a.prerequisites[2] = 9; Reg(kDoneSetReg) = 0x2; }, 1, 0, 0, 0},
      {"one of the negative list done",
       [](SLGAction& a) { a.prerequisites[0] = -9; a.prerequisites[1] = -7; Reg(kDoneSetReg) = 0x2; }, 1, 0, 0, 0},
      {"none of the negative list done", [](SLGAction& a) { a.prerequisites[0] = -9; a.prerequisites[1] = -7; }, 1, 0,
       no | 0x40, 0},
      {"a required flag set", [](SLGAction& a) { a.requiredFlags[0] = 3; Reg(kWorldFlagsReg) = 0x4; }, 1, 0, 0, 0},
      {"flag 33 is bit 0 of the next register",
       [](SLGAction& a) { a.requiredFlags[0] = 33; Reg(kWorldFlagsReg + 1) = 0x1; }, 1, 0, 0, 0},
      {"a required flag clear",
       [](SLGAction& a) { a.requiredFlags[0] = 3; a.requiredFlags[1] = 5; Reg(kWorldFlagsReg) = 0x4; }, 1, 0,
       no | 0x80, 0},
      {"a flag below 1 in a positive list reads clear",
       [](SLGAction& a) { a.requiredFlags[0] = 3; a.requiredFlags[1] = -1; Reg(kWorldFlagsReg) = ~0; }, 1, 0,
       no | 0x80, 0},
      {"required flags without a flag set",
       [](SLGAction& a) { a.requiredFlags[0] = 3; Reg(kWorldFlagsReg) = 0x4; SLG.worldRefs.worldFlags = 0; }, 1, 0,
       no | 0x80, 0},
      {"one of the negative flags set",
       [](SLGAction& a) { a.requiredFlags[0] = -5; a.requiredFlags[1] = -3; Reg(kWorldFlagsReg) = 0x4; }, 1, 0, 0, 0},
      {"none of the negative flags set", [](SLGAction& a) { a.requiredFlags[0] = -5; Reg(kWorldFlagsReg) = 0x4; }, 1,
       0, no | 0x80, 0},
      {"the most negative entry names no flag",
       [](SLGAction& a) { a.requiredFlags[0] = INT32_MIN; Reg(kWorldFlagsReg) = ~0; Reg(kWorldFlagsReg + 1) = ~0; },
       1, 0, no | 0x80, 0},
      {"an end day of 0", [](SLGAction& a) { a.endDay = 0; }, 1, 0, no | 0x100, 0},
      {"today is the start day",
       [](SLGAction& a) { a.startDay = 100; Reg(kDateReg + 1) = 3; Reg(kDateReg + 2) = 10; }, 1, 0, 0, 0},
      {"today before the start day",
       [](SLGAction& a) { a.startDay = 101; Reg(kDateReg + 1) = 3; Reg(kDateReg + 2) = 10; }, 1, 0, no | 0x100, 0},
      {"after a great outcome",
       [&](SLGAction& a) { a.flags = kActionAfterGreat; outcome(r2, -1, 0); score2(40); }, 1, 0, 0, 0},
      {"after a great outcome: score 39",
       [&](SLGAction& a) { a.flags = kActionAfterGreat; outcome(r2, -1, 0); score2(39); }, 1, 0, no | 0x1000, 0},
      {"after a great outcome: no chance map",
       [&](SLGAction& a) { a.flags = kActionAfterGreat; outcome(r2, -1, -1); score2(50); }, 1, 0, no | 0x1000, 0},
      {"after a great outcome: no category",
       [&](SLGAction& a) { a.flags = kActionAfterGreat; outcome(r2, 0, 0); score2(50); }, 1, 0, no | 0x1000, 0},
      {"after a poor outcome", [&](SLGAction& a) { a.flags = kActionAfterPoor; outcome(r2, 2, 5); score2(10); }, 1, 0,
       0, 0},
      {"after a poor outcome: score 11",
       [&](SLGAction& a) { a.flags = kActionAfterPoor; outcome(r2, 2, 5); score2(11); }, 1, 0, no | 0x1000, 0},
      {"the other row's outcome with row 2's score",
       [&](SLGAction& a) { a.flags = kActionAfterGreatOther; outcome(r1, 1, 0); score2(45); }, 1, 0, 0, 0},
      {"the other row without an outcome",
       [&](SLGAction& a) { a.flags = kActionAfterGreatOther; outcome(r2, 1, 0); score2(45); }, 1, 0, no | 0x1000, 0},
      {"the other row, poor", [&](SLGAction& a) { a.flags = kActionAfterPoorOther; outcome(r1, 1, 0); }, 1, 0, 0, 0},
      {"only the first outcome rule applies",
       [&](SLGAction& a) { a.flags = kActionAfterGreat | kActionAfterPoor; outcome(r2, 1, 0); score2(0); }, 1, 0,
       no | 0x1000, 0},
      {"condition 0 below its bound", [&](SLGAction& a) { a.lowerBounds[0] = 10; Reg(q) = 5; }, 1, 0, no | 0x8000, 0},
      {"a bound of 0 is none", [&](SLGAction&) { Reg(q) = -5; }, 1, 0, 0, 0},
      {"condition 7 above its bound", [&](SLGAction& a) { a.upperBounds[7] = 10; Reg(q + 7) = 20; }, 1, 0,
       no | (0x8000u << 7), 0},
      {"condition 8 reads the value",
       [&](SLGAction& a) { a.lowerBounds[8] = 60; Reg(ValuesReg(2)) = 70; Reg(ValuesReg(2) + 4) = 50; }, 1, 0, 0, 0},
      {"condition 8 reads the fifth value",
       [&](SLGAction& a) {
         // The same registers as in the case before, where the first value 70 meets the bound of
         // 60. With this flag the fifth value, 50, is tested instead and fails, so the pair shows
         // that the flag alone changes the source.
         a.flags = kActionFifthValue;
         a.lowerBounds[8] = 60;
         Reg(ValuesReg(2)) = 70;
         Reg(ValuesReg(2) + 4) = 50;
       },
       1, 0, no | (0x8000u << 8), 0},
      {"condition 12 is counter 3", [&](SLGAction& a) { a.upperBounds[12] = 4; Reg(CountersReg(2) + 3) = 5; }, 1, 0,
       no | (0x8000u << 12), 0},
      {"condition 13 is the kind's gauge-1 level",
       [&](SLGAction& a) { a.kindBits = 4; a.lowerBounds[13] = 40; Reg(p3 + 8) = 30; Reg(q + 8) = 50; }, 1, 0,
       no | (0x8000u << 13), 3},
      {"condition 13 as the spent share",
       [&](SLGAction& a) {
         // Kind bits 4 are bit 2 and give kind 3, so capacity and level are taken from row 3.
         a.kindBits = 4;
         a.flags = kActionGauge1Share;
         // The share is the spent part of the capacity in ten-thousandths: (100 - 25) / 100 is
         // 7500, above the bound of 7000. Tested as a plain level, 25 would have passed.
         a.upperBounds[13] = 7000;
         Reg(p3 + 1) = 100;
         Reg(p3 + 8) = 25;
       },
       1, 0, no | (0x8000u << 13), 3},
      {"a spent share of no capacity is all",
       [&](SLGAction& a) { a.kindBits = 4; a.flags = kActionGauge1Share; a.lowerBounds[13] = 10000; }, 1, 0, 0, 3},
      {"condition 14 as the spent share",
       [&](SLGAction& a) {
         a.kindBits = 4;
         a.flags = kActionGauge2Share;
         // Here the lower bound fails: (200 - 150) / 200 is a spent share of 2500, less than 3000.
         // Gauge 2 has its capacity at offset 3 and its level at offset 9.
         a.lowerBounds[14] = 3000;
         Reg(p3 + 3) = 200;
         Reg(p3 + 9) = 150;
       },
       1, 0, no | (0x8000u << 14), 3},
      {"condition 15 is the money", [&](SLGAction& a) { a.upperBounds[15] = 50; Reg(kMoneyReg) = 100; }, 1, 0,
       no | (0x8000u << 15), 0},
      {"two planned actions the money does not cover",
       [&](SLGAction& a) {
         // With this flag condition 15 tests a count of plans instead of the money. An effect of
         // -20 costs 200, ten times its value, so 100 pays for neither planned action and the
         // count of 2 is above the bound of 1.
         a.flags = kActionCountsPlans;
         a.upperBounds[15] = 1;
         Reg(kMoneyReg) = 100;
         SLG.actions[1].otherEffects[7] = -20;
         Reg(kPlanTableReg) = 1;
         // Entries 0 and 31 are the two ends of the table. A loop that missed either one would
         // count 1 and stay within the bound.
         Reg(kPlanTableReg + 31) = 1;
         Reg(kPlanTableReg + 5) = 2;  // no action
       },
       1, 0, no | (0x8000u << 15), 0},
      {"a plan the money covers",
       [&](SLGAction& a) {
         a.flags = kActionCountsPlans;
         a.upperBounds[15] = 1;
         // The same plans as before, but 200 is exactly the price of one action, so a price equal
         // to the money counts as covered.
         Reg(kMoneyReg) = 200;
         SLG.actions[1].otherEffects[7] = -20;
         Reg(kPlanTableReg) = 1;
         Reg(kPlanTableReg + 31) = 1;
       },
       1, 0, 0, 0},
      {"an unset plan table reads index 0 32 times",
       [&](SLGAction& a) {
         a.flags = kActionCountsPlans;
         // The bound is 31, so the reason appears only if all 32 reads of index 0 are counted.
         // Action 0 therefore gets a price of its own here.
         a.upperBounds[15] = 31;
         a.otherEffects[7] = -20;
         SLG.stateRefs.planTable = 0;
       },
       1, 0, no | (0x8000u << 15), 0},
      {"a weighted sum inside the anchors",
       [&](SLGAction& a) { a.anchors[0] = 100; a.anchors[2] = 200; a.weights[0] = 10000; Reg(ParamsReg(0)) = 150; },
       1, 0, 0, 0},
      {"a weighted sum above the anchors",
       [&](SLGAction& a) { a.anchors[0] = 100; a.anchors[2] = 200; a.weights[0] = 10000; Reg(ParamsReg(0)) = 201; },
       1, 0, no | 0x200, 0},
      {"a weighted sum below the anchors",
       [&](SLGAction& a) { a.anchors[0] = 100; a.anchors[2] = 200; a.weights[0] = 10000; Reg(ParamsReg(0)) = 99; },
       1, 0, no | 0x200, 0},
      {"inverted without a reason", [](SLGAction& a) { a.flags = kActionInverted; }, 1, 0, no, 0},
      {"inverted with a reason", [](SLGAction& a) { a.flags = kActionInverted; a.offerMask = 0; }, 1, 0, 0x1, 0},
      {"every reason at once",
       [&](SLGAction& a) {
         // Reasons are collected rather than stopping at the first: the offer, the excluded state
         // bit, the end day and condition 0 must all show in one word.
         a.offerMask = 0;
         a.excludedState = 1;
         Reg(kStateWordReg) = 1;
         a.endDay = 0;
         a.lowerBounds[0] = 1;
       },
       1, 0, no | 0x1 | 0x4 | 0x100 | 0x8000, 0},
  };
  // Taken once, before any case has run, so that each Restore leads back to the state left by
  // SetUp.
  Snapshot base;
  Save(&base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The restore has to come before the setup, because a case names only the fields it changes.
    // Without it the offer mask cleared by the second case would still be 0 in the third.
    Restore(base);
    c.setup(SLG.actions[0]);
    // The check writes through the pointer and the case is const, so it works on a copy.
    int32_t kind = c.kind;
    EXPECT_EQ(CheckActionAvailability(0, c.selector, &kind), c.want);
    EXPECT_EQ(kind, c.wantKind);
  }
  // An index naming no action: that bit alone, the kind untouched, and no
  // evaluation.
  Restore(base);
  // 2 is the first index past the two defined actions, so it checks the limit set by the number of
  // actions.
  for (int32_t index : {2, -1, 1024}) {
    int32_t kind = 5;
    EXPECT_EQ(CheckActionAvailability(index, 1, &kind), kAvailNoSuchAction);
    EXPECT_EQ(kind, 5);
  }
  // A marker in row 0's result block. The evaluations that follow name either no action or no row,
  // and the marker must survive them.
  Reg(ResultReg(0)) = 77;
  // The arguments after sub-command 48 are the result row, the action index, the selector, the
  // kind and whether to roll the trials.
  EXPECT_EQ(Slg({48, 0, 2, 1, 0, 1}), static_cast<int32_t>(kAvailNoSuchAction));
  // Called directly, the evaluation returns 0 for a missing action or a bad row. The sub-command
  // instead reports the availability word, so a script can still tell the reason.
  EXPECT_EQ(EvaluateAction(0, 2, 0, 0, 1), 0);
  EXPECT_EQ(EvaluateAction(8, 0, 0, 0, 1), 0);
  EXPECT_EQ(Reg(ResultReg(0)), 77);
  // Only the first action of a category counts as the prerequisite, also
  // after the table changed.
  Restore(base);
  // Category 7 will be held by indexes 1 and 2. The done set 0x4 marks index 2 only, so the
  // prerequisite stays unmet although an action of that category is done.
  SLG.actions[0].prerequisites[0] = 7;
  Define(7, 1);  // index 2, category 7 again
  Reg(kDoneSetReg) = 0x4;
  int32_t kind = 0;
  EXPECT_EQ(CheckActionAvailability(0, 1, &kind), no | 0x40);
  // Sub-command 0 empties the table, so Define starts at index 0 again. The prerequisite written
  // above is not set again, and the next two checks still rely on it.
  Slg({0});
  Define(1, 0);
  Define(7, 1);  // now the first of category 7, at index 1
  EXPECT_EQ(CheckActionAvailability(0, 1, &kind), no | 0x40);
  // Bit 1 belongs to index 1, now the only action of category 7. The 0x4 that was left before
  // belonged to an index no longer in use.
  Reg(kDoneSetReg) = 0x2;
  EXPECT_EQ(CheckActionAvailability(0, 1, &kind), 0u);
}

// The generator's rule, for the expected trials.
struct Generator {
  uint32_t state;
  // The state is advanced by a multiply and add, then mixed by shifts, and the mixed value itself
  // becomes the next state. The order of the steps matters because each works on the result of the
  // one before, and unsigned arithmetic supplies the wrap at 32 bits. Only the upper 16 bits are
  // reduced, so results also stay below 65536; n must not be 0.
  uint32_t Next(uint32_t n) {
    uint32_t x = state * 1103515245u + 12345u;
    x ^= x >> 11;
    x ^= (x << 7) & 0x9D2C5680u;
    x ^= (x << 15) & 0xEFC60000u;
    x ^= x >> 18;
    state = x;
    return (x >> 16) % n;
  }
};

// Adds short ways to set the chance map of action 0 and to read the chance back. The tests write
// row inputs, evaluate into row 4 through sub-command 48, and compare that row's result block.
class ActionEvaluation : public ActionRules {
 protected:
  SLGAction& A() { return SLG.actions[0]; }
  // The chance map e = y1 x s / y1 = s, from a weighted sum of parameter 0.
  void Identity(int32_t y1 = 10000) {
    // Anchors are stored as x0, y0, x1, y1. With the first point at 0 and equal x1 and y1 the
    // slope is 1, so the sum comes out as the chance. y1 is still a parameter because it also caps
    // the bonuses.
    A().anchors[0] = 0;
    A().anchors[1] = 0;
    A().anchors[2] = y1;
    A().anchors[3] = y1;
    A().weights[0] = 10000;
  }
  // Reads what the last evaluation left in the row, so an evaluation has to come first. Row 4 is
  // the default because it is apart from rows 1 and 2, whose places serve as input.
  int32_t Chance(int32_t row = 4) const { return Reg(ResultReg(row) + kResultChance); }
};

TEST_F(ActionEvaluation, TheResultBlockAndTheChanceMap) {
  // The fields get different values so that two swapped slots in the result block would show.
  A().number = 12;
  A().place = 6;
  A().flags = 0x10;
  A().kindBits = 2;
  A().anchors[0] = 0;
  A().anchors[1] = 0;
  A().anchors[2] = 10000;
  A().anchors[3] = 8000;
  A().weights[0] = 10000;
  // The call passes kind 0, but kind bits 2 fix kind 2, so the sum is taken from row 2's
  // parameters.
  Reg(ParamsReg(2)) = 5000;
  EXPECT_EQ(Slg({48, 4, 0, 1, 0, 0}), 0);
  // Slots 7 and 8 are the sum and the chance: 5000 at weight 10000 stays 5000, and 8000 x 5000 /
  // 10000 is 4000. Slot 9, the trials, is left out because this call does not roll.
  const int32_t want[] = {0, 0, -1, 12, 0x10, 2, 6, 5000, 4000};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(Reg(ResultReg(4) + k), want[k]) << k;
  // The action was defined with category 1, and this flag has it stored in the result block
  // unchanged.
  A().flags = kActionKeepsCategory;
  EXPECT_EQ(Slg({48, 4, 0, 1, 0, 0}), 0);
  EXPECT_EQ(Reg(ResultReg(4) + kResultCategory), 1);
  // The offset is x0, not y0.
  A().anchors[0] = 2000;
  A().anchors[1] = 1000;
  A().anchors[2] = 6000;
  A().anchors[3] = 9000;
  Reg(ParamsReg(2)) = 4000;
  Slg({48, 4, 0, 1, 0, 0});
  // The slope is (9000 - 1000) / (6000 - 2000) = 2, so a sum of 4000 gives 2 x (4000 - 2000) =
  // 4000, plus x0 = 2000. Adding y0 would give 5000; only different x0 and y0 can show this.
  EXPECT_EQ(Chance(), 6000);
  // Terms are truncated one by one: 1.5 + 1.5 is 2.
  A().weights[0] = A().weights[1] = 5000;
  // Each term is 3 x 5000 / 10000 and is cut to 1 before adding. Truncating after the addition
  // would give 3.
  Reg(ParamsReg(2)) = Reg(ParamsReg(2) + 1) = 3;
  Slg({48, 4, 0, 1, 0, 0});
  EXPECT_EQ(Reg(ResultReg(4) + kResultSum), 2);
  // Without a chance map: -1 three times, no trials.
  A().anchors[2] = A().anchors[0];
  // Equal x anchors leave no width to divide by, which counts as having no map. The call asks for
  // a roll, so an unchanged generator state proves that the trials were skipped and not just their
  // result dropped.
  const uint32_t state = RandomAState;
  Slg({48, 4, 0, 1, 0, 1});
  for (int k : {7, 8, 9}) EXPECT_EQ(Reg(ResultReg(4) + k), -1) << k;
  EXPECT_EQ(RandomAState, state);
  // A row outside 0 to 7 writes nothing, but the availability is the result.
  A().offerMask = 0;
  EXPECT_EQ(Slg({48, 8, 0, 1, 0, 1}), static_cast<int32_t>(kAvailNotAvailable | kAvailNotOffered));
  // Sub-command 49 finds the action by id.
  EXPECT_EQ(Slg({49, 5, 1, 12, 1, 0, 0}), static_cast<int32_t>(kAvailNotAvailable | kAvailNotOffered));
  // The action was refused for its missing offer, yet its block is written: availability is
  // reported but does not stop the evaluation. The id in the call is the pair of category 1 and
  // number 12.
  EXPECT_EQ(Reg(ResultReg(5) + kResultNumber), 12);
}

TEST_F(ActionEvaluation, GaugesAndBonuses) {
  struct Case {
    const char* name;
    // The kind decides which row's parameters and gauges are read, and which corrections apply:
    // kind 1 uses gauge 1, kind 2 uses both, and kinds 0 and 3 use neither.
    int32_t kind, cap1, level1, cap2, level2;
    // Bits 0x10000 to 0x80000 switch on the bonuses. A set bit is not enough by itself: 0x40000
    // adds 2500 when the places differ and nothing when they are equal.
    uint32_t worldFlags;
    int32_t placeA, placeB, year;  // year 0: the date unset
    int32_t sum, y1, want;
  };
  // A full gauge adds 1500, three quarters is neutral, and less takes away. The losses fit 6000 x
  // (shortfall / 0.75) cubed: at half, 0.25 / 0.75 is a third and its cube gives 222. An empty
  // gauge takes the full 6000, and the chance of -1000 is kept, not raised to 0. A capacity of 0
  // gives no correction. With both gauges the changes add up: 5000 + 1500 - 222 = 6278.
  const Case cases[] = {
      {"kind 1, full gauge", 1, 100, 100, 0, 0, 0, 0, 0, 0, 5000, 10000, 6500},
      {"kind 1, three quarters", 1, 100, 75, 0, 0, 0, 0, 0, 0, 5000, 10000, 5000},
      {"kind 1, half", 1, 100, 50, 0, 0, 0, 0, 0, 0, 5000, 10000, 4778},
      {"kind 1, empty", 1, 100, 0, 0, 0, 0, 0, 0, 0, 5000, 10000, -1000},
      {"the capacity rounded to single precision", 1, 100000001, 22500000, 0, 0, 0, 0, 0, 0, 5000, 10000, 2943},
      {"kind 1 ignores gauge 2", 1, 0, 0, 100, 0, 0, 0, 0, 0, 5000, 10000, 5000},
      {"kind 2, both gauges", 2, 100, 100, 100, 50, 0, 0, 0, 0, 5000, 10000, 6278},
      {"kind 3, no correction", 3, 100, 0, 100, 0, 0, 0, 0, 0, 5000, 10000, 5000},
      {"kind 0, no correction", 0, 100, 0, 100, 0, 0, 0, 0, 0, 5000, 10000, 5000},
      {"together: 8500 capped at 9000", 2, 0, 0, 0, 0, 0x80000, 3, 3, 0, 8500, 9000, 9000},
      {"apart", 2, 0, 0, 0, 0, 0x40000, 3, 4, 0, 5000, 9000, 7500},
      {"early without a date", 2, 0, 0, 0, 0, 0x10000, 0, 0, 0, 5000, 9000, 6000},
      {"late in the second year", 2, 0, 0, 0, 0, 0x30000, 0, 0, 1, 5000, 9000, 6000},
      {"every bonus, each capped", 2, 0, 0, 0, 0, 0xF0000, 3, 3, 0, 6000, 9000, 9000},
      {"no bonus for kind 3", 3, 0, 0, 0, 0, 0xF0000, 3, 3, 0, 5000, 9000, 5000},
      {"without a bonus no cap", 2, 0, 0, 0, 0, 0x40000, 3, 3, 0, 9500, 9000, 9500},
  };
  Snapshot base;
  Save(&base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(base);
    // Has to follow the restore, which would otherwise put back the anchors and the weight.
    Identity(c.y1);
    // Kinds other than 0 test the selector, so all bits are set to admit selector 1 for each kind
    // in the table.
    A().selectorMask = ~0u;
    const int32_t p = ParamsReg(c.kind);
    Reg(p) = c.sum;
    Reg(p + 1) = c.cap1;
    Reg(p + 8) = c.level1;
    Reg(p + 3) = c.cap2;
    Reg(p + 9) = c.level2;
    Reg(kWorldFlagsReg) = static_cast<int32_t>(c.worldFlags);
    Reg(ResultReg(1) + kResultPlace) = c.placeA;
    Reg(ResultReg(2) + kResultPlace) = c.placeB;
    // A year of 0 clears the reference to the date instead of storing a 0 in the register, because
    // the unset date is what the case is about. The next Restore brings the reference back.
    if (c.year)
      Reg(kDateReg) = c.year;
    else
      SLG.worldRefs.date = 0;
    Slg({48, 4, 0, 1, c.kind, 0});
    EXPECT_EQ(Chance(), c.want);
  }
}

TEST_F(ActionEvaluation, TenTrials) {
  Identity();
  Reg(ParamsReg(0)) = 5000;
  for (uint32_t seed : {1u, 12345u, 0xDEADBEEFu}) {
    SCOPED_TRACE(seed);
    // The same seed goes to the real generator and to the local copy, so both walk through the
    // same sequence.
    RandomAState = seed;
    // A leftover value that the roll must replace as a whole; bits merged into it would show in
    // the comparison.
    Reg(ResultReg(4) + kResultTrials) = 77;
    EXPECT_EQ(Slg({48, 4, 0, 1, 0, 1}), 0);
    Generator g{seed};
    uint32_t successes = 0, score = 0, grades = 0;
    for (int i = 0; i < 10; ++i) {
      // Each trial takes two draws in a fixed order: first success against the chance, then the
      // grade. Swapping them would change the later results even with the same seed.
      const bool success = g.Next(10000) < 5000;
      // A grade is drawn in either case, so each trial uses the same number of draws. Failures get
      // grade 0 or 1 and successes 2 or 3.
      const uint32_t grade = success ? 2 + g.Next(2) : g.Next(2);
      successes += success;
      // Grades 0, 1, 2 and 3 are worth 0, 1, 4 and 5 points. A success whose second draw is 1 has
      // grade 3 and adds 5, so ten trials reach at most 50.
      score += grade < 2 ? grade : grade + 2;
      grades |= grade << (2 * i);
    }
    // The word holds the successes in bits 0 to 3, the score in bits 4 to 11 and ten two-bit
    // grades from bit 12 up. The limits of 10 and 50 fit their fields, so the parts cannot run
    // into each other.
    EXPECT_EQ(static_cast<uint32_t>(Reg(ResultReg(4) + kResultTrials)), successes | score << 4 | grades << 12);
    EXPECT_EQ(RandomAState, g.state) << "twenty draws";
  }
  // A chance of 10000 passes every trial: trial 9's grade sets bit 31.
  Reg(ParamsReg(0)) = 10000;
  Slg({48, 4, 0, 1, 0, 1});
  int32_t t = Reg(ResultReg(4) + kResultTrials);
  EXPECT_EQ(t & 0xF, 10);
  // Ten successes bring at least 4 points each.
  EXPECT_GE((t >> 4) & 0xFF, 40);
  EXPECT_LT(t, 0);
  // 0 or less fails every one.
  for (int32_t sum : {0, -500}) {
    // The negative value also checks that the draw is compared with a signed chance; read as
    // unsigned, -500 would pass each trial.
    Reg(ParamsReg(0)) = sum;
    Slg({48, 4, 0, 1, 0, 1});
    t = Reg(ResultReg(4) + kResultTrials);
    EXPECT_EQ(t & 0xF, 0);
    // Ten failures bring at most 1 point each.
    EXPECT_LE((t >> 4) & 0xFF, 10);
  }
  // Without a roll the outcome stays and nothing is drawn.
  const uint32_t state = RandomAState;
  Reg(ResultReg(4) + kResultTrials) = 77;
  Slg({48, 4, 0, 1, 0, 0});
  EXPECT_EQ(Reg(ResultReg(4) + kResultTrials), 77);
  EXPECT_EQ(RandomAState, state);
}

// Sub-command 80 is given only a row and a mask. The action and its kind come from that row's
// result block, so the setup fills these two fields as an evaluation would.
class ActionOutcome : public ActionRules {
 protected:
  // Row 2's result block holds an evaluation of action 0 with kind 2.
  void SetUp() override {
    ActionRules::SetUp();
    Reg(ResultReg(2) + kResultIndex) = 0;
    Reg(ResultReg(2) + kResultKind) = 2;
  }
};

// Each case applies one mask to row 2 and checks one register, with the effect's scale, floors and
// limits worked out by hand in its name or numbers.
TEST_F(ActionOutcome, ChangesScaledAndLimited) {
  const int32_t x = ResultReg(2), q = ParamsReg(2);
  // Packs successes and score as a roll stores them. The grades stay 0, as these cases depend only
  // on the two totals.
  const auto trials = [&](int32_t successes, int32_t score) { Reg(x + kResultTrials) = successes | score << 4; };
  // Sets up the conditions under which the score changes the usual scaling. The cases that use it
  // differ in their scores: 10 is lenient where 11 is not, 45 halves a gauge loss and 5 doubles
  // it.
  const auto rewarding = [&](SLGAction& a) {
    a.freeWords[2] = 1;
    Reg(x + kResultCategory) = -1;
    Reg(x + kResultSum) = 0;
  };
  struct Case {
    const char* name;
    Arrange setup;
    // Bits 0 to 7 select the parameter effects, and bit 8 + k selects otherEffects[k]: 0x100 is
    // the value, 0x800 counter 2, 0x2000 and 0x4000 the gauges, 0x8000 the money. Higher bits mark
    // the done and marked sets and change the state word.
    uint32_t mask;
    int32_t reg, want;
  };
  // With this bit a gain is scaled by the stored trials; without it a full success of 10 is
  // assumed. Parameter losses are ten times the effect either way.
  const uint32_t rolled = kEffectRolled;
  // A gain pays in full for each success and a smaller part for each failure: counter 2 gets 4 x 5
  // + 1 x 5 = 25. The value has no such part, so 7 x 3 is 21. When a capacity grows and the gauge
  // bit is set too, the level keeps its proportion: 50 x 200 / 100 is 100. In share mode a
  // positive effect lowers the level: 50 thousandths of 200 is 10, and -1, a fifth of a unit,
  // still moves it by 1.
  const Case cases[] = {
      {"full success: 10 x 5", [&](SLGAction& a) { a.paramEffects[0] = 5; Reg(q) = 100; }, 0x1, q, 150},
      {"6 successes, score 20: 5 x 6 + 2 x 4",
       [&](SLGAction& a) { a.paramEffects[0] = 5; Reg(q) = 100; trials(6, 20); }, rolled | 0x1, q, 138},
      {"lenient: 2 successes, score 10: 5 x 2 + 3 x 8",
       [&](SLGAction& a) { a.paramEffects[0] = 5; Reg(q) = 100; trials(2, 10); rewarding(a); }, rolled | 0x1, q, 134},
      {"not lenient with score 11",
       [&](SLGAction& a) { a.paramEffects[0] = 5; Reg(q) = 100; trials(2, 11); rewarding(a); }, rolled | 0x1, q, 126},
      {"a loss is 10 x whatever the outcome",
       [&](SLGAction& a) { a.paramEffects[3] = -3; Reg(q + 3) = 100; trials(6, 20); }, rolled | 0x8, q + 3, 70},
      {"a floor bit drops the loss, the limit keeps 1",
       [&](SLGAction& a) { a.paramEffects[0] = -3; Reg(q) = 0; Reg(kWorldFlagsReg) = 0x100; }, 0x1, q, 1},
      {"parameter 5's floor bit is 0x800",
       [&](SLGAction& a) { a.paramEffects[5] = -3; Reg(q + 5) = 50; Reg(kWorldFlagsReg) = 0x800; }, 0x20, q + 5, 50},
      {"another parameter's floor bit does not hold",
       [&](SLGAction& a) { a.paramEffects[5] = -3; Reg(q + 5) = 50; Reg(kWorldFlagsReg) = 0x100; }, 0x20, q + 5, 20},
      {"12000 is stored as 10000", [&](SLGAction& a) { a.paramEffects[0] = 5; Reg(q) = 11950; }, 0x1, q, 10000},
      {"an effect of 0 leaves even an old value beyond the limits",
       [&](SLGAction&) { Reg(q) = 20000; }, 0x1, q, 20000},
      {"a bit not in the mask", [&](SLGAction& a) { a.paramEffects[0] = 5; Reg(q) = 100; }, 0x2, q, 100},
      {"capacity 100 to 200 takes the level from 50 to 100",
       [&](SLGAction& a) { a.paramEffects[1] = 10; Reg(q + 1) = 100; Reg(q + 8) = 50; }, 0x2 | 0x2000, q + 8, 100},
      {"the capacity itself",
       [&](SLGAction& a) { a.paramEffects[1] = 10; Reg(q + 1) = 100; Reg(q + 8) = 50; }, 0x2 | 0x2000, q + 1, 200},
      {"no rescale without the gauge bit",
       [&](SLGAction& a) { a.paramEffects[1] = 10; Reg(q + 1) = 100; Reg(q + 8) = 50; }, 0x2, q + 8, 50},
      {"the rescale is limited to the capacity",
       [&](SLGAction& a) { a.paramEffects[1] = 10; Reg(q + 1) = 9950; Reg(q + 8) = 9950; }, 0x2 | 0x2000, q + 8,
       10000},
      {"no rescale from a capacity of 0",
       [&](SLGAction& a) { a.paramEffects[1] = 10; Reg(q + 1) = 0; Reg(q + 8) = 50; }, 0x2 | 0x2000, q + 8, 50},
      {"gauge 2's rescale",
       [&](SLGAction& a) { a.paramEffects[3] = 10; Reg(q + 3) = 100; Reg(q + 9) = 30; }, 0x8 | 0x4000, q + 9, 60},
      {"share mode: 50 lowers a level of capacity 200 by 10",
       [&](SLGAction& a) { a.flags = kActionGauge1Share; a.otherEffects[5] = 50; Reg(q + 1) = 200; Reg(q + 8) = 100; },
       0x2000, q + 8, 90},
      {"share mode: -1 raises it by 1",
       [&](SLGAction& a) { a.flags = kActionGauge1Share; a.otherEffects[5] = -1; Reg(q + 1) = 200; Reg(q + 8) = 100; },
       0x2000, q + 8, 101},
      {"share mode of gauge 2",
       [&](SLGAction& a) { a.flags = kActionGauge2Share; a.otherEffects[6] = 50; Reg(q + 3) = 200; Reg(q + 9) = 100; },
       0x4000, q + 9, 90},
      {"a gauge gain", [&](SLGAction& a) { a.otherEffects[5] = 5; Reg(q + 1) = 1000; Reg(q + 8) = 100; }, 0x2000,
       q + 8, 150},
      {"a gauge loss", [&](SLGAction& a) { a.otherEffects[5] = -5; Reg(q + 1) = 1000; Reg(q + 8) = 100; }, 0x2000,
       q + 8, 50},
      {"a gauge loss halved after a great score",
       [&](SLGAction& a) {
         // Half of -5 is cut to -2 before the factor of ten, so the loss is 20 and the level ends
         // at 80, not 75.
         a.otherEffects[5] = -5;
         Reg(q + 1) = 1000;
         Reg(q + 8) = 100;
         rewarding(a);
         trials(10, 45);
       },
       rolled | 0x2000, q + 8, 80},
      {"a gauge loss doubled after a poor score",
       [&](SLGAction& a) {
         // The effect becomes -10 and the loss 100, which takes the level exactly to 0.
         a.otherEffects[5] = -5;
         Reg(q + 1) = 1000;
         Reg(q + 8) = 100;
         rewarding(a);
         trials(0, 5);
       },
       rolled | 0x2000, q + 8, 0},
      {"a gauge is limited to its capacity",
       [&](SLGAction& a) { a.otherEffects[5] = 5; Reg(q + 1) = 1000; Reg(q + 8) = 990; }, 0x2000, q + 8, 1000},
      {"the gauge of the action's kind",
       [&](SLGAction& a) {
         a.otherEffects[5] = 5;
         // The result block still belongs to row 2, but its kind of 5 sends the change to row 5's
         // gauge: 100 + 5 x 10 = 150.
         Reg(x + kResultKind) = 5;
         Reg(ParamsReg(5) + 1) = 1000;
         Reg(ParamsReg(5) + 8) = 100;
       },
       0x2000, ParamsReg(5) + 8, 150},
      {"the value: plain rule", [&](SLGAction& a) { a.otherEffects[0] = 7; trials(3, 9); }, rolled | 0x100,
       ValuesReg(2), 21},
      {"the value stays within 0", [&](SLGAction& a) { a.otherEffects[0] = -7; Reg(ValuesReg(2)) = 30; }, 0x100,
       ValuesReg(2), 0},
      {"counter 2: gain rule", [&](SLGAction& a) { a.otherEffects[3] = 4; trials(5, 30); }, rolled | 0x800,
       CountersReg(2) + 2, 25},
      {"money -50 is stored as 0", [&](SLGAction& a) { a.otherEffects[7] = -15; Reg(kMoneyReg) = 100; }, 0x8000,
       kMoneyReg, 0},
      {"money 1500000 is stored as 999999",
       [&](SLGAction& a) { a.otherEffects[7] = 1000; Reg(kMoneyReg) = 1490000; }, 0x8000, kMoneyReg, 999999},
      {"no money change for an action of plans",
       [&](SLGAction& a) { a.flags = kActionCountsPlans; a.otherEffects[7] = -15; Reg(kMoneyReg) = 100; }, 0x8000,
       kMoneyReg, 100},
      {"the done set", [&](SLGAction&) { Reg(x + kResultIndex) = 1; }, 0x10000, kDoneSetReg, 0x2},
      {"the marked set", [&](SLGAction&) { Reg(x + kResultIndex) = 1; }, 0x20000, kMarkedSetReg, 0x2},
      {"the state word takes the offer word and the mask's bits",
       [&](SLGAction&) { Reg(kStateWordReg) = 0x10; Reg(kOfferReg) = 0x1; }, 0x40000 | 0x80000 | 0x03000000,
       kStateWordReg, 0x03000011},
      {"an index naming no action does nothing",
       [&](SLGAction& a) { a.paramEffects[0] = 5; Reg(q) = 100; Reg(x + kResultIndex) = 2; }, 0x1, q, 100},
      {"a kind outside 0 to 7 does nothing",
       [&](SLGAction& a) { a.paramEffects[0] = 5; Reg(q) = 100; Reg(x + kResultKind) = 8; }, 0x1, q, 100},
  };
  Snapshot base;
  Save(&base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(base);
    c.setup(SLG.actions[0]);
    // The result is -1 in each case, also where the index or the kind makes the command do
    // nothing. Only the register tells whether a change took place.
    EXPECT_EQ(Slg({80, 2, static_cast<int32_t>(c.mask)}), -1);
    EXPECT_EQ(Reg(c.reg), c.want);
  }
  // A row outside 0 to 7 changes nothing.
  Restore(base);
  // The effect is a real one and its mask bit is set, so the unchanged 100 is due to the row
  // alone.
  SLG.actions[0].paramEffects[0] = 5;
  Reg(q) = 100;
  EXPECT_EQ(Slg({80, 8, 1}), -1);
  EXPECT_EQ(Reg(q), 100);
}

TEST_F(ActionOutcome, AReplayAddsNothingAgain) {
  SLG.actions[0].paramEffects[0] = 5;
  Reg(ParamsReg(2)) = 100;
  ChrRecord replay{};
  // The guard takes the address of a pointer, so this variable has to live as long as the guard
  // reads it. The replay is recognised when the running context is this record and the skip flag
  // is set.
  ChrRecord* replayContext = &replay;
  int32_t skipFlags = kSkipFlagReplay;
  ChrRecord* const oldChr = VmState.contextChr;
  VmState.contextChr = &replay;
  // From here the guard reads this function's local variables, so the sources have to be put back
  // before it returns.
  SetReplayGuardSource(&skipFlags, &replayContext);
  // The value -99 means that the command did not even store a result, unlike the -1 of a command
  // that ran without effect.
  EXPECT_EQ(Slg({80, 2, 1}), -99) << "not even the result";
  EXPECT_EQ(Reg(ParamsReg(2)), 100);
  // Reads and evaluations still run in a replayed page.
  EXPECT_EQ(Slg({48, 4, 0, 1, 0, 0}), 0);
  EXPECT_EQ(Reg(ResultReg(4) + kResultNumber), 0);
  EXPECT_EQ(Slg({35, 600, 1, 0}), 1);
  // Only the flag is cleared while the context stays the replay record, so the flag alone lets the
  // change through again.
  skipFlags = 0;
  EXPECT_EQ(Slg({80, 2, 1}), -1);
  // 100 + 5 x 10, counted once: had the suppressed call left anything behind, the sum would be
  // higher.
  EXPECT_EQ(Reg(ParamsReg(2)), 150);
  SetReplayGuardSource(&SkipFlags, &ReplayContext);  // the page layer's words again
  // The context must not keep pointing at the local record after the test. The checks above are
  // EXPECT and not ASSERT, so a failed one still lets the test reach this restore.
  VmState.contextChr = oldChr;
}

}  // namespace
