/*
 * Each search here walks a fixed table from its first place, so the lowest matching place wins,
 * and passes over places whose stored key is 0. Name searches first reduce the given name to the
 * length its rule compares, then test that part against the entries. The attribute queries go
 * through one mask test instead, shared by the count and the n-th match. Nothing here writes to
 * the table, and the name pointers handed out point into it.
 */
#include "progress/file_catalogue.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "resources/paths.h"

namespace {

FileCatalogueEntry* Entries() { return FileCatalogueTable; }

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of name that the rule compares.
size_t ComparedLength(const char* name, CatalogueNameRule rule) {
  size_t len = strlen(name);
  if (rule == kCatalogueFileName) {
    const char* ext = FindPathExtension(name);
    // FindPathExtension points just behind the dot: for "bgm1.ogg" ext - name is 5, so 4 bytes are
    // compared.
    if (*ext != '\0') return static_cast<size_t>(ext - 1 - name);  // without the dot
    return len;
  }
  // Up to and including the last dot (stepping over whole characters).
  size_t upTo = len;
  // upTo starts at the full length, so a name without a dot is compared whole; "ev.01.txt" gives
  // 6, the length of "ev.01.".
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
      // The lead byte is compared first: an entry that ends here fails on its NUL, and the byte
      // behind it is not read.
      if (entryName[i] != name[i] || entryName[i + 1] != name[i + 1]) return false;
      i += 2;
      continue;
    }
    // An entry shorter than n fails at its NUL, so entryName[n] further down is at most its
    // terminator.
    if (entryName[i] == '\0' || FoldAscii(entryName[i]) != FoldAscii(name[i])) return false;
    ++i;
  }
  if (n > 0 && name[n - 1] == '.') return true;
  return entryName[n] == '\0' || entryName[n] == '.';
}

// All conditions set in the mask must hold together. Mask 0x01000200 asks that attribute 1 differ
// from q[1] (bit 9) and that attribute 0 share a bit with q[0] (bit 24).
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

}  // namespace

const FileCatalogueEntry* GetCatalogueEntry(int place) {
  return CheckedAt(FileCatalogueTable, place, "FileCatalogue");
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
  // Folders are left out on both sides, so only the file-name parts meet; "a01.png" gives 3.
  const size_t n = *ext ? static_cast<size_t>(ext - 1 - part) : strlen(part);
  if (n == 0) return 0;
  for (const FileCatalogueEntry& e : FileCatalogueTable) {
    if (e.storedKey == 0) continue;
    const char* entryPart = FindFileNamePart(e.name);
    const char* entryExt = FindPathExtension(entryPart);
    if (!SjisEqualNoCase(entryExt, "BMP") && !SjisEqualNoCase(entryExt, "FBX")) continue;
    // NameMatches alone would also accept an entry that goes on with a dot, such as "a01.old.bmp"
    // for "a01"; the equal length rules that out.
    if (*entryExt == '\0' || static_cast<size_t>(entryExt - 1 - entryPart) != n) continue;
    if (NameMatches(entryPart, part, n)) return e.storedKey;
  }
  return 0;
}

const char* GetCatalogueFileName(int32_t storedKey) {
  // Key 0 marks a free place, so without this test the first free place would answer for it.
  if (storedKey == 0) return nullptr;
  const FileCatalogueEntry* e = Entries();
  for (int place = 0; place < kFileCatalogueSize; ++place) {
    if (e[place].storedKey == storedKey) return e[place].name;
  }
  return nullptr;
}

int CountCatalogueMatches(uint32_t mask, const int32_t values[kCatalogueAttributeCount]) {
  int count = 0;
  for (const FileCatalogueEntry& e : FileCatalogueTable) count += Matches(e, mask, values) ? 1 : 0;
  return count;
}

int FindCatalogueMatch(uint32_t mask, const int32_t values[kCatalogueAttributeCount], int n) {
  if (n < 0) return -1;
  for (int place = 0; place < kFileCatalogueSize; ++place) {
    // n counts down only on a match, since && stops before it otherwise: with n = 2 the third
    // match finds it at 0 and is returned.
    if (Matches(Entries()[place], mask, values) && n-- == 0) return place;
  }
  return -1;
}
