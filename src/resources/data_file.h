// The data-file layer: every reader and writer of game data goes through it.
// Names are Windows names (Shift-JIS, backslashes, any case); this layer
// alone turns them into Linux paths below the program folder.
#pragma once
#include <cstddef>
#include <cstdint>

// Last error of the calling thread: 0 none, 32 open failed, 33 read failed,
// 34 no memory, 48 create failed, 49 write failed, 1 bad FBX, 240-243 archives.
extern thread_local int FileError;

// ResolveDataPath flags.
enum : uint32_t {
  kResolveArchived = 0x100,
  kResolveScrambled = 0x200,
  kResolveFromCategory = 0x10000,
};

// Finds name in category; out receives the path to open (NUL-terminated,
// at most outSize - 1 bytes). Returns 1 found, 0 not found.
int ResolveDataPath(char* out, size_t outSize, uint32_t* flagsOut, const char* name, const char* category,
                    uint32_t request);

// Reads the file (offset 0 and length 0: all of it) into a new zero-filled
// buffer; null on failure. Release with FreeDataFile.
void* LoadDataFile(const char* path, int searchArchives, int showError, uint32_t* sizeOut, uint32_t offset,
                   uint32_t length, int searchAlternate = 0);

// Reads into the caller's buffer of `capacity` bytes, never past it. sizeOut
// is written only on success (a file larger than the buffer reports its
// larger size so that a caller's size test refuses it).
void ReadDataFileInto(const char* path, int searchArchives, int showError, void* buffer, uint32_t capacity,
                      uint32_t* sizeOut, uint32_t offset, uint32_t length);

int ProbeDataFile(const char* path, int searchArchives, int searchAlternate = 0);

// Last-write time of the file (an archived entry: its archive's), as
// 100-nanosecond units since 1601 like the stored times. 1 or 0.
int GetDataFileTime(int64_t* lastWriteOut, const char* path);

void FreeDataFile(void* buffer);

// Replaces the file atomically (temporary file, flush, rename). Returns 1,
// or 0 with FileError 48/49 and the old file untouched.
int WriteDataFile(const char* path, const void* buffer, uint32_t count);
