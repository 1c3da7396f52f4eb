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

// The wall clock broken down by `split` (gmtime_r or localtime_r), or the
// override while a test sets one.
void ReadCalendar(struct tm* (*split)(const time_t*, struct tm*), PlatformSystemTime* out) {
  if (g_calendarOverridden) {
    *out = g_calendarOverride;
    return;
  }
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t;
  split(&ts.tv_sec, &t);
  out->year = static_cast<uint16_t>(t.tm_year + 1900);
  out->month = static_cast<uint16_t>(t.tm_mon + 1);
  out->dayOfWeek = static_cast<uint16_t>(t.tm_wday);
  out->day = static_cast<uint16_t>(t.tm_mday);
  out->hour = static_cast<uint16_t>(t.tm_hour);
  out->minute = static_cast<uint16_t>(t.tm_min);
  out->second = static_cast<uint16_t>(t.tm_sec);
  out->milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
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
