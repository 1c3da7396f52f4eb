// The schedule file: the calendar's rules, one record of 14 fields per
// entry, read from Shift-JIS text ("Dat\AS_PlanS" with the extension FBX or
// CPD), and the list of entries the calendar owns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulation/calendar_date.h"

// Kind word bits besides the recurrence code in bits 0-7.
enum : uint32_t {
  kScheduleCodeMask = 0xFF,
  kScheduleMarks = 0x100,        // marks a day cell that lists the entry
  kScheduleBeforeTimed = 0x400,  // sorts before every timed entry of its day
  kScheduleDayFlagMask = 0xF00000,
  kScheduleLoaded = 0x1000000,   // set on every entry the calendar loads
  kScheduleNoMark = 0x40000000,  // cancels kScheduleMarks
};

inline constexpr size_t kScheduleTitleSize = 32;

struct ScheduleEntry {
  uint32_t kind = 0;
  CalendarDate date;  // as the file gives it (the weekday 7 matches no day)
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
  char title[kScheduleTitleSize] = {};  // at most 31 bytes, whole characters
  std::string text;                     // empty: none
};

// The entries in file order; an index into it names an entry.
struct ScheduleList {
  std::vector<ScheduleEntry> entries;
};

// Finds "<folder>\<base>" (the name itself when it has an extension, then
// with the extension FBX, then CPD; then the same again with the alternate
// folders) and appends one entry per good record, with loadFlags (bit 31
// cleared) ORed into its kind word. 1 when a file was read, whatever it
// held; 0 when none exists or it cannot be read (the list is unchanged).
// Nothing is ever reported: bad records are dropped silently.
int LoadScheduleFile(ScheduleList* list, const char* folder, const char* baseName, uint32_t loadFlags);
// The same on text in memory (what the file holds); returns the entries added.
size_t ParseScheduleText(ScheduleList* list, const char* text, size_t size, uint32_t loadFlags);

// Appends a copy of the entry; an entry without a text but with a title gets
// its title as text. The index of the new entry goes to indexOut (optional).
// 1, or 0 with the list unchanged when it cannot grow.
int AppendScheduleEntry(int* indexOut, ScheduleList* list, const ScheduleEntry& entry);
int ClearScheduleEntries(ScheduleList* list);
int FreeScheduleEntries(ScheduleList* list);

// The token reader of the schedule text (NUL-terminated Shift-JIS). A token
// is a quoted string (escapes undone, "\n" giving CR LF) or a bare one (one
// character, then single-byte letters, digits and underscores). Each returns
// the position after the token, its blanks and comments, one comma, and the
// blanks and comments after that. One scanner serves all four, so the length
// always fits what the copy writes.
const char* SkipCsvToken(const char* p);
const char* CopyCsvToken(std::string* out, const char* p);
// Keeps at most size - 1 bytes of the value, whole characters, terminated.
const char* CopyCsvTokenN(char* out, size_t size, const char* p);
// The size a buffer needs for the token's value with its terminating zero.
size_t CsvTokenLength(const char* p);
// Blanks and "//" comments, as skipped at the start of the text.
const char* SkipCsvBlanks(const char* p);
