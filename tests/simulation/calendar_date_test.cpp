#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "dates.h"
#include "simulation/calendar_date.h"

namespace {

std::string Text(const CalendarDate& d) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d w%d", d.year, d.month, d.day, d.hour, d.minute, d.second,
           d.millisecond, d.weekday);
  return buf;
}

// The standard library's calendar is the oracle: day counts, weekdays and
// additions on random dates over the whole range.
TEST(CalendarDates, AgreeWithTheStandardCalendar) {
  using namespace std::chrono;
  const sys_days epoch = sys_days{year{1} / January / 1};
  std::mt19937 rng(21);
  std::uniform_int_distribution<int> anyDay(0, (sys_days{year{9999} / December / 31} - epoch).count());
  std::uniform_int_distribution<int64_t> anyShift(-400000, 400000);
  for (int i = 0; i < 20000; ++i) {
    const sys_days day = epoch + days{anyDay(rng)};
    const year_month_day ymd{day};
    CalendarDate d = MakeDate(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    ASSERT_EQ(DayNumber(d), (day - epoch).count() + 1) << Text(d);
    ASSERT_EQ(DaysInMonth(d), static_cast<int>(static_cast<unsigned>(
                                  year_month_day_last{ymd.year(), month_day_last{ymd.month()}}.day())));
    NormalizeDate(&d);
    ASSERT_EQ(d.weekday, weekday{day}.c_encoding()) << Text(d);
    // AddDays keeps the fields in step and moves the weekday with them.
    const int64_t n = anyShift(rng);
    const sys_days moved = day + days{n};
    const year_month_day want{moved};
    if (want.year() < year{1} || want.year() > year{9999}) continue;
    CalendarDate a = d;
    a.hour = 7;
    AddDays(&a, n);
    ASSERT_EQ(a.year, static_cast<int>(want.year())) << Text(d) << " + " << n;
    ASSERT_EQ(a.month, static_cast<unsigned>(want.month()));
    ASSERT_EQ(a.day, static_cast<unsigned>(want.day()));
    ASSERT_EQ(a.weekday, weekday{moved}.c_encoding()) << Text(d) << " + " << n;
    ASSERT_EQ(a.hour, 7);
  }
}

TEST(CalendarDates, MonthLengthsDayNumbersAndAddDays) {
  EXPECT_EQ(DaysInMonth(MakeDate(2000, 2, 1)), 29);
  EXPECT_EQ(DaysInMonth(MakeDate(2004, 2, 1)), 29);
  EXPECT_EQ(DaysInMonth(MakeDate(1900, 2, 1)), 28);
  EXPECT_EQ(DaysInMonth(MakeDate(2005, 2, 1)), 28);
  EXPECT_EQ(DayNumber(MakeDate(1, 1, 1)), 1);
  EXPECT_EQ(DayNumber(MakeDate(1, 1, 1)) % 7, 1);  // a Monday
  CalendarDate d = MakeDate(2005, 3, 15);
  NormalizeDate(&d);
  EXPECT_EQ(d.weekday, 2);  // a Tuesday

  CalendarDate leap = MakeDate(2004, 3, 1);
  NormalizeDate(&leap);
  AddDays(&leap, -1);
  EXPECT_EQ(Text(leap), "2004-02-29 00:00:00.000 w0");
  AddDays(&leap, 0);
  EXPECT_EQ(Text(leap), "2004-02-29 00:00:00.000 w0");
  // A wrong weekday stays wrong by the same amount.
  CalendarDate wrong = MakeDate(2005, 3, 15);
  wrong.weekday = 5;
  AddDays(&wrong, -8);
  EXPECT_EQ(wrong.weekday, 4);
  EXPECT_EQ(wrong.day, 7);
  EXPECT_EQ(AddDays(nullptr, 1), 0);
  EXPECT_EQ(NormalizeDate(nullptr), 0);
}

struct NormalizeCase {
  WideDate in;
  const char* want;
};

TEST(CalendarDates, NormalizeCarriesBorrowsAndClamps) {
  const NormalizeCase cases[] = {
      {{2005, 3, 32, 0, 0, 0, 0}, "2005-04-01 00:00:00.000 w5"},
      {{2005, 3, 1, 10, -1440, 0, 0}, "2005-02-28 10:00:00.000 w1"},
      {{2005, 13, 1, 0, 0, 0, 0}, "2006-01-01 00:00:00.000 w0"},
      {{9999, 12, 32, 0, 0, 0, 0}, "9999-12-31 23:59:59.999 w5"},
      {{0, 6, 15, 12, 0, 0, 0}, "0001-01-01 00:00:00.000 w1"},
      {{2005, 0, 31, 0, 0, 0, 0}, "2004-12-31 00:00:00.000 w5"},
      {{2005, -13, 1, 0, 0, 0, 0}, "2003-11-01 00:00:00.000 w6"},
      {{2005, 3, 0, 0, 0, 0, -1}, "2005-02-27 23:59:59.999 w0"},
      {{2005, 2, 29, 0, 0, 0, 0}, "2005-03-01 00:00:00.000 w2"},
      {{2004, 2, 29, 0, 0, 0, 0}, "2004-02-29 00:00:00.000 w0"},
      {{2005, 1, 1, 23, 59, 59, 1000}, "2005-01-02 00:00:00.000 w0"},
      {{1, 1, 1, 0, 0, -1, 0}, "0001-01-01 00:00:00.000 w1"},  // before year 1
      // The sums of days and minutes that 16-bit fields cannot hold: from
      // 2005-03-15, 40000 days on (not back into 1935), 43200 minutes on
      // (not half a month back), and far beyond the last year at once.
      {{2005, 3, 15 + 40000, 0, 0, 0, 0}, "2114-09-20 00:00:00.000 w4"},
      {{2005, 3, 15, 0, 43200, 0, 0}, "2005-04-14 00:00:00.000 w4"},
      {{2005, 3, 15, 0, -43200, 0, 0}, "2005-02-13 00:00:00.000 w0"},
      {{2005, 3, 15 + 2147483647LL, 0, 2147483647LL, 0, 0}, "9999-12-31 23:59:59.999 w5"},
      {{2005, 3, 15 - 2147483648LL, 0, -2147483648LL, 0, 0}, "0001-01-01 00:00:00.000 w1"},
  };
  for (const NormalizeCase& c : cases) EXPECT_EQ(Text(NormalizeWideDate(c.in)), c.want);

  // The stored fields read as signed 16-bit: a minute field of 0xFFFF is -1.
  CalendarDate d = MakeDate(2005, 3, 1, 0, 0xFFFF);
  NormalizeDate(&d);
  EXPECT_EQ(Text(d), "2005-02-28 23:59:00.000 w1");
  // Where nothing wraps the 16-bit fields, the wide reading changes nothing.
  EXPECT_EQ(Text(NormalizeWideDate(WidenDate(MakeDate(2005, 3, 15 + 30000)))),
            Text(NormalizeWideDate(WideDate{2005, 3, 15 + 30000, 0, 0, 0, 0})));
}

TEST(CalendarDates, NamesAreShiftJisAndReadInsideTheirTables) {
  EXPECT_STREQ(kWeekdayNames[0], "\x93\xFA");
  EXPECT_STREQ(kRokuyoNames[4], "\x91\xE5\x88\xC0");
  EXPECT_STREQ(WeekdayName(9), kWeekdayNames[2]);
  EXPECT_STREQ(WeekdayName(-1), kWeekdayNames[6]);
  EXPECT_STREQ(RokuyoName(-1), kRokuyoNames[5]);
  EXPECT_TRUE(IsDateInRange(MakeDate(2005, 2, 28, 23, 59, 59, 999)));
  EXPECT_FALSE(IsDateInRange(MakeDate(2005, 2, 29)));
  EXPECT_FALSE(IsDateInRange(MakeDate(2005, 13, 1)));
  EXPECT_FALSE(IsDateInRange(MakeDate(10000, 1, 1)));
  EXPECT_FALSE(IsDateInRange(MakeDate(2005, 1, 1, 24)));
}

}  // namespace
