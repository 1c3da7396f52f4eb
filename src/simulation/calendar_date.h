// The in-game calendar's date record and its date arithmetic: the Gregorian
// calendar extended backwards without change to year 1.
#pragma once
#include <cstdint>

// Sixteen bytes in the order of the stored records: the weekday comes before
// the day. While a date is normalised its fields read as signed 16-bit.
struct CalendarDate {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t weekday = 0;  // 0 Sunday to 6 Saturday
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t millisecond = 0;
};
static_assert(sizeof(CalendarDate) == 16, "CalendarDate is 16 bytes");

inline constexpr int kMinCalendarYear = 1;
inline constexpr int kMaxCalendarYear = 9999;

// Shift-JIS names (one and two double-byte characters), indexed by weekday
// 0-6 and by rokuyo index 0-5.
extern const char* const kWeekdayNames[7];
extern const char* const kRokuyoNames[6];
// The names for any index: taken modulo the table, never outside it.
const char* WeekdayName(int64_t weekday);
const char* RokuyoName(int64_t rokuyo);

// The length of the date's month in its year (February 29 days in the
// Gregorian leap years). Only year and month are read; a month outside 1-12
// (which no stored date keeps) reads as 31 days.
int DaysInMonth(const CalendarDate& date);
int DaysInMonth(int64_t year, int month);

// The date's day counted from 0001-01-01 = 1 (a Monday); the weekday is
// DayNumber mod 7 with 0 = Sunday. Time and weekday fields are not read.
int DayNumber(const CalendarDate& date);
// The same count for any year, month 1-12 and any day (days before or after
// the month run on into the months around it): 64-bit, floor arithmetic.
int64_t CivilDayNumber(int64_t year, int month, int64_t day);
void CivilFromDayNumber(int64_t number, int64_t* year, int* month, int* day);

// A date whose fields may hold any 64-bit value: what normalising reads, so
// that an addition of many days or minutes does not wrap in 16 bits first.
struct WideDate {
  int64_t year, month, day, hour, minute, second, millisecond;
};
// The date's fields read as signed 16-bit, as normalising reads them.
WideDate WidenDate(const CalendarDate& date);

// Brings every field into its range, carrying into the larger fields and
// borrowing from them; a year below 1 gives 0001-01-01 00:00:00.000, above
// 9999 gives 9999-12-31 23:59:59.999; the weekday is recomputed. 1, or 0
// (nothing done) without a date.
int NormalizeDate(CalendarDate* date);
// The same from wide fields (the weekday is recomputed, so none is read).
CalendarDate NormalizeWideDate(const WideDate& date);

// True when every field but the weekday is in its range (year 1-9999, month
// 1-12, day inside its month, hour, minute, second, millisecond).
bool IsDateInRange(const CalendarDate& date);

// Moves the date by n days, keeping year, month, day and weekday in step;
// the weekday given is taken as correct (a wrong one stays wrong by as
// much), the time is not touched, and the year is not limited (it keeps its
// low 16 bits). 1, or 0 without a date.
int AddDays(CalendarDate* date, int64_t n);
