#include "resources/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "base/sjis.h"
#include "resources/data_file.h"
#include "resources/host_files.h"
#include "resources/paths.h"

ArchiveMount MountTable[kMountRows];

namespace {

constexpr uint32_t kMinHeaderSize = 21;
constexpr uint32_t kMaxHeaderSize = 280;
constexpr uint32_t kEntrySize = 24;
constexpr size_t kMaxPrefix = 259;

uint8_t Lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c - 'A' + 'a') : c; }

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadAt(int fd, void* buf, size_t n, uint64_t offset) {
  uint8_t* p = static_cast<uint8_t*>(buf);
  while (n > 0) {
    ssize_t r = pread(fd, p, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    offset += static_cast<uint64_t>(r);
  }
  return true;
}

// Compares an entry's name with the rest of a path (after the row's
// prefix) as the directory's sort order does: bytes as unsigned values after
// mapping A-Z to lower case.
int CompareName(const FpkEntry& e, const uint8_t* rest) {
  for (size_t j = 0;; ++j) {
    uint8_t k = Lower(static_cast<uint8_t>(e.name[j]));
    uint8_t p = Lower(rest[j]);
    if (k != p) return k < p ? -1 : 1;
    if (k == 0) return 0;
  }
}

// Reads one header and directory at `base` of the open file into the row.
// `extent` is the number of bytes the archive may occupy from base (the
// file's rest, or the nested entry's size); the count, the prefix and every
// entry must lie inside it.
bool ReadArchiveDirectory(int fd, int row, const std::string& path, const std::string& hostPath,
                          const std::string& prefix, uint64_t base, uint64_t extent) {
  UnmountArchive(row);
  uint8_t head[kMaxHeaderSize];
  if (extent < 12 || !ReadAt(fd, head, 12, base)) {
    FileError = kFileErrorArchiveUnreadable;
    return false;
  }
  uint32_t h = U32(head + 8);
  if (memcmp(head, "FPK\0", 4) != 0 || memcmp(head + 4, "0100", 4) != 0 || h < kMinHeaderSize ||
      h > kMaxHeaderSize) {
    FileError = kFileErrorBadArchive;
    return false;
  }
  if (h > extent || !ReadAt(fd, head + 12, h - 12, base + 12)) {
    FileError = kFileErrorArchiveUnreadable;
    return false;
  }
  uint32_t count = U32(head + 12);
  const uint8_t* namePrefix = head + 20;
  size_t namePrefixLen = strnlen(reinterpret_cast<const char*>(namePrefix), h - 20);
  if (namePrefixLen == h - 20) {  // the prefix must end inside the header
    FileError = kFileErrorBadArchive;
    return false;
  }
  if (count > (extent - h) / kEntrySize) {  // the directory cannot be there
    FileError = kFileErrorArchiveUnreadable;
    return false;
  }
  std::vector<uint8_t> raw;
  std::vector<FpkEntry> entries;
  try {
    raw.resize(size_t(count) * kEntrySize);
    entries.resize(count);
  } catch (const std::bad_alloc&) {
    FileError = kFileErrorDirectoryNoMemory;
    return false;
  }
  if (count && !ReadAt(fd, raw.data(), raw.size(), base + h)) {
    FileError = kFileErrorArchiveUnreadable;
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = raw.data() + size_t(i) * kEntrySize;
    FpkEntry& e = entries[i];
    e.flags = U32(r);
    uint32_t off = U32(r + 4);
    e.size = U32(r + 8);
    if (uint64_t(off) + e.size > extent) {  // data outside the archive
      FileError = kFileErrorBadArchive;
      return false;
    }
    e.offset = base + off;
    memcpy(e.name, r + 12, 12);
    e.name[12] = '\0';
  }
  ArchiveMount& m = MountTable[row];
  m.path = path;
  m.hostPath = hostPath;
  // The file already checked and read, not whatever the path leads to now.
  m.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (m.fd < 0) {
    m = ArchiveMount();
    FileError = kFileErrorArchiveNotFound;
    return false;
  }
  std::string full = prefix + std::string(reinterpret_cast<const char*>(namePrefix), namePrefixLen);
  m.prefix.assign(full.c_str(), SjisCutLength(full.c_str(), full.size(), kMaxPrefix));
  m.prefixLower = m.prefix;
  for (char& c : m.prefixLower) c = static_cast<char>(Lower(static_cast<uint8_t>(c)));
  m.entries = std::move(entries);
  return true;
}

}  // namespace

int MountArchive(const char* path, int firstRow) {
  FileError = kFileErrorNone;
  if (firstRow < 0 || firstRow >= kMountRows) {
    FileError = kFileErrorNoMountRow;
    return 0;
  }
  std::string host;
  int fd = -1;
  struct stat st;
  if (MapExistingHostPath(path, &host)) fd = OpenPlainFile(host, &st);
  if (fd < 0) {
    FileError = kFileErrorArchiveNotFound;
    return 0;
  }
  const char* namePart = FindFileNamePart(path);
  std::string prefix(path, static_cast<size_t>(namePart - path));
  uint64_t fileSize = static_cast<uint64_t>(st.st_size);

  int last = firstRow;
  bool ok = ReadArchiveDirectory(fd, firstRow, path, host, prefix, 0, fileSize);
  // Archive starts already mounted by this call: a nested entry that points
  // back at one of them would mount it again and again.
  std::set<uint64_t> starts{0};
  for (int r = firstRow; ok && r <= last; ++r) {
    for (size_t i = 0; ok && i < MountTable[r].entries.size(); ++i) {
      const FpkEntry& e = MountTable[r].entries[i];
      if (!HasPathExtension(e.name, "fpk")) continue;
      if (!starts.insert(e.offset).second) {
        FileError = kFileErrorBadArchive;
        ok = false;
      } else if (last + 1 >= kMountRows) {
        FileError = kFileErrorNoMountRow;
        ok = false;
      } else {
        ++last;
        ok = ReadArchiveDirectory(fd, last, path, host, MountTable[r].prefix, e.offset, e.size);
      }
    }
  }
  close(fd);
  if (!ok) {
    for (int r = firstRow; r <= last; ++r) UnmountArchive(r);
    return 0;
  }
  return last - firstRow + 1;
}

void UnmountArchive(int row) {
  if (row < 0 || row >= kMountRows) return;
  ArchiveMount& m = MountTable[row];
  if (m.fd >= 0) close(m.fd);
  m = ArchiveMount();
}

void UnmountAllArchives() {
  for (int r = 0; r < kMountRows; ++r) UnmountArchive(r);
}

const std::vector<std::string>& StartupArchiveNames() {
  static const std::vector<std::string> names = {
      "QX7D_AD9.fpk", "QX7D_AD8.fpk", "QX7D_AD7.fpk", "QX7D_AD6.fpk", "QX7D_AD5.fpk",
      "QX7D_AD4.fpk", "QX7D_AD3.fpk", "QX7D_AD2.fpk", "QX7D_AD1.fpk", "QX7D_Sys.fpk",
      "QX7D_Grp.fpk", "QX7D_Snd.fpk", "QX7D_Vo1.fpk", "QX7D_Bgm.fpk"};
  return names;
}

int MountStartupArchives() {
  int next = 0;
  for (const std::string& name : StartupArchiveNames()) {
    if (next >= kMountRows) break;
    next += MountArchive(name.c_str(), next);
  }
  return next;
}

int FindArchiveEntry(const char* path, uint32_t* indexOut, int row) {
  if (row < 0 || row >= kMountRows) return 0;
  const ArchiveMount& m = MountTable[row];
  if (m.entries.empty()) return 0;
  // Every key of the row begins with its prefix: a path without it matches
  // none, and a path with it compares as its rest does with the names.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(path);
  const uint8_t* pre = reinterpret_cast<const uint8_t*>(m.prefixLower.c_str());
  for (; *pre; ++pre, ++p) {
    if (Lower(*p) != *pre) return 0;
  }
  uint32_t lo = 0, hi = static_cast<uint32_t>(m.entries.size()) - 1, mid = hi / 2;
  while (lo < hi) {
    int c = CompareName(m.entries[mid], p);
    if (c == 0) break;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
    mid = (lo + hi) / 2;
  }
  if (CompareName(m.entries[mid], p) != 0) return 0;
  if (indexOut) *indexOut = mid;
  return 1;
}
