// FPK archives and the mount table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kMountRows = 64;

// One directory entry; the offset is made absolute (from the start of the
// archive file) when the directory is read.
struct FpkEntry {
  uint32_t flags = 0;  // bit 0: the data is scrambled
  uint64_t offset = 0;
  uint32_t size = 0;
  char name[13] = {};  // 12 name bytes and a terminator
};

// One row of the mount table.
struct ArchiveMount {
  std::string path;      // the archive file's name as mounted (Windows form)
  std::string hostPath;  // the same file on this system
  int fd = -1;           // open for the row's lifetime; read with pread only
  std::vector<FpkEntry> entries;
  std::string prefix;       // lookup prefix (Windows form)
  std::string prefixLower;  // the same with A-Z made lower case
};

// Filled at start-up before any other thread reads data, emptied at exit;
// lookups read it without a lock.
extern ArchiveMount MountTable[kMountRows];

// Mounts the archive file (relative to the program folder) into firstRow and
// its nested archives, breadth-first, into the rows after it. Returns the
// rows used; 0 on failure, with every row it had filled cleared again.
int MountArchive(const char* path, int firstRow);
void UnmountArchive(int row);
void UnmountAllArchives();

// Mounts the start-up archives in their override order; returns the rows used.
int MountStartupArchives();
// The archive names MountStartupArchives tries, in order.
const std::vector<std::string>& StartupArchiveNames();

// 1 and the entry's index when the row holds an entry whose prefix + name
// equals path without regard to ASCII case; else 0.
int FindArchiveEntry(const char* path, uint32_t* indexOut, int row);
