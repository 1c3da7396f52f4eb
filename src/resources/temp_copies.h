// Private temporary copies of data files: archived movies that are played
// from a file of their own. The copies live in one folder of this process,
// "vnengine-PID-RANDOM", made on first use with mode 0700 in the user's own
// folder (PlatformOpenUserFolder), and are created there exclusively with
// mode 0600, so no other user can plant, read or replace one. The folder is
// held open from its creation and every copy is made, opened and removed
// relative to it, so a link put in its place redirects nothing. Names are
// the callers' (a plain file name, no folder).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The private folder's host path (made now when it does not exist yet).
// false when it cannot be made.
bool PrivateTempFolder(std::string* folderOut);

enum : int {
  kTempCopyWritten = 1,    // the file is there, whole
  kTempCopyNameTaken = 0,  // a file of that name exists: try another name
  kTempCopyFailed = -1,    // it could not be made or written; nothing is left
};
// Creates `name` in the private folder and writes `size` bytes into it.
// A file not written whole is deleted again. pathOut gets the host path.
int WriteTempCopy(const char* name, const void* data, size_t size, std::string* pathOut);

// Deletes a copy that WriteTempCopy made (its host path); nothing for a
// path outside the private folder. 1 when a file was deleted.
int DeleteTempCopy(const char* hostPath);

// True when the path names a file directly inside the private folder.
bool IsTempCopyPath(const char* hostPath);

// Opens a copy (its host path) for reading, never through a link: a
// descriptor the caller closes, or -1 when it is no plain file of the
// private folder.
int OpenTempCopy(const char* hostPath);

// Deletes the private folder with whatever is left in it (shutdown).
void RemovePrivateTempFolder();

// Removes the private folders that runs no longer alive left in the user's
// folder (a run killed, or ended by a signal it could not catch). Start-up
// calls it; the folders of live runs stay.
void RemoveDeadRunsTempFolders();

// Test seam: a write fails as on a full disk once this many bytes of one
// copy are written (-1: off).
void SetTempCopyWriteLimit(int64_t bytes);
