/*
 * Turns Shift-JIS rule text into ScheduleEntry records and appends them to a list.
 * LoadScheduleFile picks a file and hands its bytes to ParseScheduleText, which takes one token at
 * a time through ScanToken and SkipSeparator, stores it in a working entry by its field number and
 * appends that entry after the fourteenth field. Records are told apart by counting fields, not by
 * line ends, so a missing or extra field shifts what follows until a number fails its check and
 * the rest of that line is thrown away.
 */
#include "simulation/schedule.h"

#include <cstring>
#include <new>

#include "base/c_number.h"
#include "base/sjis.h"
#include "resources/data_file.h"

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// A sign or a dot is no word byte. "-5" is still one bare token, because the first character may
// be anything, but "1.5" splits into "1" and ".5".
bool IsWordByte(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// Reads the token at p into out (when given) and returns the position just
// after it. The text ends at its zero wherever that falls: a lead byte or a
// backslash just before it is dropped, never paired with it.
const char* ScanToken(const char* p, std::string* out) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(p[i]); };
  if (at(0) == '"') {
    ++p;
    for (;;) {
      const uint8_t c = at(0);
      // A quote that is not closed runs to the end of the text, and what was read so far stays in
      // the value.
      if (c == 0) return p;
      if (c == '"') return p + 1;
      // Tested before the backslash because a Shift-JIS trail byte can be 0x5C; taken as a pair,
      // it is not mistaken for an escape.
      if (IsSjisLead(c)) {
        if (at(1) == 0) return p + 1;
        if (out) out->append(p, 2);
        p += 2;
      } else if (c == '\\') {
        const uint8_t e = at(1);
        if (e == 0) return p + 1;
        if (e == 'n' || e == 'N') {
          if (out) out->append("\r\n");
          p += 2;
        } else if (e == 't' || e == 'T') {
          if (out) out->push_back('\t');
          p += 2;
        } else if (IsSjisLead(e)) {
          if (at(2) == 0) return p + 2;
          if (out) out->append(p + 1, 2);
          p += 3;
        } else {
          // Any other escaped character stands for itself, which is how a quote or a backslash
          // gets into a value.
          if (out) out->push_back(static_cast<char>(e));
          p += 2;
        }
      } else {
        if (out) out->push_back(static_cast<char>(c));
        ++p;
      }
    }
  }
  // A bare token: one character of any kind, then word bytes.
  const uint8_t c = at(0);
  if (c == 0) return p;
  if (IsSjisLead(c)) {
    if (at(1) == 0) return p + 1;
    if (out) out->append(p, 2);
    p += 2;
  } else {
    // Taking the first character whatever it is guarantees progress, so the loop in
    // ParseScheduleText ends. It also means that no field can be left empty: in "1,,3" the second
    // token is ",3".
    if (out) out->push_back(static_cast<char>(c));
    ++p;
  }
  while (IsWordByte(static_cast<uint8_t>(*p))) {
    if (out) out->push_back(*p);
    ++p;
  }
  return p;
}

// Takes at most one comma. Line ends count as blanks, so a record may run over several lines and a
// field may end at a line end without a comma.
const char* SkipSeparator(const char* p) {
  p = SkipCsvBlanks(p);
  if (*p == ',') p = SkipCsvBlanks(p + 1);
  return p;
}

// The rest of the line after a bad field, double-byte characters whole.
const char* SkipLine(const char* p) {
  for (;;) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c == 0 || c == '\r' || c == '\n') return p;
    if (IsSjisLead(c)) {
      if (p[1] == 0) return p + 1;
      p += 2;
    } else {
      ++p;
    }
  }
}

// In the order of the fields in a record. Those before kFieldTitle are read as numbers;
// kFieldCount comes to 14.
enum Field {
  kFieldKind,
  kFieldYear,
  kFieldMonth,
  kFieldDay,
  kFieldWeekday,
  kFieldHour,
  kFieldMinute,
  kFieldSecond,
  kFieldMillisecond,
  kFieldValue1,
  kFieldValue2,
  kFieldValue3,
  kFieldTitle,
  kFieldText,
  kFieldCount
};

// Stores a number field into the working entry; false when it fails its check.
bool StoreNumber(ScheduleEntry* e, int field, int32_t v) {
  // Keeps the low 16 bits. The time fields have no range check, so an hour of -1 is stored from
  // 65535.
  const auto low16 = [](int32_t x) { return static_cast<uint16_t>(static_cast<uint32_t>(x)); };
  switch (field) {
    case kFieldKind: e->kind = static_cast<uint32_t>(v); return true;
    case kFieldYear:
      if (v < kMinCalendarYear || v > kMaxCalendarYear) return false;
      e->date.year = low16(v);
      return true;
    case kFieldMonth:
      if (v < 1 || v > 12) return false;
      e->date.month = low16(v);
      return true;
    case kFieldDay:
      // Uses the year and month stored just before, so these fields must be stored in file order.
      if (v < 1 || v > DaysInMonth(e->date)) return false;
      e->date.day = low16(v);
      return true;
    case kFieldWeekday:
      if (v < 0 || v > 7) return false;
      e->date.weekday = low16(v);
      return true;
    case kFieldHour: e->date.hour = low16(v); return true;
    case kFieldMinute: e->date.minute = low16(v); return true;
    case kFieldSecond: e->date.second = low16(v); return true;
    case kFieldMillisecond: e->date.millisecond = low16(v); return true;
    case kFieldValue1: e->value1 = v; return true;
    case kFieldValue2: e->value2 = v; return true;
    default: e->value3 = v; return true;
  }
}

// The dot of the name's extension (in its last component), or npos.
size_t ExtensionDot(const std::string& name) {
  // A dot in a folder name does not count: "Dat.1\Plan" has no extension.
  const size_t slash = name.find_last_of("\\:");
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : std::string::npos;
}

std::string WithExtension(const std::string& name, const char* ext) {
  const size_t dot = ExtensionDot(name);
  return (dot == std::string::npos ? name + "." : name.substr(0, dot + 1)) + ext;
}

}  // namespace

// Loops because blanks may follow a comment and another comment may follow those. A single slash
// is left for the token reader.
const char* SkipCsvBlanks(const char* p) {
  for (;;) {
    while (IsBlank(static_cast<uint8_t>(*p))) ++p;
    if (p[0] != '/' || p[1] != '/') return p;
    while (*p != 0 && *p != '\r' && *p != '\n') ++p;
    while (*p == '\r' || *p == '\n') ++p;
  }
}

const char* SkipCsvToken(const char* p) { return SkipSeparator(ScanToken(p, nullptr)); }

// p must not point into *out, which is cleared before the text is read.
const char* CopyCsvToken(std::string* out, const char* p) {
  out->clear();
  return SkipSeparator(ScanToken(p, out));
}

const char* CopyCsvTokenN(char* out, size_t size, const char* p) {
  std::string value;
  p = CopyCsvToken(&value, p);
  // With a size of 0 nothing is written, but the position still moves past the token.
  if (size > 0) CopySjisBoundedN(out, size, value.data(), value.size());
  return p;
}

size_t CsvTokenLength(const char* p) {
  std::string value;
  ScanToken(p, &value);
  return value.size() + 1;
}

int AppendScheduleEntry(int* indexOut, ScheduleList* list, const ScheduleEntry& entry) {
  try {
    list->entries.push_back(entry);
    ScheduleEntry& added = list->entries.back();
    if (added.text.empty() && added.title[0] != 0) added.text = added.title;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (indexOut) *indexOut = static_cast<int>(list->entries.size() - 1);
  return 1;
}

int ClearScheduleEntries(ScheduleList* list) {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  // Indexes handed out earlier no longer name anything.
  std::vector<ScheduleEntry>().swap(list->entries);
  return 1;
}

int FreeScheduleEntries(ScheduleList* list) { return ClearScheduleEntries(list); }

size_t ParseScheduleText(ScheduleList* list, const char* text, size_t size, uint32_t loadFlags) {
  // The text ends at its first zero, or at its size.
  const std::string owned(text, strnlen(text, size));
  // The scanners stop at a zero, which the caller's bytes need not contain, so they run on the
  // copy.
  const char* p = SkipCsvBlanks(owned.c_str());
  const uint32_t flags = loadFlags & 0x7FFFFFFFu;
  size_t added = 0;
  ScheduleEntry work;
  int field = 0;
  std::string value;
  while (*p != 0) {
    const char* token = p;
    bool good = true;
    if (field < kFieldTitle) {
      value.clear();
      const char* next = SkipSeparator(ScanToken(p, &value));
      int32_t v = 0;
      // A returned position equal to the start means that no number was read.
      good = ReadCNumber(value.c_str(), &v) != value.c_str() && StoreNumber(&work, field, v);
      p = next;
    } else {
      p = CopyCsvToken(&value, p);
      if (field == kFieldTitle) {
        std::memset(work.title, 0, sizeof work.title);
        CopySjisBoundedN(work.title, sizeof work.title, value.data(), value.size());
      } else {
        work.text = value;
      }
    }
    if (!good) {
      // The record so far goes, and so does the rest of this line.
      work = ScheduleEntry();
      field = 0;
      // Goes back to the bad token instead of using next: when 13 fails as the month at the end of
      // a line, next already stands on the following line, and skipping from there would lose a
      // good record.
      p = SkipCsvBlanks(SkipLine(token));
      continue;
    }
    if (++field == kFieldCount) {
      // The load flags go in only when the record is complete, because storing the kind field
      // overwrites the whole word.
      work.kind |= flags;
      if (AppendScheduleEntry(nullptr, list, work)) ++added;
      work = ScheduleEntry();
      field = 0;
    }
  }
  // A record cut short by the end of the text is still in work and is dropped.
  return added;
}

int LoadScheduleFile(ScheduleList* list, const char* folder, const char* baseName, uint32_t loadFlags) {
  std::string name = (folder && folder[0]) ? std::string(folder) + "\\" + baseName : std::string(baseName);
  std::string candidates[3];
  int count = 0;
  if (ExtensionDot(name) != std::string::npos) candidates[count++] = name;
  candidates[count++] = WithExtension(name, "FBX");
  candidates[count++] = WithExtension(name, "CPD");
  // Every candidate name is tried in the ordinary folders before any is tried in the alternate
  // ones.
  for (int alternate = 0; alternate < 2; ++alternate) {
    for (int i = 0; i < count; ++i) {
      const char* path = candidates[i].c_str();
      if (!ProbeDataFile(path, 1, alternate)) continue;
      uint32_t size = 0;
      void* data = LoadDataFile(path, 1, 0, &size, 0, 0, alternate);
      // The first name that the probe finds decides: if it cannot be loaded, later candidates are
      // not tried.
      if (!data) return 0;
      ParseScheduleText(list, static_cast<const char*>(data), size, loadFlags);
      FreeDataFile(data);
      return 1;
    }
  }
  return 0;
}
