// Millisecond clock and sleep. The real clock is monotonic; the manual clock
// is the test seam: it moves only when a test advances it or the engine sleeps.
#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start; wraps in 32 bits.
uint32_t PlatformTicksMs();
void PlatformSleepMs(uint32_t ms);
// Sleeps until the clock reads the tick (at once when it already does or
// has passed it, within half the clock's range): one wake-up, on the
// millisecond. On the manual clock the clock moves to the tick.
void PlatformSleepUntilTick(uint32_t tick);

// Calendar time in UTC, as the scrambler and save stamps read it.
struct PlatformSystemTime {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
void PlatformGetSystemTimeUtc(PlatformSystemTime* out);
// The same in the local time zone (the stamps of save files).
void PlatformGetLocalTime(PlatformSystemTime* out);

// Test seam.
void PlatformUseManualClock(bool manual);
bool PlatformIsManualClock();
void PlatformAdvanceClock(uint32_t ms);
void PlatformSetClock(uint32_t ms);
// While set (not null), both calendar readings give this time instead of the
// wall clock's, so that files stamped with the time come out the same on
// every run; null goes back to the wall clock.
void PlatformSetCalendarOverride(const PlatformSystemTime* reading);
// While set (not null, and no override), both calendar readings start at
// this time (its day of the week is taken from the date, its milliseconds
// as given) and move on with the millisecond clock: on the manual clock a
// run stamps the same times every time. Null goes back to the wall clock.
// False, and nothing changed, for a reading that is no real date and time.
bool PlatformStartCalendarAt(const PlatformSystemTime* reading);
