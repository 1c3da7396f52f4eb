#include "progress/file_catalogue.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "progress/progress_commands.h"
#include "progress/progress_state.h"
#include "resources/paths.h"
#include "script/operands.h"
#include "script/registers.h"

namespace {

FileCatalogueEntry* Entries() { return Progress.FileCatalogue; }

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of name that the rule compares.
size_t ComparedLength(const char* name, CatalogueNameRule rule) {
  size_t len = strlen(name);
  if (rule == kCatalogueFileName) {
    const char* ext = FindPathExtension(name);
    if (*ext != '\0') return static_cast<size_t>(ext - 1 - name);  // without the dot
    return len;
  }
  // Up to and including the last dot (stepping over whole characters).
  size_t upTo = len;
  for (size_t i = 0; i < len;) {
    if (name[i] == '.') upTo = i + 1;
    i += (IsSjisLead(static_cast<uint8_t>(name[i])) && i + 1 < len) ? 2 : 1;
  }
  return upTo;
}

// The first n bytes of name equal the start of entryName (single-byte
// letters without regard to case; both bytes of a double-byte character
// exactly), and entryName ends or goes on with "." right after them, unless
// the compared part itself ends in a dot.
bool NameMatches(const char* entryName, const char* name, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t b = static_cast<uint8_t>(name[i]);
    if (IsSjisLead(b) && i + 1 < n) {
      if (entryName[i] != name[i] || entryName[i + 1] != name[i + 1]) return false;
      i += 2;
      continue;
    }
    if (entryName[i] == '\0' || FoldAscii(entryName[i]) != FoldAscii(name[i])) return false;
    ++i;
  }
  if (n > 0 && name[n - 1] == '.') return true;
  return entryName[n] == '\0' || entryName[n] == '.';
}

bool Matches(const FileCatalogueEntry& e, uint32_t mask, const int32_t* q) {
  if (e.storedKey == 0) return false;
  for (int n = 0; n < kCatalogueAttributeCount; ++n) {
    int32_t a = e.attributes[n];
    if ((mask >> n) & 1u && a != q[n]) return false;
    if ((mask >> (8 + n)) & 1u && a == q[n]) return false;
    if ((mask >> (16 + n)) & 1u && a < q[n]) return false;
    if ((mask >> (24 + n)) & 1u && (a & q[n]) == 0) return false;
  }
  return true;
}

// Fetches "mask, q0 ... q7" of a query; left-out values are 0.
OperandCursor* FetchQuery(OperandCursor* cursor, uint32_t* mask, int32_t* q) {
  int32_t m = 0;
  cursor = GetNumberParam(cursor, &m);
  *mask = static_cast<uint32_t>(m);
  for (int n = 0; n < kCatalogueAttributeCount; ++n) cursor = GetNumberParam(cursor, &q[n]);
  return cursor;
}

bool OperandPresent(const OperandCursor* cursor) { return cursor->nextOperand < cursor->operandCount; }

}  // namespace

const FileCatalogueEntry* GetCatalogueEntry(int place) {
  return CheckedAt(Progress.FileCatalogue, place, "FileCatalogue");
}

int FindCatalogueFile(const char* name, CatalogueNameRule rule) {
  if (!name) return -1;
  size_t n = ComparedLength(name, rule);
  // An empty name names no file; one longer than a place holds matches nothing.
  if (n == 0 || n >= kCatalogueNameSize) return -1;
  const FileCatalogueEntry* e = Entries();
  for (int place = 0; place < kFileCatalogueSize; ++place) {
    if (e[place].storedKey != 0 && NameMatches(e[place].name, name, n)) return place;
  }
  return -1;
}

int32_t CatalogueKeyOfFile(const char* name, CatalogueNameRule rule) {
  int place = FindCatalogueFile(name, rule);
  return place < 0 ? 0 : Entries()[place].storedKey;
}

int32_t CataloguePictureKeyFallback(const char* pictureName) {
  if (!pictureName) return 0;
  const char* part = FindFileNamePart(pictureName);
  const char* ext = FindPathExtension(part);
  const size_t n = *ext ? static_cast<size_t>(ext - 1 - part) : strlen(part);
  if (n == 0) return 0;
  for (const FileCatalogueEntry& e : Progress.FileCatalogue) {
    if (e.storedKey == 0) continue;
    const char* entryPart = FindFileNamePart(e.name);
    const char* entryExt = FindPathExtension(entryPart);
    if (!SjisEqualNoCase(entryExt, "BMP") && !SjisEqualNoCase(entryExt, "FBX")) continue;
    if (*entryExt == '\0' || static_cast<size_t>(entryExt - 1 - entryPart) != n) continue;
    if (NameMatches(entryPart, part, n)) return e.storedKey;
  }
  return 0;
}

const char* GetCatalogueFileName(int32_t storedKey) {
  if (storedKey == 0) return nullptr;
  const FileCatalogueEntry* e = Entries();
  for (int place = 0; place < kFileCatalogueSize; ++place) {
    if (e[place].storedKey == storedKey) return e[place].name;
  }
  return nullptr;
}

int CountCatalogueMatches(uint32_t mask, const int32_t values[kCatalogueAttributeCount]) {
  int count = 0;
  for (const FileCatalogueEntry& e : Progress.FileCatalogue) count += Matches(e, mask, values) ? 1 : 0;
  return count;
}

int FindCatalogueMatch(uint32_t mask, const int32_t values[kCatalogueAttributeCount], int n) {
  if (n < 0) return -1;
  for (int place = 0; place < kFileCatalogueSize; ++place) {
    if (Matches(Entries()[place], mask, values) && n-- == 0) return place;
  }
  return -1;
}

void RunIFileSet(OperandCursor* cursor) {
  int32_t key = 0;
  // Fetched with room for more than a place holds, so that a long name is
  // seen as long and refused rather than cut into another file's name.
  char name[kCatalogueStringSize] = "";
  cursor = GetNumberParam(cursor, &key);
  cursor = GetStringParam(cursor, name, sizeof name);
  if (strlen(name) >= kCatalogueNameSize) {
    DebugLog(0, kLogScript, "IFileSet: name [%s] is longer than %zu bytes, not registered\n", name, kCatalogueNameSize - 1);
    return;
  }
  if (key == -1) {
    DebugLog(0, kLogScript, "IFileSet: key -1 cannot be stored, [%s] not registered\n", name);
    return;
  }
  FileCatalogueEntry* place = nullptr;
  for (FileCatalogueEntry& e : Progress.FileCatalogue) {
    if (e.storedKey == 0) {
      place = &e;
      break;
    }
  }
  if (!place) {
    DebugLog(0, kLogScript, "IFileSet: the catalogue is full, [%s] not registered\n", name);
    return;
  }
  memset(place->name, 0, sizeof place->name);
  memcpy(place->name, name, strlen(name));
  place->storedKey = static_cast<int32_t>(static_cast<uint32_t>(key) + 1u);
  // A left-out operand keeps what the place already holds.
  for (int n = 0; n < kCatalogueAttributeCount && OperandPresent(cursor); ++n)
    cursor = GetNumberParam(cursor, &place->attributes[n]);
  for (int n = 0; n < kCatalogueStringCount && OperandPresent(cursor); ++n) {
    char text[kCatalogueStringSize] = "";
    cursor = GetStringParam(cursor, text, sizeof text);
    memset(place->strings[n], 0, kCatalogueStringSize);
    memcpy(place->strings[n], text, strlen(text));
  }
}

void RunIFileNum(OperandCursor* cursor) {
  int32_t reg = -1;
  uint32_t mask;
  int32_t q[kCatalogueAttributeCount] = {};
  cursor = GetNumberParam(cursor, &reg);
  cursor = FetchQuery(cursor, &mask, q);
  if (ReplayGuard()) return;
  if (reg < 0 || reg >= kRegisterCount) {
    LogBadIndex("IFileNum register", reg, kRegisterCount);
    return;
  }
  RegisterFile[reg] = CountCatalogueMatches(mask, q);
}

void RunIFileVal(OperandCursor* cursor) {
  int32_t reg = -1, index = 0;
  uint32_t mask;
  int32_t q[kCatalogueAttributeCount] = {};
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &index);
  cursor = FetchQuery(cursor, &mask, q);
  if (ReplayGuard()) return;
  if (reg < 0 || reg >= kRegisterCount) {
    LogBadIndex("IFileVal register", reg, kRegisterCount);
    return;
  }
  int place = FindCatalogueMatch(mask, q, index);
  if (place < 0) return;
  for (int n = 0; n < kCatalogueAttributeCount && reg + n < kRegisterCount; ++n)
    RegisterFile[reg + n] = Entries()[place].attributes[n];
}

void RunIFileStr(OperandCursor* cursor) {
  int32_t reg = -1, index = 0, strNo = 0;
  uint32_t mask;
  int32_t q[kCatalogueAttributeCount] = {};
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &index);
  cursor = GetNumberParam(cursor, &strNo);
  cursor = FetchQuery(cursor, &mask, q);
  if (ReplayGuard()) return;
  if (reg < 0 || reg >= kRegisterCount || strNo < 0 || strNo >= kCatalogueStringCount) {
    DebugLog(0, kLogScript, "IFileStr: register %d or string %d out of range\n", reg, strNo);
    return;
  }
  int place = FindCatalogueMatch(mask, q, index);
  if (place < 0) return;
  const char* text = Entries()[place].strings[strNo];
  size_t length = strnlen(text, kCatalogueStringSize - 1);
  int64_t cells = static_cast<int64_t>((length + 4) / 4);
  if (reg + cells >= kRegisterCount) {
    DebugLog(0, kLogScript, "IFileStr: %zu bytes do not fit from register %d\n", length + 1, reg);
    return;
  }
  // Packed first byte lowest, with the terminator; the rest of the last
  // register is zero.
  uint8_t bytes[kCatalogueStringSize + 4] = {};
  memcpy(bytes, text, length);
  for (int64_t c = 0; c < cells; ++c) {
    const uint8_t* p = bytes + c * 4;
    RegisterFile[reg + c] =
        static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  }
}

void RunIFileReset(OperandCursor* cursor) {
  int32_t key = 0;
  cursor = GetNumberParam(cursor, &key);
  if (ReplayGuard()) return;
  int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(key) + 1u);
  for (FileCatalogueEntry& e : Progress.FileCatalogue) {
    if (e.storedKey == 0 || (key != -1 && e.storedKey != stored)) continue;
    // Attributes and strings stay: a new entry in this place starts from them.
    memset(e.name, 0, sizeof e.name);
    e.storedKey = 0;
  }
}
