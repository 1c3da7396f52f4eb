// The calendar's sub-commands of EvtCtrl: opening it (the calendar half of
// sub-command 0), closing it (31), and editing, setting and reading its two
// dates (64, 65, 66).
#pragma once
#include <cstdint>

// The field mask of sub-commands 64 to 66.
enum : uint32_t {
  kDateFieldYear = 0x1,
  kDateFieldMonth = 0x2,
  kDateFieldDay = 0x4,
  kDateFieldWeekday = 0x8,  // output only
  kDateFieldHour = 0x10,
  kDateFieldMinute = 0x20,
  kDateFieldSecond = 0x40,
  kDateFieldMillisecond = 0x80,
  kDateFieldRokuyo = 0x100,       // the selected day cell's, output only
  kDateFieldDayFlags = 0x200,     // output only
  kDateFieldWeekdayName = 0x400,  // one register, output only
  kDateFieldRokuyoName = 0x800,   // two registers, output only
  kDateFieldDayDifference = 0x2000,  // today - the first cell, output only
  kDateFieldFirstCell = 0x80000000,  // the first day cell's date rather than today's
};

// Sub-command 0's calendar half: the data folder "Dat", then the calendar
// opened (afresh) with today 2005-03-15 and the range from 2005-03-31.
void OpenCalendarCommand();
// Sub-command 31.
void CloseCalendarCommand();

// Sub-commands 64 (edit), 65 (set) and 66 (read), with their operands. While
// the calendar is closed they do nothing. The selected fields take
// consecutive registers from firstRegister on in the mask's order; a value
// moves only while its register is below 5000.
void EditCalendarDates(int32_t firstRegister, uint32_t mask, int32_t rangeDays, int32_t todayDays,
                       int32_t todayMinutes);
void SetCalendarDate(int32_t firstRegister, uint32_t mask);
void ReadCalendarDate(int32_t firstRegister, uint32_t mask);
