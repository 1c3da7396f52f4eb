// The save root and the files below it: the engine's own files (the global
// save, slot saves) live in the program folder when a file can be made
// there, else in the game's folder of the user's data,
// $XDG_DATA_HOME/vorlane/<program folder's last name>/ (~/.local/share when
// XDG_DATA_HOME is unset or not absolute), made with mode 0700. Names and
// bytes are the same in both places. Names are Windows names relative to
// the root; a name that would leave it (a drive, a root, a ".." step) is
// refused.
#pragma once
#include <cstdint>
#include <string>

enum SaveRootKind : int {
  kSaveRootProgramFolder = 1,
  kSaveRootUserData = 2,
};

// Chooses the root once at start-up (the current folder is the program
// folder, whose path is given). Returns the kind chosen; when the user data
// folder cannot be made either, the program folder stays the root.
int ChooseSaveRoot(const char* programFolder);
int GetSaveRootKind();
// Host path of the root; empty for the program folder (the current folder).
const char* GetSaveRootPath();
// Back to the program folder.
void ResetSaveRoot();
// Test seam: the program folder counts as one where no file can be made
// (tests run as root, who can write anywhere).
void SetProgramFolderReadOnlyForTests(bool readOnly);

// As on Windows, dots and spaces that end a name's last component are not
// part of the file's name on disk: the resume file "00." is "00".

// Replaces the file below the root atomically (as WriteDataFile does).
// 1, or 0 with FileError kFileErrorCreate (refused name, missing folder,
// cannot create) or kFileErrorWrite, the old file untouched.
int WriteSaveFile(const char* name, const void* buffer, uint32_t count);

// Reads the file below the root as it lies (no archive, no unpacking) into
// the buffer, never past capacity. 1 read, with the file's whole size in
// *sizeOut (larger than capacity for a larger file); 0 with FileError
// kFileErrorOpen when there is no such file, kFileErrorRead when it cannot
// be read.
int ReadSaveFile(const char* name, void* buffer, uint32_t capacity, uint32_t* sizeOut);

// Deletes the file below the root. 1 deleted, 0 when there is none or it
// cannot be deleted.
int DeleteSaveFile(const char* name);

// Makes every folder level of the name below the root. 1 or 0.
int CreateSaveFolders(const char* name);

// Renames the file below the root to its name + suffix (+ "-2", "-3", ...
// when that is taken). 1 moved, with both whole paths on the host (UTF-8) in
// *from and *to when given; 0 not.
int MoveSaveFileAside(const char* name, const char* suffix, std::string* from = nullptr, std::string* to = nullptr);

// ".bad-" + the local date and time ("YYYYMMDD-HHMMSS"), the suffix of a
// refused save file moved aside.
void MakeBadFileSuffix(char* out, uint32_t size);
