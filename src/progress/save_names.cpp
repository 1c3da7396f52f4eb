#include "progress/save_names.h"

#include <cstdio>
#include <cstring>

#include "base/debug_log.h"
#include "base/sjis.h"
#include "progress/progress_state.h"
#include "resources/save_files.h"

namespace {

// A name of at most 259 bytes built piece by piece; a piece that does not
// fit spoils the whole name.
struct NameBuilder {
  char text[kSaveNameSize] = {};
  size_t length = 0;
  bool overflow = false;

  void Append(const char* piece, size_t n) {
    if (overflow) return;
    if (length + n >= kSaveNameSize) {
      overflow = true;
      return;
    }
    memcpy(text + length, piece, n);
    length += n;
    text[length] = '\0';
  }
  void Append(const char* piece) { Append(piece, strlen(piece)); }

  // True when the last whole character is a single-byte "\" (a trail byte
  // 0x5C of a double-byte character is no separator).
  bool EndsInBackslash() const {
    size_t i = 0, last = length;
    while (i < length) {
      last = i;
      i += (IsSjisLead(static_cast<uint8_t>(text[i])) && i + 1 < length) ? 2 : 1;
    }
    return last < length && text[last] == '\\' && last + 1 == length;
  }
};

size_t BoundedLength(const char* s, size_t cap) { return strnlen(s, cap - 1); }

}  // namespace

int SaveNameSetOfSlot(int32_t slot) {
  if (slot == kGlobalSaveSlot) return kSaveNameSetGlobal;
  if (slot >= kResumeSaveSlot) return kSaveNameSetResume;
  return kSaveNameSetSlot;
}

int MakeSaveFileName(char* nameOut, char* magicOut, int32_t slot, int createFolders) {
  const int set = SaveNameSetOfSlot(slot);
  const SaveNameSetRecord& names = Progress.SaveNameSet[set];
  NameBuilder name;
  size_t folderLength = BoundedLength(names.folder, sizeof names.folder);
  if (folderLength > 0) {
    name.Append(names.folder, folderLength);
    if (!name.EndsInBackslash()) name.Append("\\");
  }
  name.Append(names.baseName, BoundedLength(names.baseName, sizeof names.baseName));
  if (set != kSaveNameSetGlobal) {
    char digits[3];
    snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(slot) & 0xFFu);
    name.Append(digits);
  }
  name.Append(".");
  name.Append(names.extension, BoundedLength(names.extension, sizeof names.extension));
  if (name.overflow) {
    // A cut name would name another file: nothing uses this one.
    DebugLog(0, kLogScript, "MakeSaveFileName: the name of set %d is longer than %zu bytes, not used\n", set,
             kSaveNameSize - 1);
    name.text[0] = '\0';
  }
  if (nameOut) memcpy(nameOut, name.text, kSaveNameSize);
  if (magicOut) memcpy(magicOut, names.magic, kSaveMagicSize);
  // Failures (the folder exists, no right, a refused name) are the write's to report.
  if (createFolders && name.text[0] != '\0') CreateSaveFolders(name.text);
  return 1;
}
