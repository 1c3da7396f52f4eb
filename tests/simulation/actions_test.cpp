// The action table: defining and reading field groups, finding actions,
// the list, choice and cost sub-commands, and the result register.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "actions_fixture.h"
#include "script/operands.h"

namespace {

std::string Packed(int32_t first) {
  char out[2048];
  ReadPackedString(first, out, sizeof out);
  return out;
}

using ActionTable = ActionsTest;

TEST_F(ActionTable, FieldGroupsSetAndGet) {
  // Appending by id; the set family returns 1, the get family 1.
  EXPECT_EQ(Slg(Operands().Ints({16, 3, 7}).Str("Study")), 1);
  EXPECT_EQ(SLG.count, 1);
  // A name of 5 bytes takes two registers with its zero; the third stays.
  RegisterFile[602] = 123;
  EXPECT_EQ(Slg({32, 600, 3, 7}), 1);
  EXPECT_EQ(Packed(600), "Study");
  EXPECT_EQ(RegisterFile[601], 'y');
  EXPECT_EQ(RegisterFile[602], 123);
  // Sub-command 19 with three values changes only the first three words.
  SLG.actions[0].selectorMask = 0x55;
  SLG.actions[0].place = 9;
  EXPECT_EQ(Slg({19, 3, 7, 0x10, 0x400, 0x3}), 1);
  EXPECT_EQ(Slg({35, 610, 3, 7}), 1);
  const int32_t want35[] = {3, 7, 0x10, 0x400, 0x3, 0, 0x55, 0, 9};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(RegisterFile[610 + k], want35[k]) << k;
  // Day counts: (2009 x 12 + 4) x 30 + 1, read back as the same date; a
  // month of 12 reads back as month 0 of the next year.
  EXPECT_EQ(Slg({23, 3, 7, 2009, 4, 1, 2010, 12, 5}), 1);
  EXPECT_EQ(SLG.actions[0].startDay, (2009 * 12 + 4) * 30 + 1);
  EXPECT_EQ(Slg({39, 620, 3, 7}), 1);
  const int32_t want39[] = {2009, 4, 1, 2011, 0, 5};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(RegisterFile[620 + k], want39[k]) << k;
  EXPECT_EQ(Slg({23, 3, 7, 2000, 1}), 1);
  EXPECT_EQ(SLG.actions[0].startDay, (2009 * 12 + 4) * 30 + 1) << "a day of two values stays";
  // Every number group in order, by table index (category 0).
  struct Group {
    int set, get, count;
    const int32_t* field;
  };
  const SLGAction& a = SLG.actions[0];
  const Group groups[] = {{20, 36, 8, a.freeWords},     {21, 37, 8, a.prerequisites},   {22, 38, 8, a.requiredFlags},
                          {24, 40, 8, a.weights},       {25, 41, 4, a.anchors},         {26, 42, 8, a.lowerBounds},
                          {27, 43, 8, a.lowerBounds + 8}, {28, 44, 8, a.upperBounds},   {29, 45, 8, a.upperBounds + 8},
                          {30, 46, 8, a.paramEffects},  {31, 47, 8, a.otherEffects}};
  for (const Group& g : groups) {
    SCOPED_TRACE(g.set);
    Operands ops;
    ops.Ints({g.set, 0, 0});
    for (int k = 0; k < g.count; ++k) ops.Int(g.set * 100 + k);
    EXPECT_EQ(Slg(std::move(ops)), 1);
    for (int k = 0; k < g.count; ++k) EXPECT_EQ(g.field[k], g.set * 100 + k);
    EXPECT_EQ(Slg({g.get, 700, 0, 0}), 1);
    for (int k = 0; k < g.count; ++k) EXPECT_EQ(RegisterFile[700 + k], g.set * 100 + k);
  }
  // Texts of every field, cut to the field at a whole character.
  const std::string longText(300, 'c');
  EXPECT_EQ(Slg(Operands().Ints({17, 3, 7}).Str(longText)), 1);
  EXPECT_EQ(std::strlen(a.caption), 255u);
  EXPECT_EQ(Slg(Operands().Ints({16, 3, 7}).Str(std::string(62, 'n') + "\x82\xA0")), 1);
  EXPECT_EQ(std::string(a.name), std::string(62, 'n')) << "the double-byte character does not fit";
  EXPECT_EQ(Slg(Operands().Ints({146, 3, 7}).Str("second")), 1);
  EXPECT_EQ(Slg({162, 800, 3, 7}), 1);
  EXPECT_EQ(Packed(800), "second");
  EXPECT_EQ(Slg(Operands().Ints({18, 3, 7}).Str("body")), 1);
  EXPECT_EQ(Slg({34, 810, 3, 7}), 1);
  EXPECT_EQ(Packed(810), "body");
  EXPECT_EQ(Slg(Operands().Ints({16, 3, 7})), 1);
  EXPECT_EQ(std::string(a.name), std::string(62, 'n')) << "a left-out text stays";
}

TEST_F(ActionTable, FindingAndItsFailures) {
  Slg({19, 3, 7, 1});
  struct Case {
    const char* name;
    std::initializer_list<int32_t> operands;
    int32_t result;
  };
  const Case cases[] = {
      {"get of an unknown id", {35, 600, 3, 8}, 0},
      {"get into a negative register", {35, -1, 3, 7}, 0},
      {"a negative number", {35, 600, 3, -1}, 0},
      {"an index not below the count", {35, 600, 0, 1}, 0},
      {"an index", {35, 600, 0, 0}, 1},
      {"set by an index not below the count", {19, 0, 1, 5}, 0},
      {"set of a negative number", {19, 3, -2, 5}, 0},
      {"row 8 reads no references", {3, 8, 1, 2}, 0},
      {"row 7", {3, 7, 1, 2}, 1},
      {"an unrecognised sub-command", {99}, -1},
      {"sub-command 49 of an unknown id", {49, 0, 3, 8, 1, 0, 0}, static_cast<int32_t>(0x82000000u)},
      {"sub-command 51 of an unknown id", {51, 3, 8}, 0},
      {"the table emptied", {0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Operands ops;
    ops.Ints(c.operands);
    EXPECT_EQ(Slg(std::move(ops)), c.result);
  }
  EXPECT_EQ(SLG.count, 0);
  // A get near the end of the register file writes what fits.
  Slg({19, 3, 7, 1});
  RegisterFile[4999] = 0;
  EXPECT_EQ(Slg({35, 4998, 3, 7}), 1);
  EXPECT_EQ(RegisterFile[4998], 3);
  EXPECT_EQ(RegisterFile[4999], 7);
  // Sub-command 1 writes its result through the reference it has just set.
  EXPECT_EQ(Slg({1, 900}), -99);
  EXPECT_EQ(RegisterFile[900], 1);
  EXPECT_EQ(SLG.stateRefs.stateWord, -1) << "left out: -1";
}

TEST_F(ActionTable, AFullTableAndStaleRecords) {
  for (int i = 0; i < kActionCount; ++i) ASSERT_EQ(Slg({19, 5, i, 1}), 1);
  EXPECT_EQ(Slg(Operands().Ints({16, 6, 0}).Str("late")), 0);
  EXPECT_EQ(SLG.count, kActionCount);
  EXPECT_EQ(Slg({19, 5, 1023, 2}), 1) << "an id already defined is found";
  // After sub-command 0 an action appended in a record keeps its old
  // fields: only the id is written.
  Slg({24, 5, 0, 10, 20});
  Slg({0});
  EXPECT_EQ(Slg({19, 9, 9}), 1);
  EXPECT_EQ(SLG.actions[0].category, 9);
  EXPECT_EQ(SLG.actions[0].weights[0], 10);
  EXPECT_EQ(SLG.actions[0].offerMask, 1u);
}

TEST_F(ActionTable, ListChooseAndCost) {
  for (int i = 0; i < 6; ++i) Define(1, i);
  // Six available actions, capacity 4.
  for (int r = 600; r < 610; ++r) RegisterFile[r] = 77;
  EXPECT_EQ(Slg({65, 600, 4, 1, 0, 0}), 6);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(RegisterFile[600 + k], k);
  EXPECT_EQ(RegisterFile[604], 77);
  // Two available (the others not offered), capacity 4: -1, -1 after them.
  for (int i = 2; i < 6; ++i) SLG.actions[i].offerMask = 2;
  EXPECT_EQ(Slg({65, 600, 4, 1, 0, static_cast<int32_t>(kAvailNotAvailable)}), 2);
  const int32_t want[] = {0, 1, -1, -1, 77};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(RegisterFile[600 + k], want[k]) << k;
  // A huge capacity fills up to register 4999 and no further.
  EXPECT_EQ(Slg({65, 4990, 0x7FFFFFFF, 1, 0, static_cast<int32_t>(kAvailNotAvailable)}), 2);
  EXPECT_EQ(RegisterFile[4991], 1);
  EXPECT_EQ(RegisterFile[4999], -1);

  // Choice by position: a marked first action holds position 0.
  RegisterFile[kMarkedSetReg] = 0x1;
  RegisterFile[kChoiceReg] = 1;
  EXPECT_EQ(Slg({64, 3, 1, 0, static_cast<int32_t>(kAvailNotAvailable), 0}), 1);
  EXPECT_EQ(RegisterFile[ResultReg(3) + kResultIndex], 1);
  RegisterFile[kChoiceReg] = 0;
  RegisterFile[ResultReg(3)] = 55;
  EXPECT_EQ(Slg({64, 3, 1, 0, static_cast<int32_t>(kAvailNotAvailable), 0}), 0);
  EXPECT_EQ(RegisterFile[ResultReg(3)], 55);
  RegisterFile[kChoiceReg] = 2;
  EXPECT_EQ(Slg({64, 3, 1, 0, static_cast<int32_t>(kAvailNotAvailable), 0}), 0) << "only two available";

  // Costs: money changes x 10, negative ones only.
  SLG.actions[1].otherEffects[7] = -30;
  SLG.actions[2].otherEffects[7] = -5;
  SLG.actions[3].otherEffects[7] = 40;
  const int32_t slots[6] = {1, 2, 3, 99, -1, 0};
  for (int s = 0; s < 6; ++s) RegisterFile[kSlotTableReg + s] = slots[s];
  struct Cost {
    const char* name;
    int32_t slot, replaced, category, number, cost;
  };
  const Cost costs[] = {
      {"one slot", 0, -1, 0, 0, -300},
      {"a gain costs nothing", 2, -1, 0, 0, 0},
      {"an index naming no action", 3, -1, 0, 0, 0},
      {"the whole table", -1, -1, 0, 0, -350},
      {"slot 1 replaced by index 1", -1, 1, 0, 1, -600},
      {"the replaced slot alone, by id", 1, 1, 1, 1, -300},
      {"an unknown id names no action", -1, 0, 1, 99, -50},
      {"a slot beyond the table", 7, -1, 0, 0, 0},
      {"a slot beyond the table that is replaced", 7, 7, 0, 1, -300},
  };
  for (const Cost& c : costs) EXPECT_EQ(Slg({66, c.slot, c.replaced, c.category, c.number}), c.cost) << c.name;
  SLG.stateRefs.slotTable = 0;
  SLG.actions[0].otherEffects[7] = -2;
  EXPECT_EQ(Slg({66, -1, -1, 0, 0}), -120) << "an unset slot table reads index 0 six times";

  // Done tests.
  RegisterFile[kDoneSetReg] = 0x4;
  EXPECT_EQ(Slg({50, 2}), 1);
  EXPECT_EQ(Slg({50, 1}), 0);
  EXPECT_EQ(Slg({50, -1}), 0);
  EXPECT_EQ(Slg({51, 1, 2}), 1);
  SLG.stateRefs.doneSet = 0;
  EXPECT_EQ(Slg({50, 2}), 0);
}

TEST_F(ActionTable, BlocksReachingPastTheRegisterFile) {
  Define(1, 0);
  SLG.actions[0].lowerBounds[7] = 1;
  SLG.actions[0].paramEffects[7] = 5;
  SLG.actions[0].anchors[2] = 100;
  Slg({3, 2, 4995, 4995, 4999, 4998});
  RegisterFile[4995] = 0;
  // Parameter 7 of row 2 would be register 5002: it reads 0 (below its
  // bound), and the outcome writes nothing there.
  EXPECT_EQ(Slg({48, 2, 0, 1, 0, 1}), static_cast<int32_t>(kAvailNotAvailable | (kAvailCondition0 << 7)));
  EXPECT_EQ(RegisterFile[4995], 0) << "the result block's index";
  EXPECT_EQ(Slg({80, 2, static_cast<int32_t>(0x80 | kEffectRolled)}), -1);
  bool logged = false;
  for (const std::string& l : log_) logged = logged || l.find("5002") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
