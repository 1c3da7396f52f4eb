#include "simulation/calendar_commands.h"

#include <cstring>

#include "base/debug_log.h"
#include "base/sjis.h"
#include "script/operands.h"
#include "script/registers.h"
#include "simulation/calendar.h"

namespace {

constexpr CalendarDate kOpeningToday{2005, 3, 0, 15, 0, 0, 0, 0};
constexpr CalendarDate kOpeningFirstDay{2005, 3, 0, 31, 0, 0, 0, 0};

DayCell* SelectedCell(uint32_t mask) {
  if (!(mask & kDateFieldFirstCell)) return &Calendar.today;
  return Calendar.cells.empty() ? nullptr : &Calendar.cells[0];
}

// The date fields in the mask's order, with their bits.
struct DateField {
  uint32_t bit;
  uint16_t CalendarDate::*field;
};
constexpr DateField kDateFields[] = {
    {kDateFieldYear, &CalendarDate::year},     {kDateFieldMonth, &CalendarDate::month},
    {kDateFieldDay, &CalendarDate::day},       {kDateFieldWeekday, &CalendarDate::weekday},
    {kDateFieldHour, &CalendarDate::hour},     {kDateFieldMinute, &CalendarDate::minute},
    {kDateFieldSecond, &CalendarDate::second}, {kDateFieldMillisecond, &CalendarDate::millisecond},
};

// Stores the input fields of the mask from consecutive registers (the
// weekday is never an input and takes none).
void StoreInputFields(int64_t reg, uint32_t mask, CalendarDate* date) {
  for (const DateField& f : kDateFields) {
    if (!(mask & f.bit) || f.bit == kDateFieldWeekday) continue;
    if (reg >= kRegisterCount) return;  // beyond the file: no value, and no register taken
    date->*f.field = static_cast<uint16_t>(static_cast<uint32_t>(RegisterFile[reg]));
    ++reg;
  }
}

void WriteOutputFields(int64_t reg, uint32_t mask, const DayCell& cell) {
  const auto put = [&](uint32_t bit, int32_t value) {
    if (!(mask & bit) || reg >= kRegisterCount) return;
    RegisterFile[reg++] = value;
  };
  for (const DateField& f : kDateFields) put(f.bit, cell.date.*f.field);
  put(kDateFieldRokuyo, cell.rokuyo);
  put(kDateFieldDayFlags, static_cast<int32_t>(cell.dayFlags));
  if ((mask & kDateFieldWeekdayName) && reg < kRegisterCount) {
    WritePackedString(reg, WeekdayName(cell.date.weekday));
    ++reg;
  }
  if ((mask & kDateFieldRokuyoName) && reg + 1 < kRegisterCount) {
    WritePackedString(reg, RokuyoName(cell.rokuyo));
    reg += 2;
  }
  if (mask & kDateFieldDayDifference) {
    const int32_t first = Calendar.cells.empty() ? 0 : DayNumber(Calendar.cells[0].date);
    put(kDateFieldDayDifference, DayNumber(Calendar.today.date) - first);
  }
}

}  // namespace

void OpenCalendarCommand() {
  CopySjisBounded(Calendar.dataFolder, sizeof Calendar.dataFolder, "Dat");
  OpenCalendar(&Calendar, kOpeningFirstDay, kOpeningToday);
}

void CloseCalendarCommand() { CloseCalendar(&Calendar); }

void EditCalendarDates(int32_t firstRegister, uint32_t mask, int32_t rangeDays, int32_t todayDays,
                       int32_t todayMinutes) {
  if (!Calendar.isOpen) return;
  DayCell* selected = SelectedCell(mask);
  if (firstRegister >= 0 && selected) StoreInputFields(firstRegister, mask, &selected->date);
  // The additions are made in 64 bits, so that many days or minutes carry
  // into the larger fields instead of wrapping in the 16-bit ones.
  if (!Calendar.cells.empty()) {
    WideDate first = WidenDate(Calendar.cells[0].date);
    first.day += rangeDays;
    Calendar.cells[0].date = NormalizeWideDate(first);
  }
  WideDate today = WidenDate(Calendar.today.date);
  today.day += todayDays;
  today.minute += todayMinutes;
  Calendar.today.date = NormalizeWideDate(today);
  RebuildDayCells(&Calendar);
  if (firstRegister >= 0 && selected) WriteOutputFields(firstRegister, mask, *selected);
}

void SetCalendarDate(int32_t firstRegister, uint32_t mask) {
  if (!Calendar.isOpen || firstRegister < 0) return;
  DayCell* selected = SelectedCell(mask);
  if (!selected) return;
  StoreInputFields(firstRegister, mask, &selected->date);
  // A date kept as it is must lie inside its ranges: the day cells read the
  // month table by it. Any other is brought into them as an edit would.
  const CalendarDate& d = selected->date;
  if (!IsDateInRange(d)) {
    DebugLog(0, kLogScript, "EvtCtrl 65: date %d-%d-%d %d:%d:%d.%d is outside its ranges; normalised\n",
             static_cast<int16_t>(d.year), static_cast<int16_t>(d.month), static_cast<int16_t>(d.day),
             static_cast<int16_t>(d.hour), static_cast<int16_t>(d.minute), static_cast<int16_t>(d.second),
             static_cast<int16_t>(d.millisecond));
    NormalizeDate(&selected->date);
  }
  RebuildDayCells(&Calendar);
  WriteOutputFields(firstRegister, mask, *selected);
}

void ReadCalendarDate(int32_t firstRegister, uint32_t mask) {
  if (!Calendar.isOpen || firstRegister < 0) return;
  const DayCell* selected = SelectedCell(mask);
  if (selected) WriteOutputFields(firstRegister, mask, *selected);
}
