// fuzz-sources: src/base src/resources src/platform src/simulation/schedule.cpp src/simulation/calendar_date.cpp
// The schedule file: the input is the text of the game's "Dat\AS_PlanS.CPD".
// One input in 32 (by its size) is written as that file and loaded as the
// calendar loads it; the others are parsed in memory by the same reader, which
// is many times faster. Whatever the bytes, every entry taken has a date
// inside its checks and a terminated title of whole characters, and the token
// reader's length always fits what its copy writes.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/sjis.h"
#include "simulation/schedule.h"

namespace {

// A program folder of the target's own, made current only while the engine
// reads from it (so that corpus paths given relative to the start folder
// still work), and removed at exit.
std::filesystem::path scratch;

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

int LoadInScratch(const uint8_t* data, size_t size, ScheduleList* list) {
  if (scratch.empty()) {
    char tmpl[] = "/tmp/fuzz-schedule-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    scratch = tmpl;
    std::filesystem::create_directories(scratch / "Dat");
    atexit(RemoveScratch);
  }
  std::ofstream(scratch / "Dat" / "AS_PlanS.CPD", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const std::filesystem::path start = std::filesystem::current_path();
  std::filesystem::current_path(scratch);
  const int loaded = LoadScheduleFile(list, "Dat", "AS_PlanS", kScheduleLoaded);
  std::filesystem::current_path(start);
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  ScheduleList list;
  if (size % 32 == 0) {
    if (LoadInScratch(data, size, &list) != 1) abort();
  } else {
    ParseScheduleText(&list, reinterpret_cast<const char*>(data), size, kScheduleLoaded);
  }
  for (const ScheduleEntry& e : list.entries) {
    const size_t titleLength = strnlen(e.title, sizeof e.title);
    if (titleLength >= sizeof e.title) abort();
    if (SjisCutLength(e.title, titleLength, titleLength) != titleLength) abort();
    if (!(e.kind & kScheduleLoaded)) abort();
    const CalendarDate& d = e.date;
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d) ||
        d.weekday > 7)
      abort();
    if (e.text.empty() && titleLength > 0) abort();
  }
  // Token by token through the text: the length, the copy and the skip agree
  // and always move on.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* p = SkipCsvBlanks(text.c_str());
  while (*p) {
    std::string value;
    const char* next = CopyCsvToken(&value, p);
    if (CsvTokenLength(p) != value.size() + 1 || SkipCsvToken(p) != next || next <= p) abort();
    if (next > text.c_str() + text.size()) abort();
    p = next;
  }
  return 0;
}
