// Windows names to host paths. Names inside the engine keep their Windows
// form (Shift-JIS, backslashes, any case); only this module turns them into
// paths below the current folder (the program folder), matching each
// component without regard to ASCII case against what is on disk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Splits a relative Windows name at '\' and '/' (stepping over whole
// Shift-JIS characters). Empty components in the middle are dropped; a name
// that ends in a separator gets an empty last component. Refuses (false)
// names that could leave the program folder: a drive or any ':', a leading
// separator, a ".." component.
bool SplitWindowsName(const char* name, std::vector<std::string>* parts);

// Host path of an existing file or folder for the Windows name; false when
// the name is refused or some component does not exist. Names are below the
// current folder, or below the host folder `base` when one is given.
bool MapExistingHostPath(const char* name, std::string* hostOut, const std::string& base = std::string());

// Host path for a file to be written: every folder must exist; the last
// component is the existing entry of that name in any case, or else the
// name as given. False when refused or a folder is missing.
bool MapHostPathForWrite(const char* name, std::string* hostOut, const std::string& base = std::string());

// Appends the folder component (Shift-JIS) to host, creating the folder when
// no entry of that name exists in any case. False when it cannot be made or
// the name is taken by something that is not a folder.
bool EnsureHostFolder(std::string* host, const std::string& componentSjis);

// Makes every folder level of the name's folder part (the last component
// is a file name) below base (empty: the current folder). False when the
// name is refused or a level cannot be made.
bool EnsureHostFolderChain(const char* name, const std::string& base);

struct stat;
// Opens an existing plain file for reading. A named pipe, a device, a folder
// or anything else that is not a regular file is refused before it is opened,
// and the open itself cannot block (a pipe put in the file's place between
// the look and the open is refused too), so no such file stalls a reader.
// -1 when refused or not opened; *stOut (may be null) gets the file's status.
int OpenPlainFile(const std::string& host, struct stat* stOut);

// Writes the file atomically: a temporary file beside it (a leftover of a
// writer that was killed is removed first), fsync, rename over the old
// file, fsync of the folder. True on success; false leaves the old file and
// no temporary, with the FileError code in *errorOut (kFileErrorCreate,
// kFileErrorWrite).
bool WriteHostFileAtomically(const std::string& host, const void* buffer, uint32_t count, int* errorOut);

// Forgets the cached listing of the host folder (after writing into it).
void ForgetHostFolder(const std::string& hostFolder);

// While one lives on a thread, each folder is checked against the disk at
// most once by that thread's look-ups (one resolution probes a dozen names
// in the same few folders).
class HostProbeBatch {
 public:
  HostProbeBatch();
  ~HostProbeBatch();
  HostProbeBatch(const HostProbeBatch&) = delete;
  HostProbeBatch& operator=(const HostProbeBatch&) = delete;

 private:
  uint64_t outer_;
};
