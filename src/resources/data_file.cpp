#include "resources/data_file.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/sjis.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "resources/archive.h"
#include "resources/fbx.h"
#include "resources/host_files.h"
#include "resources/paths.h"
#include "resources/scrambler.h"

thread_local int FileError = kFileErrorNone;

namespace {

constexpr size_t kMaxPath = 259;
constexpr size_t kCaptionSize = 256;  // as an application information string

// The facts of one open; each reader keeps its own.
struct OpenFile : DataFileLocation {
  int fd = -1;
  bool ownsFd = false;

  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (ownsFd && fd >= 0) close(fd);
  }
};

std::atomic<DataProbeObserver> g_probeObserver{nullptr};
std::atomic<void*> g_probeContext{nullptr};

bool OpenLoose(const char* path, OpenFile* f) {
  std::string host;
  if (!MapExistingHostPath(path, &host)) return false;
  struct stat st;
  const int fd = OpenPlainFile(host, &st);
  if (fd < 0) return false;
  f->fd = fd;
  f->ownsFd = true;
  f->size = static_cast<uint64_t>(st.st_size);
  f->hostPath = std::move(host);
  return true;
}

bool OpenData(const char* path, int searchArchives, OpenFile* f) {
  if (searchArchives) {
    for (int row = 0; row < kMountRows; ++row) {
      uint32_t index;
      if (!FindArchiveEntry(path, &index, row)) continue;
      const ArchiveMount& m = MountTable[row];
      if (m.fd < 0) continue;
      const FpkEntry& e = m.entries[index];
      f->fd = m.fd;
      f->ownsFd = false;
      f->archived = true;
      f->scrambled = (e.flags & 1) != 0;
      f->row = row;
      f->entry = index;
      f->offset = e.offset;
      f->size = e.size;
      f->hostPath = m.hostPath;
      return true;
    }
  }
  return OpenLoose(path, f);
}

void ShowOpenErrorBox(const char* path) {
  char shown[kMaxPath + 1];
  CopySjisBounded(shown, sizeof shown, path);
  std::string text = std::string("Cannot open file '") + shown + "'";
  // The caption is the current application information key 0, not the
  // build's title: the window title, which follows that key (scripts may
  // change it).
  char caption[kCaptionSize] = {};
  const std::string title = PlatformWindowTitle();
  CopySjisBounded(caption, sizeof caption, title.c_str());
  PlatformMessageBox(text.c_str(), caption, kBoxRetryCancel);
  // Retry does not search again: either answer fails the open.
}

bool OpenForRead(const char* path, int searchArchives, int showError, OpenFile* f) {
  if (OpenData(path, searchArchives, f)) return true;
  if (showError) ShowOpenErrorBox(path);
  FileError = kFileErrorOpen;
  return false;
}

// Reads up to n bytes at offset; returns the number read, or -1 on error.
int64_t ReadAt(int fd, void* buf, size_t n, uint64_t offset) {
  uint8_t* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

// The number of bytes [offset, offset + n) selects from size bytes.
uint64_t Selected(uint64_t size, uint32_t offset, uint32_t length) {
  uint64_t n = offset < size ? size - offset : 0;
  if (length != 0 && length < n) n = length;
  return n;
}

// Reads the whole stored data of an open file into a new heap block, and
// descrambles a flagged entry (a refused image fails the read). The data's
// length goes to *length.
uint8_t* ReadWholeData(const OpenFile& f, uint64_t* length) {
  if (f.size > 0xFFFFFFFFu) {
    FileError = kFileErrorNoMemory;
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(malloc(f.size ? f.size : 1));
  if (!block) {
    FileError = kFileErrorNoMemory;
    return nullptr;
  }
  int64_t got = ReadAt(f.fd, block, f.size, f.offset);
  if (got < 0 || (f.scrambled && static_cast<uint64_t>(got) != f.size)) {
    free(block);
    FileError = kFileErrorRead;
    return nullptr;
  }
  uint32_t n = static_cast<uint32_t>(got);
  if (f.scrambled && !DescrambleBuffer(block, &n)) {
    free(block);
    FileError = kFileErrorRead;
    return nullptr;
  }
  *length = n;
  return block;
}

// The bytes a read of the open file selects, at the start of a new heap
// block (at least one byte allocated); their number goes to *sizeOut. Null
// with FileError set on failure.
uint8_t* ReadSelection(const char* path, const OpenFile& f, uint32_t offset, uint32_t length, uint32_t* sizeOut) {
  if (HasPathExtension(path, "fbx")) {
    uint64_t stored;
    uint8_t* packed = ReadWholeData(f, &stored);
    if (!packed) return nullptr;
    // Validity is the header's; an unpacked size of 0 is a valid empty file.
    if (!IsFbxImage(packed, stored)) {
      free(packed);
      FileError = kFileErrorBadFbx;
      return nullptr;
    }
    uint64_t unpacked = GetFbxUnpackedSize(packed, stored);
    if (unpacked > (stored - kFbxHeaderSize) * kFbxMaxRatio) {
      free(packed);
      FileError = kFileErrorBadFbx;
      return nullptr;
    }
    uint8_t* out = static_cast<uint8_t*>(malloc(unpacked ? unpacked : 1));
    if (!out || !DecodeFbx(out, packed, stored)) {
      free(out);
      free(packed);
      FileError = kFileErrorBadFbx;
      return nullptr;
    }
    free(packed);
    uint64_t n = Selected(unpacked, offset, length);
    if (n && offset) memmove(out, out + offset, n);
    *sizeOut = static_cast<uint32_t>(n);
    return out;
  }

  if (f.scrambled) {
    // The whole entry is descrambled first: a part of an image cannot be.
    uint64_t payload;
    uint8_t* block = ReadWholeData(f, &payload);
    if (!block) return nullptr;
    uint64_t n = Selected(payload, offset, length);
    if (n && offset) memmove(block, block + offset, n);
    *sizeOut = static_cast<uint32_t>(n);
    return block;
  }

  uint64_t n = Selected(f.size, offset, length);
  if (n > 0xFFFFFFFFu) {
    FileError = kFileErrorNoMemory;
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(calloc(n ? n : 1, 1));
  if (!block) {
    FileError = kFileErrorNoMemory;
    return nullptr;
  }
  int64_t got = ReadAt(f.fd, block, n, f.offset + offset);
  if (got < 0) {
    free(block);
    FileError = kFileErrorRead;
    return nullptr;
  }
  *sizeOut = static_cast<uint32_t>(got);
  return block;
}

void CopyOut(char* out, size_t outSize, const char* text) {
  if (out && outSize) CopySjisBounded(out, outSize, text);
}

}  // namespace

void* LoadDataFile(const char* path, int searchArchives, int showError, uint32_t* sizeOut, uint32_t offset,
                   uint32_t length, int /*searchAlternate*/) {
  FileError = kFileErrorNone;
  OpenFile f;
  if (!OpenForRead(path, searchArchives, showError, &f)) return nullptr;
  uint32_t n = 0;
  uint8_t* block = ReadSelection(path, f, offset, length, &n);
  if (!block) return nullptr;
  if (sizeOut) *sizeOut = n;
  return block;
}

void ReadDataFileInto(const char* path, int searchArchives, int showError, void* buffer, uint32_t capacity,
                      uint32_t* sizeOut, uint32_t offset, uint32_t length) {
  FileError = kFileErrorNone;
  OpenFile f;
  if (!OpenForRead(path, searchArchives, showError, &f)) return;
  if (!HasPathExtension(path, "fbx") && !f.scrambled) {
    // Straight into the caller's buffer, never past its capacity; a larger
    // selection reports its full size so that the caller refuses it.
    uint64_t n = Selected(f.size, offset, length);
    size_t want = n < capacity ? static_cast<size_t>(n) : capacity;
    int64_t got = ReadAt(f.fd, buffer, want, f.offset + offset);
    if (got < 0) {
      FileError = kFileErrorRead;
      return;
    }
    uint64_t size = static_cast<uint64_t>(got) == want ? n : static_cast<uint64_t>(got);
    if (sizeOut) *sizeOut = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
    return;
  }
  // Packed and scrambled data are read whole and then cut.
  uint32_t n = 0;
  uint8_t* block = ReadSelection(path, f, offset, length, &n);
  if (!block) return;
  memcpy(buffer, block, n < capacity ? n : capacity);
  free(block);
  if (sizeOut) *sizeOut = n;
}

int ProbeDataFile(const char* path, int searchArchives, int /*searchAlternate*/) {
  OpenFile f;
  return OpenData(path, searchArchives, &f) ? 1 : 0;
}

int LocateDataFile(const char* path, int searchArchives, DataFileLocation* out) {
  OpenFile f;
  if (!OpenData(path, searchArchives, &f)) return 0;
  if (out) *out = static_cast<const DataFileLocation&>(f);
  return 1;
}

int GetDataFileTime(int64_t* lastWriteOut, const char* path) {
  FileError = kFileErrorNone;
  OpenFile f;
  if (!OpenData(path, 1, &f)) {
    FileError = kFileErrorOpen;
    return 0;
  }
  struct stat st;
  if (fstat(f.fd, &st) != 0) {
    FileError = kFileErrorRead;
    return 0;
  }
  // 100-nanosecond units since 1601-01-01.
  constexpr int64_t kEpochDelta = 11644473600LL;
  if (lastWriteOut)
    *lastWriteOut = (static_cast<int64_t>(st.st_mtim.tv_sec) + kEpochDelta) * 10000000LL + st.st_mtim.tv_nsec / 100;
  return 1;
}

void FreeDataFile(void* buffer) { free(buffer); }

int WriteDataFile(const char* path, const void* buffer, uint32_t count) {
  FileError = kFileErrorNone;
  std::string host;
  if (!MapHostPathForWrite(path, &host)) {
    FileError = kFileErrorCreate;
    return 0;
  }
  int error = 0;
  if (!WriteHostFileAtomically(host, buffer, count, &error)) {
    FileError = error;
    return 0;
  }
  return 1;
}

void* ResizeHeapBlock(uint32_t flags, void* block, size_t oldSize, size_t newSize) {
  if (flags & kHeapReallocInPlaceOnly) {
    // The block keeps its address: only room the allocator already gave it
    // can be used.
    if (!block || malloc_usable_size(block) < newSize) return nullptr;
    if ((flags & kHeapZeroMemory) && newSize > oldSize) memset(static_cast<uint8_t*>(block) + oldSize, 0, newSize - oldSize);
    return block;
  }
  void* fresh = (flags & kHeapZeroMemory) ? calloc(newSize ? newSize : 1, 1) : malloc(newSize ? newSize : 1);
  if (fresh && block) memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
  free(block);
  return fresh;
}

void SetDataProbeObserver(DataProbeObserver observer, void* context) {
  g_probeContext = context;
  g_probeObserver = observer;
}

namespace {

// One row of the category table: a folder (empty or ending in '\') and a
// candidate extension with its dot (null keeps the name's own extension).
struct CategoryRow {
  const char* category;
  const char* folder;
  const char* extension;
};

constexpr CategoryRow kCategoryTable[] = {
    {"Script", "", nullptr},        {"Script", "Script\\", nullptr}, {"Script", "Script\\", ".FBX"},
    {"Script", "Script\\", ".GKS"}, {"Script", "Script\\", ".GKH"},  {"Script", "Script\\", ".GKI"},
    {"ScrBin", "ScrBin\\", ".FBX"}, {"ScrBin", "ScrBin\\", ".GKX"},  {"ScrBin", "ScrBin\\", ".IPT"},
    {"Graph", "", nullptr},         {"Graph", "Graph\\", nullptr},   {"Graph", "Graph\\", ".FBX"},
    {"Graph", "Graph\\", ".BMP"},   {"Graph", "Graph\\", ".PNG"},    {"Graph", "Graph\\", ".DDS"},
    {"Sound", "", nullptr},         {"Sound", "Sound\\", nullptr},   {"Sound", "Sound\\", ".WAV"},
    {"Sound", "Sound\\", ".OGG"},   {"BGM", "", nullptr},            {"BGM", "Sound\\", nullptr},
    {"BGM", "Sound\\", ".WAV"},     {"BGM", "Sound\\", ".OGG"},      {"SE", "", nullptr},
    {"SE", "Sound\\", nullptr},     {"SE", "Sound\\", ".WAV"},       {"SE", "Sound\\", ".OGG"},
    {"Voice", "", nullptr},         {"Voice", "Sound\\", nullptr},   {"Voice", "Sound\\", ".WAV"},
    {"Voice", "Sound\\", ".OGG"},   {"Movie", "", nullptr},          {"Movie", "Movie\\", nullptr},
    {"Movie", "Movie\\", ".MPG"},   {"Movie", "Movie\\", ".MPE"},    {"Movie", "Movie\\", ".MPA"},
    {"Movie", "Movie\\", ".MPEG"},  {"Movie", "Movie\\", ".AVI"},    {"Movie", "Movie\\", ".WMV"},
    {"Dat", "", nullptr},           {"Dat", "Dat\\", nullptr},       {"Dat", "Dat\\", ".FBX"},
    {"Dat", "Dat\\", ".DAT"},       {"Dat", "Dat\\", ".TXT"},        {"Dat", "Dat\\", ".CPD"},
    {"", "", nullptr},
};
static_assert(sizeof kCategoryTable / sizeof kCategoryTable[0] == 46);

bool SameCategory(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// Probes one candidate; true when found, with the flags of the hit.
bool ProbeCandidate(const std::string& candidate, bool searchArchives, uint32_t tableFlag, uint32_t* flags) {
  if (DataProbeObserver obs = g_probeObserver.load()) obs(candidate.c_str(), g_probeContext.load());
  if (candidate.size() > kMaxPath) return false;
  OpenFile f;
  if (!OpenData(candidate.c_str(), searchArchives, &f)) return false;
  *flags = (f.archived ? uint32_t(kResolveArchived) : 0u) | (f.scrambled ? uint32_t(kResolveScrambled) : 0u) | tableFlag;
  return true;
}

}  // namespace

int ResolveDataPath(char* out, size_t outSize, uint32_t* flagsOut, const char* name, const char* category,
                    uint32_t request) {
  if (flagsOut) *flagsOut = 0;
  CopyOut(out, outSize, name ? name : "");
  std::vector<std::string> parts;
  // Names with a drive, a root or a ".." step would reach files outside
  // the program folder; they are never found.
  if (!name || !SplitWindowsName(name, &parts)) return 0;
  bool archives = (request & 0x100) != 0;
  if (!category) category = "";
  HostProbeBatch batch;

  // Folder part (with its backslash), base name, extension (with its dot).
  const char* filePart = FindFileNamePart(name);
  std::string folder(name, static_cast<size_t>(filePart - name));
  const char* dot = nullptr;
  for (const char* p = filePart; *p;) {
    if (*p == '.') dot = p;
    p += (IsSjisLead(static_cast<uint8_t>(*p)) && p[1]) ? 2 : 1;
  }
  std::string base = dot ? std::string(filePart, static_cast<size_t>(dot - filePart)) : std::string(filePart);
  std::string given = dot ? std::string(dot) : std::string();

  uint32_t flags = 0;
  std::string candidate = name;
  auto finish = [&](bool found) {
    CopyOut(out, outSize, candidate.c_str());
    if (found && flagsOut) *flagsOut = flags;
    return found ? 1 : 0;
  };
  if (ProbeCandidate(candidate, archives, 0, &flags)) return finish(true);
  for (int pass = 0; pass < 2; ++pass) {
    for (const CategoryRow& row : kCategoryTable) {
      if (!SameCategory(row.category, category)) continue;
      candidate = (pass == 1 ? std::string(row.folder) : std::string()) + folder + base +
                  (row.extension ? row.extension : given);
      if (ProbeCandidate(candidate, archives, kResolveFromCategory, &flags)) return finish(true);
    }
  }
  return finish(false);
}
