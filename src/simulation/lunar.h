// The old Japanese lunisolar calendar: Julian day values, low-precision
// series for the apparent longitudes of the sun and the moon, the searches
// for solar terms and new moons, the lunisolar date of a day with its leap
// months and rokuyo, and the solar-term day test. Japan Standard Time
// throughout; the difference between universal and terrestrial time is
// ignored. Everything is in double precision, every constant as the
// calendar has always used it, so that days near a boundary fall the same way.
#pragma once
#include <cstdint>

#include "simulation/calendar_date.h"

// The old date of a day.
struct LunarDate {
  int32_t year = 0;
  int32_t leap = 0;         // 1 in a leap month
  int32_t month = 0;        // 1-12
  int32_t day = 0;          // 1-30
  int32_t monthLength = 0;  // days from this month's first day to the next month's
  int32_t rokuyo = 0;       // 0-5
};

// An instant at which the sun's longitude passed a multiple of 30 or 90
// degrees, and that multiple.
struct SolarTerm {
  double instant = 0;
  double longitude = 0;
};

// Julian day values count local days: 2000-01-01 00:00 JST is 2451544.0.
double DateToJulianDay(const CalendarDate& date);
// Fills year to millisecond (the weekday is not written).
void JulianDayToDate(CalendarDate* date, double julianDay);

// Degrees into [0, 360), except that a negative multiple of 360 gives 360.
double NormalizeAngle(double x);
// Apparent ecliptic longitudes in [0, 360) at T Julian centuries from J2000.
double SolarLongitude(double t);
double LunarLongitude(double t);

// The latest instant at or before D at which the sun's longitude was a
// multiple of 90 (FindQuarterTerm) or 30 degrees (FindPrincipalTerm).
SolarTerm FindQuarterTerm(double d);
SolarTerm FindPrincipalTerm(double d);
// The instant of the new moon at or before D.
double FindNewMoon(double d);

// The old date of the day containing D. Months that neighbouring days share
// are kept from one call to the next and taken again only where the searches
// would give them unchanged (LunarDateFromDateUncached never keeps any).
void LunarDateFromDate(double d, LunarDate* out);
void LunarDateFromDateUncached(double d, LunarDate* out);
// Drops what LunarDateFromDate keeps.
void ClearLunarCache();

// (month + day - 2) mod 6, never negative.
int RokuyoIndex(int64_t month, int64_t day);
// 1 when the sun's longitude passes angle during the local day containing D.
int IsSolarTermDay(double d, double angle);
