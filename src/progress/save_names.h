// The names of the save files: three sets (global file, slot files, the
// memory-save resume file) that scripts may rename with IFNameSet.
// Names are Windows names relative to the save root (the program folder,
// or the game's folder of the user's data).
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kSaveNameSetCount = 3;
inline constexpr size_t kSaveNameSize = 260;  // names are at most 259 bytes and the NUL
inline constexpr size_t kSaveExtensionSize = 4;
inline constexpr size_t kSaveMagicSize = 8;

inline constexpr int kSaveNameSetGlobal = 0;
inline constexpr int kSaveNameSetSlot = 1;
inline constexpr int kSaveNameSetResume = 2;

// Slot numbers that pick a set: -1 the global file, 0x10000 and up the
// resume file, any other value a slot file named by its low 8 bits.
inline constexpr int32_t kGlobalSaveSlot = -1;
inline constexpr int32_t kResumeSaveSlot = 0x10000;

struct SaveNameSetRecord {
  char folder[kSaveNameSize];
  char baseName[kSaveNameSize];
  char extension[kSaveExtensionSize];
  char magic[kSaveMagicSize];  // no terminator; compared as two words
};

// The set a slot number picks.
int SaveNameSetOfSlot(int32_t slot);

// Builds the save file's name into nameOut (260 bytes) and copies the set's
// magic to magicOut (8 bytes), each when given; with createFolders, every
// folder level of the name is made below the save root. A name that would
// not fit in 259 bytes comes out empty (logged), so nothing reads or writes
// it. Returns 1.
int MakeSaveFileName(char* nameOut, char* magicOut, int32_t slot, int createFolders);
