#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "dates.h"
#include "graphics/chr.h"
#include "progress/replay_words.h"
#include "progress/skip.h"
#include "resources/fixtures.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/script_state.h"
#include "simulation/calendar.h"
#include "simulation/calendar_commands.h"
#include "simulation/evt_ctrl.h"
#include "simulation/lunar.h"
#include "support/operands.h"

namespace {

CalendarDate Day(int y, int m, int d) {
  CalendarDate c = MakeDate(y, m, d);
  NormalizeDate(&c);
  return c;
}

ScheduleEntry Entry(uint32_t kind, int y, int m, int d, int weekday, int hour = 0, int minute = 0) {
  ScheduleEntry e;
  e.kind = kind;
  e.date = MakeDate(y, m, d, hour, minute);
  e.date.weekday = static_cast<uint16_t>(weekday);
  return e;
}

DayCell Cell(int y, int m, int d, uint32_t flags = 0) {
  DayCell c;
  c.date = Day(y, m, d);
  c.dayFlags = flags;
  return c;
}

struct RuleCase {
  const char* name;
  ScheduleEntry entry;
  std::vector<CalendarDate> hits, misses;
};

TEST(DayCells, EachRuleWithAHitAndAMiss) {
  const RuleCase cases[] = {
      {"0x00 that date", Entry(0x00, 2005, 3, 15, 2), {Day(2005, 3, 15)}, {Day(2006, 3, 15), Day(2005, 3, 16)}},
      {"0x10 every January 1", Entry(0x10, 2005, 1, 1, 6), {Day(2006, 1, 1), Day(1999, 1, 1)}, {Day(2006, 1, 2)}},
      {"0x12 the second Monday of January", Entry(0x12, 2005, 1, 8, 1),
       {Day(2005, 1, 10), Day(2006, 1, 9), Day(2007, 1, 8), Day(2008, 1, 14)},
       {Day(2005, 1, 3), Day(2005, 1, 17), Day(2005, 2, 14), Day(2005, 1, 11)}},
      {"0x20 the 15th of every month", Entry(0x20, 2005, 1, 15, 6), {Day(2005, 4, 15)}, {Day(2005, 4, 16)}},
      {"0x21 the last day of every month", Entry(0x21, 2005, 1, 31, 1),
       {Day(2005, 2, 28), Day(2004, 2, 29), Day(2005, 4, 30), Day(2005, 12, 31)}, {Day(2005, 4, 29), Day(2004, 2, 28)}},
      {"0x21 the second-to-last day", Entry(0x21, 2005, 2, 27, 0), {Day(2005, 3, 30), Day(2004, 2, 28), Day(2005, 2, 27)},
       {Day(2005, 3, 31), Day(2005, 4, 30)}},
      {"0x22 the third Wednesday of every month", Entry(0x22, 2005, 3, 16, 3), {Day(2005, 3, 16), Day(2005, 4, 20)},
       {Day(2005, 3, 9), Day(2005, 3, 23), Day(2005, 4, 19)}},
      {"0x30 every Sunday", Entry(0x30, 2005, 1, 2, 0), {Day(2005, 3, 13), Day(1900, 1, 7)}, {Day(2005, 3, 14)}},
      {"0x30 weekday 7 falls on no day", Entry(0x30, 2005, 1, 2, 7), {},
       {Day(2005, 3, 13), Day(2005, 3, 14), Day(2005, 3, 15), Day(2005, 3, 16), Day(2005, 3, 17), Day(2005, 3, 18),
        Day(2005, 3, 19)}},
      {"0x31 every second Sunday, before and after", Entry(0x31, 2005, 3, 13, 0),
       {Day(2005, 3, 13), Day(2005, 3, 27), Day(2005, 2, 27), Day(2004, 3, 14)}, {Day(2005, 3, 20), Day(2005, 3, 6)}},
      {"0x3F every 16 weeks", Entry(0x3F, 2005, 3, 13, 0), {Day(2005, 7, 3)}, {Day(2005, 5, 8)}},
      {"0x31 with weekday 7", Entry(0x31, 2005, 3, 13, 7), {}, {Day(2005, 3, 13), Day(2005, 3, 27)}},
      {"0x40 every day", Entry(0x40, 2005, 3, 13, 7), {Day(1, 1, 1), Day(9999, 12, 31)}, {}},
      {"0x41 every second day", Entry(0x41, 2005, 3, 13, 0), {Day(2005, 3, 15), Day(2005, 3, 11)}, {Day(2005, 3, 14)}},
      {"0x4F every 16 days", Entry(0x4F, 2005, 3, 13, 0), {Day(2005, 3, 29), Day(2005, 2, 25)}, {Day(2005, 3, 21)}},
      {"0x51 the spring equinox of 2005", Entry(0x51, 2005, 1, 1, 7), {Day(2005, 3, 20), Day(2009, 3, 20), Day(2010, 3, 21)},
       {Day(2005, 3, 21), Day(2005, 3, 19), Day(2005, 9, 23)}},
      {"0x52 the autumn equinox of 2005", Entry(0x52, 2005, 1, 1, 7), {Day(2005, 9, 23), Day(2012, 9, 22)},
       {Day(2005, 9, 22), Day(2005, 9, 24), Day(2005, 3, 20)}},
      {"codes of no rule", Entry(0x13, 2005, 3, 15, 2), {}, {Day(2005, 3, 15)}},
      {"code 0x60", Entry(0x60, 2005, 3, 15, 2), {}, {Day(2005, 3, 15)}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const CalendarDate& d : c.hits) {
      DayCell cell;
      cell.date = d;
      EXPECT_TRUE(EntryFallsOn(c.entry, cell, nullptr, nullptr)) << d.year << "-" << d.month << "-" << d.day;
    }
    for (const CalendarDate& d : c.misses) {
      DayCell cell;
      cell.date = d;
      EXPECT_FALSE(EntryFallsOn(c.entry, cell, nullptr, nullptr)) << d.year << "-" << d.month << "-" << d.day;
    }
  }
}

TEST(DayCells, SubstituteAndBetweenHolidaysReadNeighboursAndTheFlagsSoFar) {
  const ScheduleEntry substitute = Entry(0x50 | kDayFlagHoliday, 2005, 1, 1, 7);
  const ScheduleEntry between = Entry(0x53 | kDayFlagHoliday, 2005, 1, 1, 7);
  DayCell sundayHoliday = Cell(2006, 1, 1, kDayFlagHoliday | kDayFlagSubstituteSource);
  DayCell holiday = Cell(2005, 5, 3, kDayFlagHoliday);
  DayCell monday = Cell(2006, 1, 2);
  EXPECT_TRUE(EntryFallsOn(substitute, monday, &sundayHoliday, nullptr));
  EXPECT_FALSE(EntryFallsOn(substitute, monday, nullptr, nullptr));  // no day before: no match
  EXPECT_FALSE(EntryFallsOn(substitute, monday, &holiday, nullptr));  // a holiday not on a 0x400000 day
  for (uint32_t gathered : {0x800000u, 0x400000u, 0x200000u}) {
    monday.dayFlags = gathered;
    EXPECT_FALSE(EntryFallsOn(substitute, monday, &sundayHoliday, nullptr)) << gathered;
  }
  monday.dayFlags = kDayFlagPassed;  // the fourth bit is only passed on
  EXPECT_TRUE(EntryFallsOn(substitute, monday, &sundayHoliday, nullptr));

  DayCell may4 = Cell(2005, 5, 4);
  DayCell may5 = Cell(2005, 5, 5, kDayFlagHoliday);
  EXPECT_TRUE(EntryFallsOn(between, may4, &holiday, &may5));
  EXPECT_FALSE(EntryFallsOn(between, may4, &holiday, nullptr));
  may5.dayFlags |= kDayFlagSubstituteSource;
  EXPECT_FALSE(EntryFallsOn(between, may4, &holiday, &may5));
  may5.dayFlags = kDayFlagHoliday | kDayFlagNoNeighbour;
  EXPECT_FALSE(EntryFallsOn(between, may4, &holiday, &may5));
  may5.dayFlags = kDayFlagHoliday;
  may4.dayFlags = kDayFlagNoNeighbour;
  EXPECT_FALSE(EntryFallsOn(between, may4, &holiday, &may5));

  // In a cell, the rules see only the bits of the entries before them.
  CalendarState state;
  state.schedule.entries = {Entry(0x50 | 0x100000, 2005, 1, 1, 7), Entry(0x00 | kDayFlagHoliday, 2006, 1, 2, 1),
                            Entry(0x50 | 0x200000, 2005, 1, 1, 7)};
  DayCell cell = Cell(2006, 1, 2);
  BuildDayCell(&cell, state, &sundayHoliday, nullptr);
  EXPECT_EQ(cell.dayFlags, 0x100000u | kDayFlagHoliday);
  EXPECT_EQ(cell.entries, (std::vector<int32_t>{0, 1}));
}

TEST(DayCells, EntriesSortByTimeAndMarkTheDay) {
  CalendarState state;
  state.schedule.entries = {
      Entry(0x10, 2005, 3, 15, 2, 10, 0),
      Entry(0x10 | kScheduleBeforeTimed, 2005, 3, 15, 2, 23, 0),
      Entry(0x10 | kScheduleMarks | kScheduleNoMark, 2005, 3, 15, 2, 10, 0),
      Entry(0x10, 2005, 3, 16, 3, 9, 0),  // another day
      Entry(0x10, 2005, 3, 15, 2, 32767, 0),  // keys beyond 32 bits keep their order
      Entry(0x10, 2005, 3, 15, 2, 30000, 0),
      Entry(0x10, 2005, 3, 15, 2, 0xFFFF, 0),  // hour -1: before midnight's entries
  };
  DayCell cell = Cell(2005, 3, 15);
  BuildDayCell(&cell, state, nullptr, nullptr);
  EXPECT_EQ(cell.entries, (std::vector<int32_t>{1, 6, 0, 2, 5, 4}));
  EXPECT_EQ(cell.marked, 0);
  state.schedule.entries[0].kind |= kScheduleMarks;
  BuildDayCell(&cell, state, nullptr, nullptr);
  EXPECT_EQ(cell.marked, 1);
  // A cell built again starts from nothing; a day without entries has none.
  DayCell other = Cell(2005, 3, 17);
  other.entries = {3};
  other.marked = 1;
  other.dayFlags = 0x800000;
  BuildDayCell(&other, state, nullptr, nullptr);
  EXPECT_TRUE(other.entries.empty());
  EXPECT_EQ(other.marked, 0);
  EXPECT_EQ(other.dayFlags, 0u);
}

// The calendar through its script command, in a program folder of its own.
class CalendarCommands : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ResetCalendar();
    std::memset(RegisterFile, 0, sizeof RegisterFile);
  }
  void TearDown() override {
    ResetCalendar();
    ProgramFolderTest::TearDown();
  }
  static void Evt(std::initializer_list<int32_t> operands) {
    Operands o;
    o.Ints(operands);
    o.Run(RunEvtCtrl);
  }
  static void WriteSchedule(const std::string& text) { WriteFile("Dat/AS_PlanS.CPD", text); }
  // Today's (or the first cell's) year, month, day, weekday, rokuyo and flags.
  static std::vector<int32_t> Read(uint32_t which = 0) {
    Evt({66, 100, static_cast<int32_t>(which | 0x1 | 0x2 | 0x4 | 0x8 | 0x100 | 0x200)});
    return {RegisterFile[100], RegisterFile[101], RegisterFile[102], RegisterFile[103], RegisterFile[104],
            RegisterFile[105]};
  }
  static std::string Packed(int reg) {
    char buf[64];
    ReadPackedString(reg, buf, sizeof buf);
    return buf;
  }
};

constexpr int32_t kFirst = static_cast<int32_t>(0x80000000u);

TEST_F(CalendarCommands, OpensAtItsDatesAndCloses) {
  Evt({66, 100, 0x1});
  EXPECT_EQ(RegisterFile[100], 0);  // closed: nothing
  Evt({0});
  EXPECT_EQ(Calendar.isOpen, 1);
  EXPECT_STREQ(Calendar.dataFolder, "Dat");
  EXPECT_EQ(Calendar.cells.size(), 1u);
  EXPECT_TRUE(Calendar.schedule.entries.empty());  // no schedule file
  LunarDate old;
  LunarDateFromDateUncached(DateToJulianDay(Day(2005, 3, 15)), &old);
  EXPECT_EQ(Read(), (std::vector<int32_t>{2005, 3, 15, 2, old.rokuyo, 0}));
  LunarDateFromDateUncached(DateToJulianDay(Day(2005, 3, 31)), &old);
  EXPECT_EQ(Read(kFirst), (std::vector<int32_t>{2005, 3, 31, 4, old.rokuyo, 0}));
  Evt({66, 100, 0x2000});
  EXPECT_EQ(RegisterFile[100], -16);
  Evt({66, 100});  // a mask left out is 0: nothing to write
  Evt({66});
  EXPECT_EQ(RegisterFile[100], -16);
  Evt({66, 100, 0x400 | 0x800});
  EXPECT_EQ(Packed(100), "\x89\xCE");  // Tuesday
  EXPECT_EQ(Packed(101), RokuyoName(Calendar.today.rokuyo));

  Evt({31});
  EXPECT_EQ(Calendar.isOpen, 0);
  EXPECT_TRUE(Calendar.cells.empty());
  RegisterFile[100] = 77;
  Evt({66, 100, 0x1});
  Evt({64, 100, 0x1, 1, 1, 1});
  Evt({65, 100, 0x1});
  EXPECT_EQ(RegisterFile[100], 77);
}

TEST_F(CalendarCommands, MasksTakeConsecutiveRegisters) {
  WriteSchedule("0x800010, 2005, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, A, B\r\n");
  Evt({0});
  ASSERT_EQ(Calendar.schedule.entries.size(), 1u);
  EXPECT_EQ(Calendar.schedule.entries[0].kind, 0x1800010u);

  // 0x1 | 0x4: the year from r, the day from r + 1 (64 normalises and writes back).
  RegisterFile[200] = 2006;
  RegisterFile[201] = 1;
  Evt({64, 200, 0x1 | 0x4, 0, 0, 0});
  EXPECT_EQ(Read(), (std::vector<int32_t>{2006, 3, 1, 3, Calendar.today.rokuyo, 0}));
  EXPECT_EQ(RegisterFile[200], 2006);
  EXPECT_EQ(RegisterFile[201], 1);
  // 0x1 | 0x8 | 0x10 with 65: the year from r and the hour from r + 1; then
  // year, weekday and hour out to r, r + 1, r + 2. The weekday is never an
  // input and is not recomputed: it stays Wednesday, and so does its name.
  RegisterFile[300] = 2005;
  RegisterFile[301] = 13;
  RegisterFile[302] = 99;
  Evt({65, 300, 0x1 | 0x8 | 0x10});
  EXPECT_EQ(RegisterFile[300], 2005);
  EXPECT_EQ(RegisterFile[301], 3);
  EXPECT_EQ(RegisterFile[302], 13);
  Evt({66, 310, 0x400});
  EXPECT_EQ(Packed(310), "\x90\x85");  // Wednesday, though 2005-03-01 is a Tuesday
  Evt({64});  // an edit normalises it (operands left out: no register, nothing added)
  Evt({66, 310, 0x8 | 0x400});
  EXPECT_EQ(RegisterFile[310], 2);
  EXPECT_EQ(Packed(311), "\x89\xCE");
  // Bit 31 picks the first cell; the day difference is always today's.
  RegisterFile[400] = 2005;
  RegisterFile[401] = 1;
  RegisterFile[402] = 1;
  Evt({65, 400, kFirst | 0x1 | 0x2 | 0x4 | 0x200 | 0x2000});
  EXPECT_EQ(RegisterFile[403], static_cast<int32_t>(kDayFlagHoliday));
  EXPECT_EQ(RegisterFile[404], 59);  // 2005-03-01 13:00 - 2005-01-01
  // The rokuyo name of index 4 packs into two registers.
  Calendar.today.rokuyo = 4;
  Evt({66, 500, 0x800 | 0x100});
  EXPECT_EQ(RegisterFile[500], 4);
  EXPECT_EQ(Packed(501), "\x91\xE5\x88\xC0");
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[501]), 0xC088E591u);
  EXPECT_EQ(RegisterFile[502], 0);  // its zero, in the second register
}

TEST_F(CalendarCommands, RegistersStopAt4999) {
  Evt({0});
  ScriptEngine.vm.VmStatus = 0x5A5A;  // the word after the register file
  // Out: 4998 and 4999 take year and month; the day has no register.
  Evt({66, 4998, 0x1 | 0x2 | 0x4});
  EXPECT_EQ(RegisterFile[4998], 2005);
  EXPECT_EQ(RegisterFile[4999], 3);
  EXPECT_EQ(ScriptEngine.vm.VmStatus, 0x5A5Au);
  // The rokuyo name needs two registers: at 4999 it is skipped and takes
  // none, so the day difference that follows goes to 4999.
  Evt({66, 4999, 0x800 | 0x2000});
  EXPECT_EQ(RegisterFile[4999], -16);
  Evt({66, 4999, 0x400});
  EXPECT_EQ(Packed(4999), "\x89\xCE");
  // In: the year from 4999, nothing more.
  RegisterFile[4999] = 2010;
  Evt({65, 4999, 0x1 | 0x2 | 0x4});
  EXPECT_EQ(Calendar.today.date.year, 2010);
  EXPECT_EQ(Calendar.today.date.month, 3);
  EXPECT_EQ(Calendar.today.date.day, 15);
  Evt({66, 5000, 0x1});
  Evt({66, -1, 0x1});
  EXPECT_EQ(ScriptEngine.vm.VmStatus, 0x5A5Au);
  ScriptEngine.vm.VmStatus = 0;
  // 64 with a first register below 0 still adds and rebuilds.
  Evt({64, -1, 0x1, 1, 2, 60});
  EXPECT_EQ(Read(), (std::vector<int32_t>{2010, 3, 17, 3, Calendar.today.rokuyo, 0}));
  EXPECT_EQ(Calendar.today.date.hour, 1);
  EXPECT_EQ(Read(kFirst)[2], 1);  // 2005-03-31 + 1 day
  EXPECT_EQ(Read(kFirst)[1], 4);
}

TEST_F(CalendarCommands, EditsAddInWideFieldsAndSetsStayInRange) {
  Evt({0});
  // 40000 days and 43200 minutes carry forward instead of wrapping back.
  Evt({64, -1, 0, 0, 40000, 0});
  EXPECT_EQ(Read(), (std::vector<int32_t>{2114, 9, 20, 4, Calendar.today.rokuyo, 0}));
  Evt({64, -1, 0, 0, 0, 43200});
  EXPECT_EQ(Read(), (std::vector<int32_t>{2114, 10, 20, 6, Calendar.today.rokuyo, 0}));
  Evt({64, -1, 0, 0, 2147483647, 2147483647});
  EXPECT_EQ(Read()[0], 9999);
  EXPECT_EQ(Calendar.today.date.millisecond, 999);
  Evt({64, -1, 0, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1});
  EXPECT_EQ(Read(), (std::vector<int32_t>{1, 1, 1, 1, Calendar.today.rokuyo, 0}));
  EXPECT_EQ(Read(kFirst)[0], 1);

  // A set that would leave a field outside its range is normalised (and
  // logged); a valid one is kept as it is.
  std::vector<std::string> lines;
  auto old = SetDebugLogSink([&](uint32_t, const std::string& line) { lines.push_back(line); });
  const int32_t sets[][3] = {{2005, 13, 1}, {2005, 0, 1}, {2005, 2, 29}, {2005, 4, 0}, {0, 1, 1}, {65535, 1, 1}};
  const int32_t want[][3] = {{2006, 1, 1}, {2004, 12, 1}, {2005, 3, 1}, {2005, 3, 31}, {1, 1, 1}, {1, 1, 1}};
  for (size_t i = 0; i < std::size(sets); ++i) {
    RegisterFile[600] = sets[i][0];
    RegisterFile[601] = sets[i][1];
    RegisterFile[602] = sets[i][2];
    Evt({65, 600, 0x1 | 0x2 | 0x4});
    EXPECT_EQ(RegisterFile[600], want[i][0]) << i;
    EXPECT_EQ(RegisterFile[601], want[i][1]) << i;
    EXPECT_EQ(RegisterFile[602], want[i][2]) << i;
    EXPECT_TRUE(IsDateInRange(Calendar.today.date)) << i;
  }
  EXPECT_EQ(lines.size(), std::size(sets));
  lines.clear();
  RegisterFile[600] = 2004;
  RegisterFile[601] = 2;
  RegisterFile[602] = 29;
  Evt({65, 600, 0x1 | 0x2 | 0x4});
  EXPECT_TRUE(lines.empty());
  SetDebugLogSink(old);
}

TEST_F(CalendarCommands, TheReplayAndUnknownSubCommandsDoNothing) {
  Evt({-1});
  Evt({249});
  Evt({1, 5});
  EXPECT_EQ(Calendar.isOpen, 0);
  ChrRecord replay{};
  ChrRecord* replayContext = &replay;
  int32_t skipFlags = kSkipFlagReplay;
  ChrRecord* running = VmState.contextChr;
  VmState.contextChr = &replay;
  SetReplayGuardSource(&skipFlags, &replayContext);
  Evt({0});
  EXPECT_EQ(Calendar.isOpen, 0);
  skipFlags = 0;
  Evt({0});
  EXPECT_EQ(Calendar.isOpen, 1);
  skipFlags = kSkipFlagReplay;
  Evt({31});
  EXPECT_EQ(Calendar.isOpen, 1);
  SetReplayGuardSource(&SkipFlags, &ReplayContext);
  VmState.contextChr = running;
}

// Holiday rules of one law: yearly days, the Mondays, the equinoxes, the
// weekly Sunday, then the substitute holiday and the day between holidays.
std::string HolidayRules(std::initializer_list<std::pair<int, int>> yearly,
                         std::initializer_list<std::pair<int, int>> mondays) {
  std::string text = "// rules\r\n";
  const auto line = [&](uint32_t kind, int m, int d, int w) {
    char buf[128];
    snprintf(buf, sizeof buf, "0x%X, 2000, %d, %d, %d, 0, 0, 0, 0, 0, 0, 0, \"h\", \"\"\r\n", kind, m, d, w);
    text += buf;
  };
  for (const auto& [m, d] : yearly) line(0x800010, m, d, 7);
  for (const auto& [m, d] : mondays) line(0x800012, m, d, 1);
  line(0x800051, 3, 20, 7);
  line(0x800052, 9, 23, 7);
  line(0x400030, 1, 2, 0);
  line(0x800050, 1, 1, 7);
  line(0x800053, 1, 1, 7);
  return text;
}

// The holidays of a year as the scripts see them: today set to January 1,
// then moved a day at a time by sub-command 64 and read with 66.
std::set<std::pair<int, int>> HolidaysOf(int year) {
  RegisterFile[700] = year;
  RegisterFile[701] = 1;
  RegisterFile[702] = 1;
  Operands set;
  set.Ints({65, 700, 0x1 | 0x2 | 0x4}).Run(RunEvtCtrl);
  std::set<std::pair<int, int>> holidays;
  for (int i = 0; i < 366; ++i) {
    Operands read;
    read.Ints({66, 710, 0x1 | 0x2 | 0x4 | 0x200}).Run(RunEvtCtrl);
    if (RegisterFile[710] != year) break;
    if (RegisterFile[713] & 0x800000) holidays.insert({RegisterFile[711], RegisterFile[712]});
    Operands step;
    step.Ints({64, -1, 0, 0, 1, 0}).Run(RunEvtCtrl);
  }
  return holidays;
}

using Holidays = std::set<std::pair<int, int>>;

TEST_F(CalendarCommands, WholeYearsOfHolidays) {
  // 2005, under the law before 2007: May 4 is a day between holidays, and
  // the spring equinox on a Sunday moves to Monday.
  WriteSchedule(HolidayRules({{1, 1}, {2, 11}, {4, 29}, {5, 3}, {5, 5}, {11, 3}, {11, 23}, {12, 23}},
                             {{1, 8}, {7, 15}, {9, 15}, {10, 8}}));
  Evt({0});
  EXPECT_EQ(HolidaysOf(2005), (Holidays{{1, 1}, {1, 10}, {2, 11}, {3, 20}, {3, 21}, {4, 29}, {5, 3}, {5, 4}, {5, 5},
                                        {7, 18}, {9, 19}, {9, 23}, {10, 10}, {11, 3}, {11, 23}, {12, 23}}));
  // 2012, under the law of 2007 (the Emperor's birthday on December 23).
  WriteSchedule(HolidayRules({{1, 1}, {2, 11}, {4, 29}, {5, 3}, {5, 4}, {5, 5}, {11, 3}, {11, 23}, {12, 23}},
                             {{1, 8}, {7, 15}, {9, 15}, {10, 8}}));
  Evt({0});
  EXPECT_EQ(HolidaysOf(2012), (Holidays{{1, 1}, {1, 2}, {1, 9}, {2, 11}, {3, 20}, {4, 29}, {4, 30}, {5, 3}, {5, 4},
                                        {5, 5}, {7, 16}, {9, 17}, {9, 22}, {10, 8}, {11, 3}, {11, 23}, {12, 23},
                                        {12, 24}}));
  // 2024, under the current law, by the demo's own schedule file.
  fs::create_directories("Dat");
  fs::copy_file(fs::path(SOURCE_ROOT) / "demo" / "Dat" / "AS_PlanS.CPD", "Dat/AS_PlanS.CPD",
                fs::copy_options::overwrite_existing);
  Evt({0});
  EXPECT_EQ(Calendar.schedule.entries.size(), 21u);
  EXPECT_EQ(HolidaysOf(2024), (Holidays{{1, 1}, {1, 8}, {2, 11}, {2, 12}, {2, 23}, {3, 20}, {4, 29}, {5, 3}, {5, 4},
                                        {5, 5}, {5, 6}, {7, 15}, {8, 11}, {8, 12}, {9, 16}, {9, 22}, {9, 23},
                                        {10, 14}, {11, 3}, {11, 4}, {11, 23}}));
}

TEST_F(CalendarCommands, TheDaysAroundACellCarryNoRulesOfTheirOwn) {
  // May 4 between two holidays is itself a holiday that could start a
  // substitute (0xC00000); so is a substitute day here, which starts the
  // next. Neither counts while the day is only the neighbour of a cell.
  WriteSchedule(
      "0xC00050, 2000, 1, 1, 7, 0, 0, 0, 0, 0, 0, 0, s, \"\"\r\n"  // first: it reads only the day before
      "0x800010, 2000, 5, 3, 7, 0, 0, 0, 0, 0, 0, 0, a, \"\"\r\n"
      "0x800010, 2000, 5, 5, 7, 0, 0, 0, 0, 0, 0, 0, b, \"\"\r\n"
      "0xC00053, 2000, 1, 1, 7, 0, 0, 0, 0, 0, 0, 0, c, \"\"\r\n"
      "0xC00010, 2006, 1, 1, 7, 0, 0, 0, 0, 0, 0, 0, d, \"\"\r\n");
  Evt({0});
  const auto flagsOn = [](int m, int d, uint32_t which) {
    RegisterFile[800] = 2005;
    RegisterFile[801] = m;
    RegisterFile[802] = d;
    Operands set;
    set.Ints({65, 800, static_cast<int32_t>(which | 0x1 | 0x2 | 0x4 | 0x200)}).Run(RunEvtCtrl);
    return static_cast<uint32_t>(RegisterFile[803]);
  };
  for (uint32_t which : {0u, 0x80000000u}) {
    EXPECT_EQ(flagsOn(5, 4, which), 0xC00000u) << which;  // between May 3 and May 5
    // May 5 with May 4 as its neighbour: the neighbour has no day between
    // holidays, so no substitute from it.
    EXPECT_EQ(flagsOn(5, 5, which), 0x800000u) << which;
    // January 2 follows January 1; January 3 would follow January 2, but
    // that day before a cell is built without a day before it.
    EXPECT_EQ(flagsOn(1, 1, which), 0xC00000u) << which;
    EXPECT_EQ(flagsOn(1, 2, which), 0xC00000u) << which;
    EXPECT_EQ(flagsOn(1, 3, which), 0u) << which;
  }
  // With no entry on a day: flags 0, no list, and the rokuyo all the same.
  flagsOn(6, 1, 0);
  EXPECT_TRUE(Calendar.today.entries.empty());
  EXPECT_EQ(Calendar.today.rokuyo, RokuyoOfDate(Calendar.today.date));
}

}  // namespace
