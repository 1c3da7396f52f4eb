#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

#include "dates.h"
#include "simulation/calendar_date.h"
#include "simulation/lunar.h"

namespace {

double Jd(int y, int m, int d) { return DateToJulianDay(MakeDate(y, m, d)); }

LunarDate Old(int y, int m, int d) {
  LunarDate l;
  LunarDateFromDateUncached(Jd(y, m, d), &l);
  return l;
}

std::chrono::sys_days Days(int y, int m, int d) {
  return std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{static_cast<unsigned>(m)} /
                               std::chrono::day{static_cast<unsigned>(d)}};
}

TEST(JulianDay, CountsLocalDaysAndConvertsBack) {
  EXPECT_EQ(DateToJulianDay(MakeDate(2000, 1, 1)), 2451544.0);
  EXPECT_EQ(DateToJulianDay(MakeDate(2000, 1, 1, 12)), 2451544.5);
  CalendarDate noon;
  JulianDayToDate(&noon, 2451544.5);
  EXPECT_EQ(noon.year, 2000);
  EXPECT_EQ(noon.month, 1);
  EXPECT_EQ(noon.day, 1);
  EXPECT_EQ(noon.hour, 12);
  EXPECT_EQ(noon.minute, 0);
  EXPECT_EQ(noon.millisecond, 0);

  // Every day of 1800 to 2200: the value is the days since 2000-01-01 (by
  // the standard library's calendar) and converts back to the same date.
  const auto epoch = Days(2000, 1, 1);
  for (auto day = Days(1800, 1, 1); day <= Days(2200, 12, 31); day += std::chrono::days{1}) {
    const std::chrono::year_month_day ymd{day};
    const CalendarDate date = MakeDate(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                                   static_cast<unsigned>(ymd.day()));
    const double j = DateToJulianDay(date);
    ASSERT_EQ(j - 2451544.0, static_cast<double>((day - epoch).count())) << static_cast<int>(ymd.year());
    CalendarDate back;
    JulianDayToDate(&back, j);
    ASSERT_EQ(back.year, date.year);
    ASSERT_EQ(back.month, date.month);
    ASSERT_EQ(back.day, date.day) << date.year << "-" << date.month;
    ASSERT_EQ(back.hour, 0);
  }
}

TEST(Lunisolar, AnglesAndSearches) {
  EXPECT_DOUBLE_EQ(NormalizeAngle(725), 5);
  EXPECT_EQ(NormalizeAngle(360), 0);
  EXPECT_DOUBLE_EQ(NormalizeAngle(-30), 330);
  EXPECT_EQ(NormalizeAngle(-360), 360);
  EXPECT_EQ(RokuyoIndex(1, 1), 0);
  EXPECT_EQ(RokuyoIndex(12, 30), 4);
  EXPECT_EQ(RokuyoIndex(1, -5), 0);  // never negative
  EXPECT_EQ(RokuyoIndex(0, 0), 4);

  // From 2009-03-20 00:00: the winter solstice on the evening of 2008-12-21,
  // and the new moon on the morning of 2009-02-25.
  const SolarTerm solstice = FindQuarterTerm(Jd(2009, 3, 20));
  EXPECT_EQ(solstice.longitude, 270);
  CalendarDate at;
  JulianDayToDate(&at, solstice.instant);
  EXPECT_EQ(at.year, 2008);
  EXPECT_EQ(at.month, 12);
  EXPECT_EQ(at.day, 21);
  EXPECT_GE(at.hour, 18);
  JulianDayToDate(&at, FindNewMoon(Jd(2009, 3, 20)));
  EXPECT_EQ(at.month, 2);
  EXPECT_EQ(at.day, 25);
  EXPECT_LT(at.hour, 12);
  // A principal term is a multiple of 30 degrees.
  EXPECT_EQ(FindPrincipalTerm(Jd(2009, 3, 20)).longitude, 330);
}

struct OldCase {
  int y, m, d;       // the day
  int month, leap, day;
};

TEST(Lunisolar, DatesOfTheCalendarsExamples) {
  const OldCase cases[] = {
      {2009, 1, 26, 1, 0, 1}, {2009, 6, 23, 5, 1, 1}, {2014, 10, 24, 9, 1, 1},
      {2023, 3, 22, 2, 1, 1}, {2009, 3, 8, 2, 0, 12},
  };
  for (const OldCase& c : cases) {
    const LunarDate l = Old(c.y, c.m, c.d);
    EXPECT_EQ(l.month, c.month) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(l.leap, c.leap) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(l.day, c.day) << c.y << "-" << c.m << "-" << c.d;
  }
  EXPECT_EQ(Old(2009, 1, 26).rokuyo, 0);
  EXPECT_EQ(Old(2009, 1, 26).year, 2009);
  EXPECT_EQ(Old(2009, 1, 25).year, 2008);  // month 12 of the old year
  EXPECT_EQ(Old(2009, 1, 25).month, 12);
}

// Japan's published old-calendar month starts (JST): the first day of
// month 1 for 2004 to 2026, and the first day of every leap month.
TEST(Lunisolar, PublishedMonthStarts) {
  const int newYear[][3] = {
      {2004, 1, 22}, {2005, 2, 9},  {2006, 1, 29}, {2007, 2, 18}, {2008, 2, 7},  {2009, 1, 26},
      {2010, 2, 14}, {2011, 2, 3},  {2012, 1, 23}, {2013, 2, 10}, {2014, 1, 31}, {2015, 2, 19},
      {2016, 2, 8},  {2017, 1, 28}, {2018, 2, 16}, {2019, 2, 5},  {2020, 1, 25}, {2021, 2, 12},
      {2022, 2, 1},  {2023, 1, 22}, {2024, 2, 10}, {2025, 1, 29}, {2026, 2, 17},
  };
  for (const auto& n : newYear) {
    const LunarDate first = Old(n[0], n[1], n[2]);
    EXPECT_EQ(first.month, 1) << n[0];
    EXPECT_EQ(first.day, 1) << n[0];
    EXPECT_EQ(first.leap, 0) << n[0];
    EXPECT_EQ(first.year, n[0]) << n[0];
    // The day before ends month 12 of the year before.
    const CalendarDate before = [&] {
      CalendarDate c = MakeDate(n[0], n[1], n[2]);
      AddDays(&c, -1);
      return c;
    }();
    const LunarDate last = Old(before.year, before.month, before.day);
    EXPECT_EQ(last.month, 12) << n[0];
    EXPECT_EQ(last.year, n[0] - 1) << n[0];
    EXPECT_EQ(last.day, last.monthLength) << n[0];
  }
  const OldCase leapStarts[] = {
      {2004, 3, 21, 2, 1, 1},  {2006, 8, 24, 7, 1, 1}, {2009, 6, 23, 5, 1, 1},
      {2012, 4, 21, 3, 1, 1},  {2014, 10, 24, 9, 1, 1}, {2017, 6, 24, 5, 1, 1},
      {2020, 5, 23, 4, 1, 1},  {2023, 3, 22, 2, 1, 1}, {2025, 7, 25, 6, 1, 1},
  };
  for (const OldCase& c : leapStarts) {
    const LunarDate l = Old(c.y, c.m, c.d);
    EXPECT_EQ(l.month, c.month) << c.y;
    EXPECT_EQ(l.leap, 1) << c.y;
    EXPECT_EQ(l.day, 1) << c.y;
    // The day before is the last day of the month of the same number.
    const LunarDate before = Old(c.y, c.m, c.d - 1);
    EXPECT_EQ(before.month, c.month) << c.y;
    EXPECT_EQ(before.leap, 0) << c.y;
    EXPECT_EQ(before.day, before.monthLength) << c.y;
  }
}

// The series ignore the difference between universal and terrestrial time,
// and the new moon of 2017-02-26 23:58 JST is found two minutes late: the
// calendar has always shown 2017-02-26 as day 30 of month 1, where the
// published table starts month 2, so every rokuyo up to 2017-03-27 (the
// day before month 3 begins) is one further on.
TEST(Lunisolar, TheNewMoonFoundLateIn2017) {
  const LunarDate late = Old(2017, 2, 26);
  EXPECT_EQ(late.month, 1);
  EXPECT_EQ(late.day, 30);
  EXPECT_EQ(late.monthLength, 30);
  const LunarDate next = Old(2017, 2, 27);
  EXPECT_EQ(next.month, 2);
  EXPECT_EQ(next.day, 1);
  EXPECT_EQ(next.monthLength, 29);
  // Month 2 of the published table runs from 02-26 to 03-27 (30 days): here
  // each of those days is one day earlier in its month.
  for (int i = 0; i < 30; ++i) {
    CalendarDate c = MakeDate(2017, 2, 26);
    AddDays(&c, i);
    const int publishedRokuyo = RokuyoIndex(2, i + 1);
    EXPECT_NE(Old(c.year, c.month, c.day).rokuyo, publishedRokuyo) << i;
  }
  EXPECT_EQ(Old(2017, 3, 28).month, 3);
  EXPECT_EQ(Old(2017, 3, 28).day, 1);
}

TEST(Lunisolar, MonthsRunOnDayByDayFrom2000To2032) {
  LunarDate prev;
  LunarDateFromDateUncached(Jd(1999, 12, 31), &prev);
  int leapMonthsInYear = 0;
  for (auto day = Days(2000, 1, 1); day <= Days(2032, 12, 31); day += std::chrono::days{1}) {
    const std::chrono::year_month_day ymd{day};
    const double j = Jd(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    LunarDate l;
    LunarDateFromDateUncached(j, &l);
    ASSERT_TRUE(l.monthLength == 29 || l.monthLength == 30) << j;
    ASSERT_GE(l.day, 1);
    ASSERT_LE(l.day, l.monthLength);
    ASSERT_EQ(l.rokuyo, RokuyoIndex(l.month, l.day));
    if (l.day == 1) {
      ASSERT_EQ(prev.day, prev.monthLength) << j;
      if (l.leap) {
        ASSERT_EQ(l.month, prev.month) << j;
        ++leapMonthsInYear;
        ASSERT_LE(leapMonthsInYear, 1) << j;
      } else {
        ASSERT_EQ(l.month, prev.month % 12 + 1) << j;
      }
      if (l.month == 1 && !l.leap) {
        ASSERT_EQ(l.year, prev.year + 1) << j;
        leapMonthsInYear = 0;
      }
    } else {
      ASSERT_EQ(l.day, prev.day + 1) << j;
      ASSERT_EQ(l.month, prev.month);
      ASSERT_EQ(l.leap, prev.leap);
      ASSERT_EQ(l.year, prev.year);
    }
    prev = l;
  }
}

// The official spring and autumn equinox days (Japan) of 2000 to 2030.
TEST(Lunisolar, EquinoxDays2000To2030) {
  const int spring[31] = {20, 20, 21, 21, 20, 20, 21, 21, 20, 20, 21, 21, 20, 20, 21, 21,
                          20, 20, 21, 21, 20, 20, 21, 21, 20, 20, 20, 21, 20, 20, 20};
  const int autumn[31] = {23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 22, 23, 23, 23,
                          22, 23, 23, 23, 22, 23, 23, 23, 22, 23, 23, 23, 22, 23, 23};
  for (int y = 2000; y <= 2030; ++y) {
    for (int d = 18; d <= 24; ++d)
      EXPECT_EQ(IsSolarTermDay(Jd(y, 3, d), 0), d == spring[y - 2000] ? 1 : 0) << y << "-03-" << d;
    for (int d = 20; d <= 26; ++d)
      EXPECT_EQ(IsSolarTermDay(Jd(y, 9, d), 180), d == autumn[y - 2000] ? 1 : 0) << y << "-09-" << d;
  }
  // Within the day: any time of it gives the same answer.
  EXPECT_EQ(IsSolarTermDay(DateToJulianDay(MakeDate(2009, 3, 20, 23, 59)), 0), 1);
  EXPECT_EQ(IsSolarTermDay(Jd(2009, 9, 23), 180 + 360), 1);  // the angle is normalised
}

// The kept months give what the searches give, day for day.
TEST(Lunisolar, KeptMonthsChangeNoDate) {
  ClearLunarCache();
  auto same = [](double j) {
    LunarDate a, b;
    LunarDateFromDate(j, &a);
    LunarDateFromDateUncached(j, &b);
    return a.year == b.year && a.leap == b.leap && a.month == b.month && a.day == b.day &&
           a.monthLength == b.monthLength && a.rokuyo == b.rokuyo;
  };
  for (double j = Jd(2000, 1, 1); j <= Jd(2032, 12, 31); j += 1) ASSERT_TRUE(same(j)) << j;
  // Days far apart, in any order, and at any time of the day.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> any(Jd(1000, 1, 1), Jd(3000, 12, 31));
  for (int i = 0; i < 1000; ++i) {
    const double j = std::floor(any(rng));
    ASSERT_TRUE(same(j)) << j;
    ASSERT_TRUE(same(j + 0.9)) << j;
    ASSERT_TRUE(same(j + 1)) << j;
  }
}

}  // namespace
