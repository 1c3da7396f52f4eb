// Placeholder bodies until the data-file layer lands; delete this file then.
#include <cstdlib>
#include <cstring>

#include "resources/archive.h"
#include "resources/data_file.h"
#include "resources/paths.h"
#include "resources/scrambler.h"

// Each thread has its own copy, so a failure on one thread does not show on another.
thread_local int FileError = 0;
// Reports failure with an empty path and zero flags; outSize may be 0, and then out is not
// touched.
int ResolveDataPath(char* out, size_t outSize, uint32_t* flagsOut, const char* name, const char*, uint32_t) {
  if (outSize) out[0] = 0;
  if (flagsOut) *flagsOut = 0;
  return 0;
}
// The size output is left unwritten, so callers must go by the null result.
void* LoadDataFile(const char*, int, int, uint32_t*, uint32_t, uint32_t, int) { FileError = 32; return nullptr; }
void ReadDataFileInto(const char*, int, int, void*, uint32_t, uint32_t*, uint32_t, uint32_t) { FileError = 32; }
int ProbeDataFile(const char*, int, int) { return 0; }
int GetDataFileTime(int64_t*, const char*) { return 0; }
// Takes only malloc-family memory or null.
void FreeDataFile(void* buffer) { free(buffer); }
int WriteDataFile(const char*, const void*, uint32_t) { FileError = 48; return 0; }
int MountArchive(const char*, int) { return 0; }
void UnmountArchive(int) {}
void UnmountAllArchives() {}
int MountStartupArchives() { return 0; }
int SetScrambleKeyMode(int mode) { return mode; }
int SetTrailerWordMode(int mode) { return mode; }
void DeriveScrambleKey(uintptr_t) {}
void DeriveTrailerWord(uintptr_t) {}
// Points at the terminator, so callers see an empty extension instead of null; path itself must
// not be null.
const char* FindPathExtension(const char* path) { return path + strlen(path); }
const char* FindFileNamePart(const char* path) { return path; }
int CreateDirectoryChain(const char*) { return 0; }
