#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<bool> g_manual{false};
std::atomic<uint32_t> g_manualNow{0};
// Set and read on the main thread only (tests).
bool g_calendarOverridden = false;
PlatformSystemTime g_calendarOverride{};
// The calendar started at a given time: its milliseconds since 1970 and the
// millisecond clock's reading then.
bool g_calendarStarted = false;
int64_t g_calendarStartMs = 0;
uint32_t g_calendarStartTicks = 0;

void FillReading(const struct tm& t, uint16_t milliseconds, PlatformSystemTime* out) {
  out->year = static_cast<uint16_t>(t.tm_year + 1900);
  out->month = static_cast<uint16_t>(t.tm_mon + 1);
  out->dayOfWeek = static_cast<uint16_t>(t.tm_wday);
  out->day = static_cast<uint16_t>(t.tm_mday);
  out->hour = static_cast<uint16_t>(t.tm_hour);
  out->minute = static_cast<uint16_t>(t.tm_min);
  out->second = static_cast<uint16_t>(t.tm_sec);
  out->milliseconds = milliseconds;
}

// The wall clock broken down by `split` (gmtime_r or localtime_r), or the
// override while a test sets one.
void ReadCalendar(struct tm* (*split)(const time_t*, struct tm*), PlatformSystemTime* out) {
  if (g_calendarOverridden) {
    *out = g_calendarOverride;
    return;
  }
  struct tm t;
  if (g_calendarStarted) {
    // The same reading for both: the time given is the local time, and UTC.
    const int64_t ms = g_calendarStartMs + static_cast<uint32_t>(PlatformTicksMs() - g_calendarStartTicks);
    const time_t seconds = static_cast<time_t>(ms / 1000);
    gmtime_r(&seconds, &t);
    FillReading(t, static_cast<uint16_t>(ms % 1000), out);
    return;
  }
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  split(&ts.tv_sec, &t);
  FillReading(t, static_cast<uint16_t>(ts.tv_nsec / 1000000), out);
}
}  // namespace

void PlatformGetSystemTimeUtc(PlatformSystemTime* out) { ReadCalendar(gmtime_r, out); }
void PlatformGetLocalTime(PlatformSystemTime* out) { ReadCalendar(localtime_r, out); }

uint32_t PlatformTicksMs() {
  if (g_manual.load(std::memory_order_relaxed)) return g_manualNow.load(std::memory_order_relaxed);
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void PlatformSleepMs(uint32_t ms) {
  if (g_manual.load(std::memory_order_relaxed)) {
    g_manualNow.fetch_add(ms, std::memory_order_relaxed);
    return;
  }
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PlatformSleepUntilTick(uint32_t tick) {
  if (g_manual.load(std::memory_order_relaxed)) {
    const int32_t ahead = static_cast<int32_t>(tick - g_manualNow.load(std::memory_order_relaxed));
    if (ahead > 0) g_manualNow.fetch_add(static_cast<uint32_t>(ahead), std::memory_order_relaxed);
    return;
  }
  // The tick as a point of the steady clock, from the reading the ticks come from.
  const auto now = std::chrono::steady_clock::now();
  const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const int32_t ahead = static_cast<int32_t>(tick - static_cast<uint32_t>(nowMs));
  if (ahead <= 0) return;
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::milliseconds(nowMs + ahead)));
}

void PlatformUseManualClock(bool manual) { g_manual.store(manual); }
bool PlatformIsManualClock() { return g_manual.load(); }
void PlatformAdvanceClock(uint32_t ms) { g_manualNow.fetch_add(ms); }
void PlatformSetClock(uint32_t ms) { g_manualNow.store(ms); }
void PlatformSetCalendarOverride(const PlatformSystemTime* reading) {
  g_calendarOverridden = reading != nullptr;
  if (reading) g_calendarOverride = *reading;
}

bool PlatformStartCalendarAt(const PlatformSystemTime* reading) {
  if (!reading) {
    g_calendarStarted = false;
    return true;
  }
  const PlatformSystemTime& r = *reading;
  struct tm t = {};
  t.tm_year = r.year - 1900;
  t.tm_mon = r.month - 1;
  t.tm_mday = r.day;
  t.tm_hour = r.hour;
  t.tm_min = r.minute;
  t.tm_sec = r.second;
  const time_t seconds = timegm(&t);
  // timegm moves days past a month's end into the next: such a date is none.
  if (r.year < 1970 || r.month < 1 || r.month > 12 || r.hour > 23 || r.minute > 59 || r.second > 59 ||
      r.milliseconds > 999 || t.tm_mday != r.day || t.tm_mon != r.month - 1)
    return false;
  g_calendarStartMs = static_cast<int64_t>(seconds) * 1000 + r.milliseconds;
  g_calendarStartTicks = PlatformTicksMs();
  g_calendarStarted = true;
  return true;
}
