// The scenario file catalogue: the game's files that saves and the page
// table name by a small key the scripts choose. This is the narrow header
// the picture loads, the music layer and the page layer read it through.
//
// Keys are stored as key + 1 (0 = free place) everywhere they are kept.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kFileCatalogueSize = 1024;
inline constexpr size_t kCatalogueNameSize = 32;     // at most 31 bytes and the NUL
inline constexpr size_t kCatalogueStringSize = 256;  // at most 255 bytes and the NUL
inline constexpr int kCatalogueAttributeCount = 8;
inline constexpr int kCatalogueStringCount = 4;

struct FileCatalogueEntry {
  int32_t storedKey;  // the script's key + 1; 0 = free
  char name[kCatalogueNameSize];
  int32_t attributes[kCatalogueAttributeCount];
  char strings[kCatalogueStringCount][kCatalogueStringSize];
};

// The catalogue's 1024 entries (a field of the page layer's state record).
extern FileCatalogueEntry (&FileCatalogueTable)[kFileCatalogueSize];

// The place (0 to 1023), or null out of range (logged).
const FileCatalogueEntry* GetCatalogueEntry(int place);

// How much of a name the look-up compares (without regard to the case of
// single-byte letters):
// - kCatalogueScriptName: a running script's file name up to and including
//   its last "." (the whole name when it has none), so a catalogue name
//   must carry the dot;
// - kCatalogueFileName: a picture's or music file's resolved path without
//   its dot and extension, so a catalogue name may carry any extension or
//   none.
// In both, a catalogue name must end, or go on with ".", right after the
// compared length: "bgm1" does not take the key of "bgm10.ogg".
enum CatalogueNameRule : int {
  kCatalogueScriptName = 0,
  kCatalogueFileName = 1,
};

// The first used place whose name matches, or -1.
int FindCatalogueFile(const char* name, CatalogueNameRule rule);
// Its stored key word (key + 1), or 0 when no place matches.
int32_t CatalogueKeyOfFile(const char* name, CatalogueNameRule rule);

// The stored key of the first used place whose name ends in "BMP" or "FBX"
// and whose file-name part without its extension equals the picture name
// without its own (single-byte letters without regard to case), or 0: the
// key a page start gives a surface's build step recorded without one.
int32_t CataloguePictureKeyFallback(const char* pictureName);

// The name of the first used place with this stored key, or null.
const char* GetCatalogueFileName(int32_t storedKey);

// Queries over the attributes: for n = 0 to 7, bit n tests attribute n ==
// values[n], bit 8 + n !=, bit 16 + n >= (signed), bit 24 + n (attribute n &
// values[n]) != 0. Mask 0 matches every used place.
int CountCatalogueMatches(uint32_t mask, const int32_t values[kCatalogueAttributeCount]);
// The place of the n-th (0-based) match in place order, or -1.
int FindCatalogueMatch(uint32_t mask, const int32_t values[kCatalogueAttributeCount], int n);
