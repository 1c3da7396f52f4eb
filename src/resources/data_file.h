// The data-file layer: every reader and writer of game data goes through it.
// Names are Windows names (Shift-JIS, backslashes, any case); this layer
// alone turns them into Linux paths below the program folder (the current
// folder). Names that could leave it (a drive, a leading backslash, a ".."
// step) are never found and never written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Last error of the calling thread, one of the values below.
extern thread_local int FileError;
enum : int {
  kFileErrorNone = 0,
  kFileErrorBadFbx = 1,
  kFileErrorOpenCancelled = 16,  // the open-error box was cancelled
  kFileErrorOpen = 32,
  kFileErrorRead = 33,           // also a scrambled entry refused
  kFileErrorNoMemory = 34,
  kFileErrorCreate = 48,
  kFileErrorWrite = 49,
  kFileErrorArchiveNotFound = 240,
  kFileErrorArchiveUnreadable = 241,
  kFileErrorDirectoryNoMemory = 242,
  kFileErrorBadArchive = 243,  // header or directory
  kFileErrorNoMountRow = 244,
};

// ResolveDataPath flags.
enum : uint32_t {
  kResolveArchived = 0x100,
  kResolveScrambled = 0x200,
  kResolveFromCategory = 0x10000,
};
// The request word every caller passes; of it only 0x100 (search the
// archives) has an effect.
inline constexpr uint32_t kResolveRequest = 0x1010100;

// Finds name in category; out receives the path to open (NUL-terminated,
// at most outSize - 1 bytes). Returns 1 found, 0 not found (out then holds
// the last candidate tried).
int ResolveDataPath(char* out, size_t outSize, uint32_t* flagsOut, const char* name, const char* category,
                    uint32_t request);

// Reads the file (offset 0 and length 0: all of it) into a new zero-filled
// buffer; null on failure. Release with FreeDataFile. Scrambled archive
// entries are descrambled and names with the extension FBX unpacked. There
// is no alternate folder, so searchAlternate finds nothing more.
void* LoadDataFile(const char* path, int searchArchives, int showError, uint32_t* sizeOut, uint32_t offset,
                   uint32_t length, int searchAlternate = 0);

// Reads into the caller's buffer of `capacity` bytes, never past it. sizeOut
// is written only on success (a file larger than the buffer reports its
// larger size so that a caller's size test refuses it).
void ReadDataFileInto(const char* path, int searchArchives, int showError, void* buffer, uint32_t capacity,
                      uint32_t* sizeOut, uint32_t offset, uint32_t length);

int ProbeDataFile(const char* path, int searchArchives, int searchAlternate = 0);

// Last-write time of the file (an archived entry: its archive's), as
// 100-nanosecond units since 1601 like the stored times, to the full
// resolution of the file system's time stamps. 1 or 0.
int GetDataFileTime(int64_t* lastWriteOut, const char* path);

void FreeDataFile(void* buffer);

// Replaces the file atomically: a temporary file beside it, fsync, rename,
// fsync of the folder; a temporary that a killed writer left for this file
// is removed first. Returns 1, or 0 with FileError kFileErrorCreate or
// kFileErrorWrite and the old file untouched.
int WriteDataFile(const char* path, const void* buffer, uint32_t count);

// Test seams of the writers (WriteDataFile and the save files): the
// observer sees every write as it starts (host path and size; null to
// stop); a failure limit >= 0 makes every write fail after that many bytes,
// as a full disk would (-1: off).
using DataWriteObserver = void (*)(const char* hostPath, uint32_t count, void* context);
void SetDataWriteObserver(DataWriteObserver observer, void* context);
void SetDataWriteFailure(int64_t afterBytes);

// Heap blocks (LoadDataFile's buffers are of this heap).
enum : uint32_t {
  kHeapNoSerialize = 0x1,
  kHeapZeroMemory = 0x8,
  kHeapReallocInPlaceOnly = 0x10,
};
// In place only: the block keeps its address or the call fails (null) and
// the block stays. Otherwise a new block gets the smaller size's bytes and
// the old block is freed even when the allocation failed, so the old
// pointer is never valid afterwards. A null block is allocated afresh.
void* ResizeHeapBlock(uint32_t flags, void* block, size_t oldSize, size_t newSize);

// Where a data file lies: an archive row's entry or a loose file.
struct DataFileLocation {
  bool archived = false;
  bool scrambled = false;
  int row = -1;           // mount row
  uint32_t entry = 0;     // entry index in the row
  std::string hostPath;   // the file that holds the data (the archive, or the loose file)
  uint64_t offset = 0;    // of the data in that file
  uint64_t size = 0;      // stored size
};
// Finds the file as an open would (archives in mount order when asked, then
// the loose file). 1 or 0.
int LocateDataFile(const char* path, int searchArchives, DataFileLocation* out);

// Diagnostics: every candidate ResolveDataPath probes is passed to the
// observer (null to stop). Meant for tests and tools on the main thread.
using DataProbeObserver = void (*)(const char* candidate, void* context);
void SetDataProbeObserver(DataProbeObserver observer, void* context);
