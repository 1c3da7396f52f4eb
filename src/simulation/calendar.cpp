/*
 * Turns the loaded schedule into finished days: for each cell, the entries that fall on it, their
 * combined flags, a mark and a rokuyo. RebuildDayCells drives the work through BuildDayCell, which
 * tests every entry with EntryFallsOn and orders the hits by ScheduleTimeKey. Some rules read the
 * flags of the days on either side, so scratch copies of the days are built first and the kept
 * cells are then built against them. A cell does not follow a changed date or schedule until
 * RebuildDayCells runs again.
 */
#include "simulation/calendar.h"

#include <algorithm>
#include <new>

#include "base/reset.h"
#include "simulation/lunar.h"

CalendarState Calendar;

void ResetCalendar() { ResetRecord(Calendar); }

namespace {

// Counts sevenths of the month, not calendar rows: days 1-7 give 0, 8-14 give 1, and the 15th
// gives (15 - 1) / 7 = 2, the third such weekday.
int WeekOfMonth(const CalendarDate& d) { return (d.day - 1) / 7; }

// Unsigned distance, so the every-n-weeks and every-n-days rules also reach back before the
// entry's own date.
int64_t DayDistance(const CalendarDate& a, const CalendarDate& b) {
  const int64_t n = static_cast<int64_t>(DayNumber(a)) - DayNumber(b);
  return n < 0 ? -n : n;
}

constexpr uint32_t kGatheredFlags = kDayFlagHoliday | kDayFlagSubstituteSource | kDayFlagNoNeighbour;

}  // namespace

bool EntryFallsOn(const ScheduleEntry& entry, const DayCell& cell, const DayCell* previous, const DayCell* next) {
  const CalendarDate& e = entry.date;
  const CalendarDate& d = cell.date;
  const uint32_t code = entry.kind & kScheduleCodeMask;
  switch (code) {
    case kRecurDate: return e.year == d.year && e.month == d.month && e.day == d.day;
    case kRecurYearly: return e.month == d.month && e.day == d.day;
    case kRecurYearlyNthWeekday:
      return e.month == d.month && e.weekday == d.weekday && WeekOfMonth(e) == WeekOfMonth(d);
    case kRecurMonthly: return e.day == d.day;
    // Compares the days left in each month: an entry on the 30th of a 31-day month has 1 left, so
    // in a 28-day February it falls on the 27th.
    case kRecurMonthlyFromEnd: return DaysInMonth(e) - e.day == DaysInMonth(d) - d.day;
    case kRecurMonthlyNthWeekday: return e.weekday == d.weekday && WeekOfMonth(e) == WeekOfMonth(d);
    case kRecurWeekly: return e.weekday == d.weekday;
    case kRecurDaily: return true;
    // The cell's own flags are those gathered from earlier entries only, so this rule must stand
    // after the fixed holidays in the schedule to give way to them.
    case kRecurSubstitute:
      return previous && (previous->dayFlags & (kDayFlagHoliday | kDayFlagSubstituteSource)) ==
                             (kDayFlagHoliday | kDayFlagSubstituteSource) &&
             (cell.dayFlags & kGatheredFlags) == 0;
    case kRecurSpringEquinox:
      // The date window is tested first, so the solar term is worked out for at most seven days of
      // the year.
      return d.month == 3 && d.day >= 18 && d.day <= 24 && IsSolarTermDay(DateToJulianDay(d), 0);
    case kRecurAutumnEquinox:
      return d.month == 9 && d.day >= 20 && d.day <= 26 && IsSolarTermDay(DateToJulianDay(d), 180);
    case kRecurBetweenHolidays: {
      const auto holiday = [](const DayCell* c) {
        return c && (c->dayFlags & kDayFlagHoliday) && !(c->dayFlags & (kDayFlagSubstituteSource | kDayFlagNoNeighbour));
      };
      return holiday(previous) && holiday(next) && (cell.dayFlags & kGatheredFlags) == 0;
    }
    default: break;
  }
  // Code 0x31 gives 7 * (0x31 - 0x2F) = 14 days: an entry dated March 1 falls on March 15, a
  // distance of 14. The day codes below work alike, 0x41 giving a step of 2.
  if (code >= kRecurWeeksFirst && code <= kRecurWeeksLast)
    return e.weekday == d.weekday && DayDistance(e, d) % (7 * (code - 0x2F)) == 0;
  if (code >= kRecurDaysFirst && code <= kRecurDaysLast) return DayDistance(e, d) % (code - 0x3F) == 0;
  return false;
}

int64_t ScheduleTimeKey(const ScheduleEntry& entry) {
  const WideDate w = WidenDate(entry.date);
  int64_t key = ((w.hour * 60 + w.minute) * 60 + w.second) * 1000 + w.millisecond;
  // Taking off a whole day puts the entry ahead of the timed ones: 09:30 is 34200000, and becomes
  // -52200000, below midnight's 0.
  if (entry.kind & kScheduleBeforeTimed) key -= 86400000;
  return key;
}

// Leaves date and rokuyo alone, since BuildDayCell calls this first and then tests entries against
// the date. The swap releases the list's memory, which clear() would keep.
int FreeDayCell(DayCell* cell) {
  std::vector<int32_t>().swap(cell->entries);
  cell->marked = 0;
  cell->spare = 0;
  cell->dayFlags = 0;
  return 1;
}

// The cell's date must be set beforehand. Either neighbour may be null, which makes the rules that
// need it fail.
int BuildDayCell(DayCell* cell, const CalendarState& state, const DayCell* previous, const DayCell* next) {
  FreeDayCell(cell);
  const std::vector<ScheduleEntry>& entries = state.schedule.entries;
  std::vector<int32_t> hits;
  bool listed = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!EntryFallsOn(entries[i], *cell, previous, next)) continue;
    // Flags are merged inside the loop, not afterwards, because later entries' rules read them.
    cell->dayFlags |= entries[i].kind & kScheduleDayFlagMask;
    if (listed) {
      try {
        hits.push_back(static_cast<int32_t>(i));
      } catch (const std::bad_alloc&) {
        listed = false;  // the day keeps its flags without a list
        hits.clear();
      }
    }
  }
  if (hits.empty()) return 1;
  // The indexes are in file order, so a stable sort by key leaves equal keys
  // in ascending index.
  std::stable_sort(hits.begin(), hits.end(), [&](int32_t a, int32_t b) {
    return ScheduleTimeKey(entries[a]) < ScheduleTimeKey(entries[b]);
  });
  // kScheduleNoMark silences only its own entry; another entry on the same day can still mark it.
  for (int32_t i : hits)
    if ((entries[i].kind & kScheduleMarks) && !(entries[i].kind & kScheduleNoMark)) cell->marked = 1;
  cell->entries = std::move(hits);
  return 1;
}

int32_t RokuyoOfDate(const CalendarDate& date) {
  LunarDate old;
  LunarDateFromDate(DateToJulianDay(date), &old);
  return old.rokuyo;
}

int RebuildDayCells(CalendarState* state) {
  const size_t n = state->cells.size();
  std::vector<DayCell> work;
  try {
    // Allocated before any cell is cleared, so a failure returns 0 with the earlier cells and
    // today intact. The two extra places are the day before the range and the day after it.
    work.resize(n + 2);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (DayCell& c : state->cells) FreeDayCell(&c);
  const CalendarDate first = n > 0 ? state->cells[0].date : CalendarDate{};
  if (n > 0) {
    // The days around the range, each seeing only the day before it built.
    for (size_t i = 0; i < n + 2; ++i) {
      work[i].date = first;
      AddDays(&work[i].date, static_cast<int64_t>(i) - 1);
      // The next day is still unbuilt here and has no flags, so no scratch day can count as lying
      // between holidays.
      BuildDayCell(&work[i], *state, i > 0 ? &work[i - 1] : nullptr, i + 1 < n + 2 ? &work[i + 1] : nullptr);
    }
    for (size_t j = 0; j < n; ++j) {
      DayCell& cell = state->cells[j];
      cell.date = first;
      AddDays(&cell.date, static_cast<int64_t>(j));
      // work[i] holds day i - 1 of the range, so day j sits at work[j + 1] and its neighbours at
      // work[j] and work[j + 2]. For j = 0 these are the day before the range and its second day.
      BuildDayCell(&cell, *state, &work[j], &work[j + 2]);
      cell.rokuyo = RokuyoOfDate(cell.date);
    }
  }
  // Today, between the day before and the day after it.
  DayCell around[3];
  for (int i = 0; i < 3; ++i) {
    around[i].date = state->today.date;
    AddDays(&around[i].date, i - 1);
    // around[1] is today itself, built only so that the day after can see its flags; the kept cell
    // is built below with both neighbours ready.
    BuildDayCell(&around[i], *state, i > 0 ? &around[i - 1] : nullptr, i < 2 ? &around[i + 1] : nullptr);
  }
  BuildDayCell(&state->today, *state, &around[0], &around[2]);
  state->today.rokuyo = RokuyoOfDate(state->today.date);
  return 1;
}

// The caller fills dataFolder first, as the schedule is read from there.
int OpenCalendar(CalendarState* state, const CalendarDate& firstDay, const CalendarDate& today) {
  state->cells.assign(1, DayCell());
  ClearScheduleEntries(&state->schedule);
  LoadScheduleFile(&state->schedule, state->dataFolder, "AS_PlanS", kScheduleLoaded);
  state->today.date = today;
  // Normalising also computes the weekday, which the opening dates give as 0; RebuildDayCells
  // steps the weekdays of the surrounding days from it.
  NormalizeDate(&state->today.date);
  state->today.rokuyo = RokuyoOfDate(state->today.date);
  state->cells[0].date = firstDay;
  NormalizeDate(&state->cells[0].date);
  RebuildDayCells(state);
  state->isOpen = 1;
  return 1;
}

// Today's date and rokuyo and the data folder keep their values; clearing isOpen is what stops the
// date commands.
int CloseCalendar(CalendarState* state) {
  for (DayCell& c : state->cells) FreeDayCell(&c);
  std::vector<DayCell>().swap(state->cells);
  FreeDayCell(&state->today);
  FreeScheduleEntries(&state->schedule);
  state->isOpen = 0;
  return 1;
}
