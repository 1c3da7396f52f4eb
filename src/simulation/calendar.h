// The calendar the scripts keep: today and the first day of a range of day
// cells, each worked out from the schedule file's rules (which entries fall
// on the day, its holiday flags, its rokuyo, its entries sorted by time).
// EvtCtrl owns it: sub-command 0 opens it, 31 closes it, 64 to 66 edit, set
// and read its two dates (simulation/evt_ctrl.h). Nothing of it is saved.
#pragma once
#include <cstdint>
#include <vector>

#include "simulation/calendar_date.h"
#include "simulation/schedule.h"

// Day-flag bits the rules read (the schedule file gives them their meaning).
enum : uint32_t {
  kDayFlagHoliday = 0x800000,
  kDayFlagSubstituteSource = 0x400000,  // with kDayFlagHoliday: the next day may be a substitute holiday
  kDayFlagNoNeighbour = 0x200000,       // with 0x400000: not a neighbour for a day between holidays
  kDayFlagPassed = 0x100000,            // only passed on
};

// Recurrence codes (bits 0-7 of a schedule entry's kind word).
enum : uint32_t {
  kRecurDate = 0x00,            // that very date
  kRecurYearly = 0x10,          // month and day
  kRecurYearlyNthWeekday = 0x12,
  kRecurMonthly = 0x20,         // day
  kRecurMonthlyFromEnd = 0x21,  // days before the month's end
  kRecurMonthlyNthWeekday = 0x22,
  kRecurWeekly = 0x30,
  kRecurWeeksFirst = 0x31,  // every 2 weeks ... 0x3F every 16 weeks
  kRecurWeeksLast = 0x3F,
  kRecurDaily = 0x40,
  kRecurDaysFirst = 0x41,  // every 2 days ... 0x4F every 16 days
  kRecurDaysLast = 0x4F,
  kRecurSubstitute = 0x50,      // the day after a holiday on a 0x400000 day
  kRecurSpringEquinox = 0x51,
  kRecurAutumnEquinox = 0x52,
  kRecurBetweenHolidays = 0x53,
};

struct DayCell {
  CalendarDate date;            // time fields carried along unchanged
  int32_t rokuyo = 0;           // 0-5
  uint32_t dayFlags = 0;        // OR of the day-flag bits of the entries that fall on it
  std::vector<int32_t> entries;  // indexes of those entries, sorted by time
  int32_t marked = 0;           // a listed entry marks the day
  int32_t spare = 0;
};

inline constexpr int kCalendarFolderSize = 260;

struct CalendarState {
  int32_t isOpen = 0;  // 1 while open
  ScheduleList schedule;
  DayCell today;
  std::vector<DayCell> cells;  // consecutive days from the first; one while open
  char dataFolder[kCalendarFolderSize] = {};
};
extern CalendarState Calendar;

// Back to a closed calendar of a fresh process.
void ResetCalendar();

// True when the entry's rule makes it fall on the cell's day. The flags the
// cell has gathered so far and the neighbours' (none: null) are what rules
// 0x50 and 0x53 read.
bool EntryFallsOn(const ScheduleEntry& entry, const DayCell& cell, const DayCell* previous, const DayCell* next);

// The time key entries of one day sort by: milliseconds of the day (fields
// read as signed 16-bit, in 64 bits), lowered by one day for kScheduleBeforeTimed.
int64_t ScheduleTimeKey(const ScheduleEntry& entry);

int FreeDayCell(DayCell* cell);
// Fills the cell's flags, entry list and mark for its date: the entries in
// file order, each rule seeing the flags the day gathered before it.
int BuildDayCell(DayCell* cell, const CalendarState& state, const DayCell* previous, const DayCell* next);
// Rebuilds every cell and today for their present dates: the days around
// them first (their neighbours carry no day between holidays, and the day
// before the first cell and before today no substitute holiday), then the
// cells themselves with their rokuyo.
int RebuildDayCells(CalendarState* state);
// Opens (or opens afresh) with one cell: reads the schedule file from the
// data folder, normalises both dates and builds the cells.
int OpenCalendar(CalendarState* state, const CalendarDate& firstDay, const CalendarDate& today);
int CloseCalendar(CalendarState* state);

// The rokuyo of a date's day.
int32_t RokuyoOfDate(const CalendarDate& date);
