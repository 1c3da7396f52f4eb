#include "simulation/calendar_date.h"

namespace {

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days before month m (1-12) in a common year.
constexpr int kDaysBeforeMonth[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeapYear(int64_t y) { return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0); }

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Carries field v into the range 0..unit-1; returns what goes to the next field.
int64_t Carry(int64_t* v, int64_t unit) {
  const int64_t q = FloorDiv(*v, unit);
  *v -= q * unit;
  return q;
}

}  // namespace

// "日" "月" "火" "水" "木" "金" "土"
const char* const kWeekdayNames[7] = {"\x93\xFA", "\x8C\x8E", "\x89\xCE", "\x90\x85", "\x96\xD8", "\x8B\xE0", "\x93\x79"};
// "先勝" "友引" "先負" "仏滅" "大安" "赤口"
const char* const kRokuyoNames[6] = {"\x90\xE6\x8F\x9F", "\x97\x46\x88\xF8", "\x90\xE6\x95\x89",
                                     "\x95\xA7\x96\xC5", "\x91\xE5\x88\xC0", "\x90\xD4\x8C\xFB"};

const char* WeekdayName(int64_t weekday) {
  int64_t i = weekday % 7;
  return kWeekdayNames[i < 0 ? i + 7 : i];
}

const char* RokuyoName(int64_t rokuyo) {
  int64_t i = rokuyo % 6;
  return kRokuyoNames[i < 0 ? i + 6 : i];
}

int DaysInMonth(int64_t year, int month) {
  if (month < 1 || month > 12) return 31;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kMonthLengths[month - 1];
}

int DaysInMonth(const CalendarDate& date) { return DaysInMonth(date.year, date.month); }

int DayNumber(const CalendarDate& date) {
  const int y = date.year - 1;
  const int month = date.month < 1 ? 1 : date.month > 12 ? 12 : date.month;
  int n = 365 * y + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[month] + date.day;
  if (month > 2 && IsLeapYear(date.year)) ++n;
  return n;
}

int64_t CivilDayNumber(int64_t year, int month, int64_t day) {
  const int64_t y = year - 1;
  int64_t n = 365 * y + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400) + kDaysBeforeMonth[month] + day;
  if (month > 2 && IsLeapYear(year)) ++n;
  return n;
}

void CivilFromDayNumber(int64_t number, int64_t* year, int* month, int* day) {
  // Whole 400-year cycles of 146097 days first, then the years of the cycle.
  int64_t n = number - 1;  // days since 0001-01-01
  const int64_t cycles = FloorDiv(n, 146097);
  n -= cycles * 146097;
  int64_t y = 1 + cycles * 400;
  // n is now 0..146096: centuries of 36524 days (the last has 36525).
  int64_t c = n / 36524;
  if (c > 3) c = 3;
  n -= c * 36524;
  y += c * 100;
  int64_t q = n / 1461;  // four-year groups
  n -= q * 1461;
  y += q * 4;
  int64_t r = n / 365;
  if (r > 3) r = 3;
  n -= r * 365;
  y += r;
  int m = 1;
  for (;;) {
    const int len = DaysInMonth(y, m);
    if (n < len) break;
    n -= len;
    ++m;
  }
  *year = y;
  *month = m;
  *day = static_cast<int>(n) + 1;
}

WideDate WidenDate(const CalendarDate& d) {
  auto s = [](uint16_t v) { return static_cast<int64_t>(static_cast<int16_t>(v)); };
  return WideDate{s(d.year), s(d.month), s(d.day), s(d.hour), s(d.minute), s(d.second), s(d.millisecond)};
}

CalendarDate NormalizeWideDate(const WideDate& w) {
  int64_t year = w.year, month = w.month, day = w.day, hour = w.hour, minute = w.minute, second = w.second,
          ms = w.millisecond;
  // Month first, then the time fields carrying into the day, then the day
  // into its month: the order the stored dates have always been brought
  // back in (so 13/01 is January of the next year, not a day of month 13).
  month -= 1;
  year += Carry(&month, 12);
  month += 1;
  second += Carry(&ms, 1000);
  minute += Carry(&second, 60);
  hour += Carry(&minute, 60);
  day += Carry(&hour, 24);
  if (day < 1 || day > DaysInMonth(year, static_cast<int>(month))) {
    // Walking month by month and counting days agree exactly; counting takes
    // no time for any size of the day field.
    int m = 0, dd = 0;
    CivilFromDayNumber(CivilDayNumber(year, static_cast<int>(month), day), &year, &m, &dd);
    month = m;
    day = dd;
  }
  CalendarDate out;
  if (year < kMinCalendarYear) {
    out = CalendarDate{1, 1, 0, 1, 0, 0, 0, 0};
  } else if (year > kMaxCalendarYear) {
    out = CalendarDate{9999, 12, 0, 31, 23, 59, 59, 999};
  } else {
    out = CalendarDate{static_cast<uint16_t>(year), static_cast<uint16_t>(month), 0,    static_cast<uint16_t>(day),
                       static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), static_cast<uint16_t>(second),
                       static_cast<uint16_t>(ms)};
  }
  const int len = DaysInMonth(out);
  if (out.day > len) out.day = static_cast<uint16_t>(len);
  out.weekday = static_cast<uint16_t>(DayNumber(out) % 7);
  return out;
}

int NormalizeDate(CalendarDate* date) {
  if (!date) return 0;
  *date = NormalizeWideDate(WidenDate(*date));
  return 1;
}

bool IsDateInRange(const CalendarDate& d) {
  return d.year >= kMinCalendarYear && d.year <= kMaxCalendarYear && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d) && d.hour <= 23 && d.minute <= 59 && d.second <= 59 && d.millisecond <= 999;
}

int AddDays(CalendarDate* date, int64_t n) {
  if (!date) return 0;
  const int64_t step = n >= 0 ? n % 7 : 7 + n % 7;  // 7 - (-n mod 7), with no -n to overflow
  date->weekday = static_cast<uint16_t>((date->weekday + step) % 7);
  const int month = date->month < 1 ? 1 : date->month > 12 ? 12 : date->month;
  int64_t year = 0;
  int m = 0, d = 0;
  CivilFromDayNumber(CivilDayNumber(date->year, month, date->day) + n, &year, &m, &d);
  date->year = static_cast<uint16_t>(year);
  date->month = static_cast<uint16_t>(m);
  date->day = static_cast<uint16_t>(d);
  return 1;
}
