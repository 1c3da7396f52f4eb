// The calendar:
// - the old lunisolar dates of the 366 days of 2024 (LunarDateFromDate, its
//   kept months cleared before each year) against ICU's Chinese calendar
//   giving month, leap flag and day for the same days, the two turn about
//   (paired.h) by the thread's CPU clock (goal: at most 1.0x ICU's time).
//   Before timing, every day is checked to give what the searches give
//   without kept months; the counters add the days on which the two
//   calendars agree (Japan's and China's differ on some) and once, for
//   scale, the year by the searches alone;
// - a whole year stepped through in one logic step: 366 EvtCtrl 64 calls
//   moving today by a day under the demo's schedule file, each read back
//   with 66 (goal: within one 16 ms frame).
#include <stdlib.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "paired_report.h"
#include "script/registers.h"
#include "simulation/calendar.h"
#include "simulation/evt_ctrl.h"
#include "simulation/lunar.h"
#include "support/operands.h"

namespace {

double Micros(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

struct OldDay {
  int32_t month, leap, day;
};

double FirstDayOf2024() {
  CalendarDate d;
  d.year = 2024;
  d.month = 1;
  d.day = 1;
  return DateToJulianDay(d);
}

void OursYear(double first, std::vector<OldDay>* out) {
  ClearLunarCache();
  for (int i = 0; i < 366; ++i) {
    LunarDate l;
    LunarDateFromDate(first + i, &l);
    (*out)[i] = {l.month, l.leap, l.day};
  }
}

void IcuYear(icu::Calendar* cal, double firstMs, std::vector<OldDay>* out) {
  UErrorCode status = U_ZERO_ERROR;
  for (int i = 0; i < 366; ++i) {
    cal->setTime(firstMs + i * 86400000.0, status);
    (*out)[i] = {cal->get(UCAL_MONTH, status) + 1, cal->get(UCAL_IS_LEAP_MONTH, status), cal->get(UCAL_DATE, status)};
  }
}

void BM_LunarYearAgainstIcu(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(
      icu::TimeZone::createTimeZone("Asia/Tokyo"), icu::Locale("ja_JP@calendar=chinese"), status));
  if (U_FAILURE(status) || !cal) {
    state.SkipWithError("ICU has no Chinese calendar");
    return;
  }
  const double first = FirstDayOf2024();
  // Noon JST of each day, in milliseconds since 1970-01-01 00:00 UTC.
  const double firstMs = (first - 2440587.0) * 86400000.0 + 3 * 3600000.0;
  std::vector<OldDay> ours(366), icu(366);
  // Every day as the searches give it without kept months (timed once, for
  // scale), then with them.
  std::vector<LunarDate> searched(366);
  const auto s0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 366; ++i) LunarDateFromDateUncached(first + i, &searched[i]);
  const double searchedUs = Micros(s0, std::chrono::steady_clock::now());
  ClearLunarCache();
  for (int i = 0; i < 366; ++i) {
    LunarDate kept;
    LunarDateFromDate(first + i, &kept);
    const LunarDate& s = searched[i];
    if (kept.month != s.month || kept.leap != s.leap || kept.day != s.day || kept.monthLength != s.monthLength ||
        kept.rokuyo != s.rokuyo || kept.year != s.year) {
      state.SkipWithError("kept months changed a date");
      return;
    }
  }
  paired::Options options;
  options.pairs = 31;
  options.clock = paired::ThreadCpuSeconds;
  paired::Run(
      state, {"Lunisolar dates of 2024 / ICU's Chinese calendar", "ours", "icu", 1.0, 1e6, "us"},
      [&] {
        OursYear(first, &ours);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        IcuYear(cal.get(), firstMs, &icu);
        benchmark::DoNotOptimize(icu.data());
      },
      options);
  int agree = 0;
  for (int i = 0; i < 366; ++i)
    agree += ours[i].month == icu[i].month && ours[i].leap == icu[i].leap && ours[i].day == icu[i].day;
  state.counters["days_agreeing"] = agree;
  state.counters["searched_once_us"] = searchedUs;
}
PAIRED_BENCHMARK(BM_LunarYearAgainstIcu)->Unit(benchmark::kMicrosecond);

void Evt(std::initializer_list<int32_t> operands) {
  Operands o;
  o.Ints(operands);
  o.Run(RunEvtCtrl);
}

void BM_CalendarYearInOneStep(benchmark::State& state) {
  // A program folder holding the demo's schedule file.
  std::string folder = (std::filesystem::temp_directory_path() / "calendar-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::filesystem::create_directories(std::filesystem::path(folder) / "Dat");
  std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "demo" / "Dat" / "AS_PlanS.CPD",
                             std::filesystem::path(folder) / "Dat" / "AS_PlanS.CPD");
  const std::filesystem::path start = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  Evt({0});
  std::filesystem::current_path(start);
  std::filesystem::remove_all(folder);
  if (Calendar.schedule.entries.empty()) {
    state.SkipWithError("the demo's schedule file was not read");
    return;
  }
  std::vector<double> times;
  int32_t holidays = 0;
  for (auto _ : state) {
    RegisterFile[700] = 2024;
    RegisterFile[701] = 1;
    RegisterFile[702] = 1;
    Evt({65, 700, 0x1 | 0x2 | 0x4});
    ClearLunarCache();
    holidays = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 366; ++i) {
      Evt({64, -1, 0, 0, 1, 0});
      Evt({66, 710, 0x1 | 0x2 | 0x4 | 0x100 | 0x200 | 0x400 | 0x800});
      holidays += (RegisterFile[714] & 0x800000) != 0;
    }
    times.push_back(Micros(t0, std::chrono::steady_clock::now()) / 1000.0);
  }
  state.counters["year_ms"] = paired::Median(times);
  state.counters["goal_ms"] = 16;
  state.counters["holidays"] = holidays;
  Evt({31});
}
BENCHMARK(BM_CalendarYearInOneStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

PAIRED_BENCHMARK_MAIN();
