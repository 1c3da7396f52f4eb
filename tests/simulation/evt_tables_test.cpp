/*
 * Sends sub-commands to RunEvtCtrl and checks the globals they change: EvtTables, EvtList,
 * RegisterFile and RandomAState. Events are defined before they are used, because the lists hold
 * indexes into the event table and an add takes its duration from there. Sub-command 48 then lets
 * time pass and rolls defined events into their lists, and the expected rolls come from Draw, a
 * separate copy of the generator's rule. The last tests pin the lists' saved block to fixed byte
 * offsets and make sure a block with a count or index out of range is refused whole. This state
 * outlives a test, so the fixture clears it before and after, except RandomAState, which the tests
 * that depend on it set themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "script/random.h"
#include "script/registers.h"
#include "simulation/evt_ctrl.h"
#include "simulation/evt_lists.h"
#include "simulation/evt_tables.h"
#include "support/operands.h"

namespace {

// Takes integers only, the sub-command number first. Sub-commands that carry a name build their
// Operands directly, since the string has to sit at its own place in the order.
void Evt(std::initializer_list<int32_t> ops) { Operands().Ints(ops).Run(RunEvtCtrl); }

// Sub-command 4 with every field.
struct EventDef {
  // With cond at -1 an event is never rolled by sub-command 48, so in tests that keep this default
  // the lists hold only what explicit adds put there. A groupLimit of -1 sets no limit.
  int32_t id, cond = -1, target = 0, priority = 0, place = 0, category = 5, groupLimit = -1, duration = 0;
  int32_t extra = 0, chance = 0, markerLimit = 10, w0 = 0, w1 = 0, w2 = 0;
  std::string name = "ev";
};
// The name goes between the sub-command number and the integers, and the integers follow in the
// order of EventDef's fields. A field added to one has to be added at the same place in the other.
void Define(const EventDef& e) {
  Operands()
      .Int(4)
      .Str(e.name)
      .Ints({e.id, e.cond, e.target, e.priority, e.place, e.category, e.groupLimit, e.duration, e.extra, e.chance,
             e.markerLimit, e.w0, e.w1, e.w2})
      .Run(RunEvtCtrl);
}

// RandomA's rule, written out: the multiply-add step, the tempering, the
// high half taken modulo n.
uint32_t Draw(uint32_t& state, uint32_t n) {
  // Unsigned arithmetic wraps modulo 2^32, which the rule relies on.
  uint32_t x = state * 1103515245u + 12345u;
  x ^= x >> 11;
  x ^= (x << 7) & 0x9D2C5680u;
  x ^= (x << 15) & 0xEFC60000u;
  x ^= x >> 18;
  // The tempered word becomes the next state, not the raw product. The state advances even for n =
  // 0, where the result is 0.
  state = x;
  return n ? (x >> 16) % n : 0;
}

// Returns only the used part of a list. What lies beyond the count is checked separately in the
// list edit test.
std::vector<int32_t> Slots(int list) {
  // Pointers do not convert to int32_t, so the braces pick the vector's range constructor and copy
  // count entries.
  return {EvtList.eventIndex[list], EvtList.eventIndex[list] + EvtList.count[list]};
}
std::vector<int32_t> Times(int list) {
  return {EvtList.remainingTime[list], EvtList.remainingTime[list] + EvtList.count[list]};
}

class EvtTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  // Also called between the cases of a table-driven test. It drops the event definitions too, so
  // they have to be made again afterwards.
  static void Clean() {
    ResetEventTables();
    ResetEventLists();
    std::memset(RegisterFile, 0, sizeof RegisterFile);
  }
  // Events 0 to 3: ids 10 to 13, group 5, durations 0, 3, 1 and -1.
  static void FourEvents() {
    // The values differ so that a list's times show which event was added. 3 and 1 run down under
    // sub-command 48, while 0 and -1 stay as they are.
    const int32_t durations[] = {0, 3, 1, -1};
    for (int32_t i = 0; i < 4; ++i) {
      EventDef e{10 + i};
      e.duration = durations[i];
      Define(e);
    }
  }
};

// One run of commands on a fresh state and what lists 0 and 1 must hold afterwards. A command's
// first number is the sub-command; the lists are given as event indexes, not ids, so id 10 appears
// as 0.
struct EditCase {
  const char* name;
  std::vector<std::vector<int32_t>> commands;
  std::vector<int32_t> list0, times0;
  int32_t group5;  // list 0's counter of group 5
  std::vector<int32_t> list1;
};

TEST_F(EvtTablesTest, ListEditsKeepSlotsCountsCountersAndTimes) {
  // Sixteen adds of event 1 leave 15 entries and a group counter of 15, so the refused add must
  // not be counted either.
  const std::vector<int32_t> fifteen(15, 1), fifteenTimes(15, 3);
  std::vector<std::vector<int32_t>> sixteenAdds(16, {24, 0, 1});
  // In the case for 48, the list holds events 2, 3, 0, 1 with times 1, -1, 0, 3. A step of 1 takes
  // event 2 to 0 and out of the list, event 1 to 2, and leaves the others alone: 3, 0, 1 with -1,
  // 0, 2. The case for 28 and 29 starts from 1, puts 2 before it, then event 0 before both.
  // Sub-commands 17 and 51 both drop the first of two entries, but 17 lowers the group counter to
  // 1 and 51 leaves it at 2.
  const EditCase cases[] = {
      {"24 adds with the event's duration", {{24, 0, 1}, {24, 0, 2}}, {1, 2}, {3, 1}, 2, {}},
      {"24 with index 0 does nothing, 25 adds event 0 by id", {{24, 0, 0}, {25, 0, 10}}, {0}, {0}, 1, {}},
      {"25 with an unknown id does nothing", {{25, 0, 99}}, {}, {}, 0, {}},
      {"28 inserts, 29 by id", {{24, 0, 1}, {28, 0, 0, 2}, {29, 0, 0, 10}}, {0, 2, 1}, {0, 1, 3}, 3, {}},
      {"28 with index 0 does nothing", {{28, 0, 0, 0}}, {}, {}, 0, {}},
      {"28 beyond the count adds at the end", {{24, 0, 1}, {28, 0, 9, 2}}, {1, 2}, {3, 1}, 2, {}},
      {"28 at position 16 does nothing", {{28, 0, 16, 2}}, {}, {}, 0, {}},
      {"24 with index 1024 does nothing", {{24, 0, 1024}}, {}, {}, 0, {}},
      {"list 5 does nothing", {{24, 5, 1}, {16, 5}}, {}, {}, 0, {}},
      {"17 removes and uncounts", {{24, 0, 1}, {24, 0, 2}, {17, 0, 0}}, {2}, {1}, 1, {}},
      {"17 beyond the count does nothing", {{24, 0, 1}, {17, 0, 1}}, {1}, {3}, 1, {}},
      {"18 removes the index from every list", {{24, 0, 1}, {24, 1, 1}, {24, 0, 2}, {24, 0, 1}, {18, 1}},
       {2}, {1}, 1, {}},
      {"19 removes by id", {{24, 0, 1}, {24, 0, 2}, {24, 1, 2}, {19, 11}}, {2}, {1}, 1, {2}},
      {"51 keeps the counter", {{24, 0, 1}, {24, 0, 2}, {51, 0}}, {2}, {1}, 2, {}},
      {"51 on an empty list", {{51, 0}}, {}, {}, 0, {}},
      {"16 clears one list and its counters", {{24, 0, 1}, {24, 1, 1}, {16, 0}}, {}, {}, 0, {1}},
      {"16 below 0 clears all five", {{24, 0, 1}, {24, 1, 1}, {16, -1}}, {}, {}, 0, {}},
      {"a list of 15 takes no more", sixteenAdds, fifteen, fifteenTimes, 15, {}},
      {"48 runs out time 1, keeps 0 and below",
       {{24, 0, 2}, {24, 0, 3}, {25, 0, 10}, {24, 0, 1}, {48, -1, 1}}, {3, 0, 1}, {-1, 0, 2}, 3, {}},
      {"48 with step 0 only rolls", {{24, 0, 2}, {48, -1, 0}}, {2}, {1}, 1, {}},
      {"49 sorts nothing among equal priorities but the indexes", {{24, 0, 3}, {24, 0, 1}, {24, 0, 2}, {49}},
       {1, 2, 3}, {3, 1, -1}, 3, {}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    FourEvents();
    for (const std::vector<int32_t>& cmd : c.commands) {
      // The commands are run-time vectors, which Evt's initializer list cannot take, so the
      // operands are pushed one by one.
      Operands o;
      for (int32_t v : cmd) o.Int(v);
      o.Run(RunEvtCtrl);
    }
    EXPECT_EQ(Slots(0), c.list0);
    EXPECT_EQ(Times(0), c.times0);
    EXPECT_EQ(EvtList.groupCounter[0][5], c.group5);
    EXPECT_EQ(Slots(1), c.list1);
    // A removal moves later entries down, so the slot it frees at the end must be zeroed. The
    // check covers all the lists, including those a case never names.
    for (int l = 0; l < kEvtListCount; ++l) {
      for (int k = EvtList.count[l]; k < kEvtListSlots; ++k) {
        EXPECT_EQ(EvtList.eventIndex[l][k], 0) << l << ' ' << k;
        EXPECT_EQ(EvtList.remainingTime[l][k], 0) << l << ' ' << k;
      }
    }
  }
}

TEST_F(EvtTablesTest, DefinitionsByIdAndFullTables) {
  // The ids 100 to 116 are one more than the table holds, so 116 is dropped. Looking it up gives
  // 16, one past the last index, whereas the event lookup below reports a missing id as -1.
  for (int32_t i = 0; i < 17; ++i) Operands().Ints({1, 100 + i}).Str("c").Run(RunEvtCtrl);
  EXPECT_EQ(EvtTables.categoryCount, 16);
  EXPECT_EQ(FindEvtCategoryIndex(116), 16);
  // A redefinition overwrites the first record with the id.
  Operands().Ints({1, 103}).Str("again").Run(RunEvtCtrl);
  // The table is full at this point, so an unchanged count shows that a redefinition needs no free
  // record. Id 103 was the fourth defined and sits at index 3.
  EXPECT_EQ(EvtTables.categoryCount, 16);
  EXPECT_STREQ(EvtTables.categories[3].name, "again");
  // One definition more than the 128 places; the 12 integers after the name complete the operands.
  for (int32_t i = 0; i < 129; ++i) {
    Operands o;
    o.Ints({3, i}).Str("p");
    for (int k = 0; k < 12; ++k) o.Int(k);
    o.Run(RunEvtCtrl);
  }
  EXPECT_EQ(EvtTables.placeCount, 128);
  // Ids 0 to 1024 are 1025 events, so the last one, id 1024, is the one refused.
  for (int32_t i = 0; i < 1025; ++i) Define(EventDef{i});
  EXPECT_EQ(EvtTables.eventCount, 1024);
  EXPECT_EQ(FindEvtIndexById(1024), -1);
  // A row other than 0 and 1 writes nothing.
  Operands two;
  // Id 100 is category 0 and the second 2 is the row. The values are all 7, so a write that
  // spilled into row 1 would show up as something other than 0.
  two.Ints({2, 100, 2});
  for (int k = 0; k < 32; ++k) two.Int(7);
  two.Run(RunEvtCtrl);
  EXPECT_EQ(EvtTables.categories[0].rows[1][0].steps, 0);
  // Names stop at 31 bytes, before a character that would cross them.
  const std::string longName = std::string(30, 'a') + "\x82\xa0" + "bbb";
  // The two-byte character takes bytes 31 and 32. Only its first half would fit into 31 bytes, so
  // the whole character goes and 30 bytes remain.
  Operands().Ints({1, 100}).Str(longName).Run(RunEvtCtrl);
  EXPECT_EQ(std::string(EvtTables.categories[0].name), std::string(30, 'a'));
  // Sub-command 0 zeroes the tables, not the lists.
  EvtList.count[3] = 2;
  Evt({0});
  EXPECT_EQ(EvtTables.categoryCount + EvtTables.placeCount + EvtTables.eventCount, 0);
  EXPECT_EQ(EvtList.count[3], 2);
}

TEST_F(EvtTablesTest, FindNextWalksEveryEntryThenStartsOver) {
  FourEvents();
  // The first element spells out its type so that the loop can deduce the element type for the
  // others. Afterwards list 0 holds events 2, 1, 2 and list 3 holds event 2.
  for (auto cmd : {std::vector<int32_t>{24, 0, 2}, {24, 0, 1}, {24, 0, 2}, {24, 3, 2}}) {
    Operands o;
    for (int32_t v : cmd) o.Int(v);
    o.Run(RunEvtCtrl);
  }
  // Registers 40 and 41 hold the list and the position of the last hit, and each call continues
  // behind them. -1 in both starts from the beginning.
  RegisterFile[40] = -1;
  RegisterFile[41] = -1;
  std::vector<std::pair<int32_t, int32_t>> hits;
  // Event 2 is found at positions 0 and 2 of list 0 and position 0 of list 3. The fourth call
  // finds nothing and writes -1 to both registers, which is also the starting value, so the fifth
  // gives the first hit again.
  for (int i = 0; i < 5; ++i) {
    Evt({22, 40, 41, 2});
    hits.emplace_back(RegisterFile[40], RegisterFile[41]);
  }
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {0, 2}, {3, 0}, {-1, -1}, {0, 0}};
  EXPECT_EQ(hits, expected);
  // By id, and a list register past the lists.
  RegisterFile[40] = 0, RegisterFile[41] = 0;
  // Id 11 is event 1, which stands at position 1 of list 0, directly behind the given position 0.
  Evt({23, 40, 41, 11});
  EXPECT_EQ(RegisterFile[41], 1);
  RegisterFile[40] = 7, RegisterFile[41] = -1;
  Evt({22, 40, 41, 2});
  EXPECT_EQ(RegisterFile[40], -1);
  EXPECT_EQ(RegisterFile[41], -1);
  // 21 beyond the count gives 0, 50 on an empty list -1.
  RegisterFile[42] = 9;
  // The 9 put into the register beforehand proves that the 0 is really written.
  Evt({21, 42, 0, 5});
  EXPECT_EQ(RegisterFile[42], 0);
  Evt({50, 42, 4});
  EXPECT_EQ(RegisterFile[42], -1);
  Evt({50, 42, 0});
  EXPECT_EQ(RegisterFile[42], 2);
}

TEST_F(EvtTablesTest, RollDrawsOnlyForEventsThatPassTheFirstFourTests) {
  RegisterFile[100] = 0x7F01;   // low byte 1: rolls
  RegisterFile[101] = 0x0180;   // low byte 0x80: a negative byte keeps it out
  // Each event is set up to stop at a different test or to pass them all, so the number of draws
  // tells which tests come before the draw.
  std::vector<EventDef> events(8, EventDef{0});
  for (int32_t i = 0; i < 8; ++i) events[i].id = 20 + i, events[i].cond = 100, events[i].chance = 100;
  // Event 0 is the only one whose entry depends on the value drawn; the other chances are 0 or
  // 100.
  events[0].target = 2, events[0].chance = 50;
  events[1].cond = 101;
  // The list number is the low byte of target, so 0x105 names list 5, one past the last.
  events[2].target = 0x105;                         // list 5: passed over before any draw
  events[3].target = 0x102, events[3].groupLimit = 0;  // group limit 0
  events[4].target = 1;
  events[5].cond = -1;
  // A chance of 0 still costs a draw, since no draw is below 0. Event 6 therefore draws in both
  // passes and never joins.
  events[6].target = 1, events[6].chance = 0;
  events[7].target = 3, events[7].category = 70, events[7].groupLimit = 0;  // no group: no limit
  for (const EventDef& e : events) Define(e);

  // Two different seeds show which state was used: the one in the register must move on,
  // RandomAState must not.
  const uint32_t seed = 0x12345678u, own = 0xCAFEF00Du;
  RandomAState = own;
  RegisterFile[200] = static_cast<int32_t>(seed);
  Evt({48, 200, 0});
  uint32_t s = seed;
  // These draws must follow event order, because each one starts from the state the last one left.
  // One draw too many or too few changes the final word in register 200.
  const bool first = Draw(s, 100) < 50;  // event 0
  Draw(s, 100);                          // event 4
  Draw(s, 100);                          // event 6
  Draw(s, 100);                          // event 7
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[200]), s);
  EXPECT_EQ(RandomAState, own);
  EXPECT_EQ(Slots(2), first ? std::vector<int32_t>{0} : std::vector<int32_t>{});
  EXPECT_EQ(Slots(1), (std::vector<int32_t>{4}));
  EXPECT_EQ(Slots(3), (std::vector<int32_t>{7}));
  EXPECT_EQ(Slots(0), std::vector<int32_t>{});
  EXPECT_EQ(EvtList.groupCounter[1][5], 1);

  // Again: events already in their lists are not rolled twice and draw
  // nothing.
  Evt({48, 200, 0});
  // Event 0 draws again only if it failed the first time. Events 4 and 7 are in their lists by now
  // and are skipped.
  if (!first) Draw(s, 100);
  Draw(s, 100);  // event 6
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[200]), s);
  EXPECT_EQ(Slots(1), (std::vector<int32_t>{4}));
  // Holds only if event 0 has joined by the second pass, which depends on the seed. Another seed
  // may need another expectation here.
  EXPECT_EQ(Slots(2).size(), 1u);
}

TEST_F(EvtTablesTest, WithoutARegisterEveryDrawIsTheSame) {
  RegisterFile[100] = 1;
  // Ten events of 50 %: all join or none does, as they see one draw.
  for (int32_t i = 0; i < 10; ++i) {
    EventDef e{i};
    // i % 5 gives each list two events, and separate groups keep the group counters from playing a
    // part.
    e.cond = 100, e.target = i % 5, e.chance = 50, e.category = i;
    Define(e);
  }
  const uint32_t own = 0x0BADBEEFu;
  RandomAState = own;
  // With -1 for the register, each roll starts from RandomAState and leaves it unchanged. All ten
  // events see the same number, and a list ends up with two events or none.
  Evt({48, -1, 0});
  uint32_t s = own;
  const size_t expected = Draw(s, 100) < 50 ? 2 : 0;
  for (int l = 0; l < kEvtListCount; ++l) EXPECT_EQ(Slots(l).size(), expected) << l;
  EXPECT_EQ(RandomAState, own);
}

TEST_F(EvtTablesTest, GroupCounterOutlivesSubCommand51) {
  RegisterFile[100] = 1;
  EventDef e{1};
  // A chance of 100 makes the draw irrelevant, so only the group limit of 1 decides. The add by id
  // raises the counter to 1, 51 empties the list but leaves the counter, and the first 48 is
  // refused. Sub-command 16 zeroes the counter, and the next 48 lets the event in.
  e.cond = 100, e.target = 2, e.chance = 100, e.groupLimit = 1, e.category = 7;
  Define(e);
  Evt({24, 2, 0});  // index 0: does nothing
  Evt({25, 2, 1});
  Evt({51, 2});
  Evt({48, -1, 0});
  EXPECT_EQ(Slots(2), std::vector<int32_t>{});
  Evt({16, 2});
  Evt({48, -1, 0});
  EXPECT_EQ(Slots(2), std::vector<int32_t>{0});
}

TEST_F(EvtTablesTest, FieldsOutcomesBytesAndIds) {
  EventDef a{30};
  // The weights 1, 2 and 3 add up to 6, the range of the draw below. Event 1 keeps its zero
  // weights for the outcome without a draw.
  a.cond = 300, a.w0 = 1, a.w1 = 2, a.w2 = 3, a.extra = 77, a.name = "\x83\x43\x83\x78";
  EventDef b{31};
  b.cond = 301;
  Define(a);
  Define(b);
  // 33 on event 0 with a private state: outcome from a draw of 6.
  const uint32_t seed = 99;
  RegisterFile[210] = static_cast<int32_t>(seed);
  RegisterFile[211] = 0;
  Evt({33, 220, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 211, 210});
  uint32_t s = seed;
  const uint32_t r = Draw(s, 6);
  // A draw of 0 gives outcome 0, 1 and 2 give 1, and 3 to 5 give 2.
  EXPECT_EQ(RegisterFile[240], r < 1 ? 0 : r < 3 ? 1 : 2);
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[210]), s);
  EXPECT_EQ(RegisterFile[230], 30);
  EXPECT_EQ(RegisterFile[236], 77);
  // The name's first four bytes, 83 43 83 78, are read as a little-endian word.
  EXPECT_EQ(RegisterFile[220], 0x78834383);
  // Three zero weights give outcome 3; an index past the count only -1.
  RegisterFile[211] = 1;
  Evt({33, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 240, 211, -1});
  EXPECT_EQ(RegisterFile[240], 3);
  // Two events are defined, so index 2 is the first one past the count. The 55 shows that the
  // outcome register is not touched.
  RegisterFile[211] = 2;
  RegisterFile[240] = 55;
  Evt({33, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 240, 211, -1});
  EXPECT_EQ(RegisterFile[211], -1);
  EXPECT_EQ(RegisterFile[240], 55);
  // 34 writes only the fields given.
  RegisterFile[250] = 88;
  // The first operand is the event index itself, while the others are registers to read from, with
  // -1 leaving a field alone.
  Evt({34, 1, -1, -1, -1, -1, 250, -1, -1, -1, -1, -1, -1});
  EXPECT_EQ(EvtTables.events[1].priority, 88);
  EXPECT_EQ(EvtTables.events[1].id, 31);
  // 35 and 36: bytes in and out; 37 and 38 through the condition register.
  RegisterFile[260] = 0x11223344;
  RegisterFile[261] = 0x1FF;
  // The operands after the packed register stand for its bytes from the lowest up. Only the low
  // byte of 0x1FF is taken, and it replaces 0x33.
  Evt({35, 260, -1, 261, -1, -1});
  EXPECT_EQ(RegisterFile[260], 0x1122FF44);
  // Bytes come out sign-extended, so 0xFF arrives as -1.
  Evt({36, 260, 262, 263, -1, 264});
  EXPECT_EQ(RegisterFile[262], 0x44);
  EXPECT_EQ(RegisterFile[263], -1);
  EXPECT_EQ(RegisterFile[264], 0x11);
  RegisterFile[265] = 5;
  // Id 31 is found first, then the byte goes into register 301, the one its cond names.
  Evt({37, 31, 265, -1, -1, -1});
  EXPECT_EQ(RegisterFile[301], 5);
  Evt({38, 31, 266, -1, -1, -1});
  EXPECT_EQ(RegisterFile[266], 5);
  // 39 both ways.
  RegisterFile[270] = -1, RegisterFile[271] = 1;
  Evt({39, 270, 271});
  EXPECT_EQ(RegisterFile[270], 31);
  // A negative index asks for a lookup by id, and an index of 0 or more asks for the id. An
  // unknown id leaves the index register as it was, here -5.
  RegisterFile[270] = 30, RegisterFile[271] = -1;
  Evt({39, 270, 271});
  EXPECT_EQ(RegisterFile[271], 0);
  RegisterFile[270] = 99, RegisterFile[271] = -5;
  Evt({39, 270, 271});
  EXPECT_EQ(RegisterFile[271], -5);
}

TEST_F(EvtTablesTest, Sub32HandsOutTheStateWord) {
  RandomAState = 0x01020304u;
  Evt({32, 5, 0});
  EXPECT_EQ(RegisterFile[5], 0x01020304);
}

// The block: fixed bytes at each field's offset.
TEST_F(EvtTablesTest, BlockKnownAnswer) {
  // The values sit at the ends of their arrays or off their first row, so a wrong dimension or
  // field order moves at least one of them.
  EvtList.eventIndex[1][2] = 7;
  EvtList.count[1] = 3;
  EvtList.groupCounter[4][63] = 0x01020304;
  EvtList.remainingTime[0][0] = -2;
  EvtMapMarkers[0] = EvtMapMarker{kMarkerBackdrop, 0, 0, -1, 502, 0, 0, 0, 0, 0, 0};
  EvtMapMarkers[1] = EvtMapMarker{kMarkerHitPicture, 0, 0, -1, 503, 0, 0, 0, 0, 0, 0};
  EvtMapMarkers[63].counter = 9;
  EvtMapMarkerCount = 2;
  uint8_t block[kEvtListStateSize];
  // The filler reveals any byte the writer leaves out, as long as none of the values above
  // contains 0xAA.
  std::memset(block, 0xAA, sizeof block);
  WriteEventListState(block);
  struct Field {
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // Slots are 4 bytes, 16 to a list, so eventIndex[1][2] is at (16 + 2) x 4 = 72. The counts start
  // at 320, the group counters at 340, the times at 1620, and the markers at 1940 with 44 bytes
  // each, which puts marker 1 at 1984.
  const Field fields[] = {
      {72, {7, 0, 0, 0}},          {324, {3, 0, 0, 0}},        {1616, {4, 3, 2, 1}},
      {1620, {0xFE, 0xFF, 0xFF, 0xFF}}, {1984, {0, 0x12, 0, 0}},   {1996, {0xFF, 0xFF, 0xFF, 0xFF}},
      {2000, {0xF7, 1, 0, 0}},     {4752, {9, 0, 0, 0}},       {4756, {2, 0, 0, 0}},
  };
  for (const Field& f : fields)
    EXPECT_EQ(std::vector<uint8_t>(block + f.offset, block + f.offset + 4), f.bytes) << f.offset;
  for (size_t i = 0; i < sizeof block; ++i) EXPECT_NE(block[i], 0xAA) << i;

  // Round trip.
  EvtTables.eventCount = 4;
  // Clearing the lists first means the second block can only match if the read restored the
  // values.
  ResetEventLists();
  ASSERT_EQ(ReadEventListState(block, sizeof block), 1);
  uint8_t again[kEvtListStateSize];
  WriteEventListState(again);
  EXPECT_EQ(std::memcmp(block, again, sizeof block), 0);
  EXPECT_EQ(EvtTables.eventCount, 4);  // the tables are not in the block
}

TEST_F(EvtTablesTest, BlockCheckRefusesWhatWouldIndexPastATable) {
  // Copies the bytes because an offset into a byte buffer need not be aligned for an int32_t.
  auto put = [](uint8_t* b, size_t off, int32_t v) { std::memcpy(b + off, &v, 4); };
  struct Refusal {
    const char* name;
    size_t offset;
    int32_t value;
  };
  // Offset 320 is the count of list 0 and 336 that of list 4. A marker's kind is its first word
  // and its sprite is 16 bytes in.
  const Refusal refusals[] = {
      {"count 16", 320, 16},
      {"count -1", 336, -1},
      {"used slot index 1024", 0, 1024},
      {"used slot index -1", 0, -1},
      {"marker count 65", 4756, 65},
      {"marker count -1", 4756, -1},
      {"used marker of no kind", 1940, 0x1500},
      {"used marker kind 0", 1940 + 44, 0},
      {"marker sprite 1500", 1940 + 16, 1500},
      {"marker sprite -1", 1940 + 44 + 16, -1},
  };
  // Valid values at the edge, with bad ones where the counts say nobody looks: slot 1 of list 0
  // and the third marker. The check must pass over both.
  uint8_t good[kEvtListStateSize] = {};
  put(good, 320, 1);
  put(good, 0, 1023);
  put(good, 4, 5000);  // beyond the count: not checked
  put(good, 4756, 2);
  put(good, 1940, kMarkerBackdrop);
  put(good, 1940 + 16, 502);
  put(good, 1940 + 44, kMarkerEvent + 3);
  put(good, 1940 + 88, 0x7777);  // an unused marker
  ASSERT_EQ(CheckEventListState(good, sizeof good), 1);
  EXPECT_EQ(CheckEventListState(good, sizeof good - 1), 0);
  // The good block has 0 here, so a read that copied anything before refusing would lose this 1.
  EvtList.count[4] = 1;
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    uint8_t bad[kEvtListStateSize];
    // Each case spoils one value of a good block, so the refusal can only come from that value.
    std::memcpy(bad, good, sizeof bad);
    put(bad, r.offset, r.value);
    EXPECT_EQ(CheckEventListState(bad, sizeof bad), 0);
    EXPECT_EQ(ReadEventListState(bad, sizeof bad), 0);
    EXPECT_EQ(EvtList.count[4], 1);  // nothing taken
  }
}

}  // namespace
