// Global save data: what persists across plays and belongs to no one game
// state (read flags of pages, global flags and values, choice records), and
// the global save file that mirrors it. Once the scripts have enabled
// writing, every change rewrites the file at once.
//
// This header is narrow on purpose: the layers below the page layer (the
// window, text, sound) read their settings through these accessors.
#pragma once
#include <cstddef>
#include <cstdint>

#include "progress/global_numbers.h"

inline constexpr int kReadFlagCount = 20000;
inline constexpr int kGlobalFlagCount = 3200;
inline constexpr int kGlobalValueCount = 400;
inline constexpr int kChoiceRecordCount = 200;

struct ChoiceRecord {
  int32_t pageId;  // 0 = free entry
  uint32_t choiceBits;
};

// The four blocks. Bit sets are 32-bit words: bit n is bit n % 32 of word n / 32.
struct GlobalSaveDataRecord {
  uint32_t ReadFlags[kReadFlagCount / 32];
  uint32_t GlobalFlags[kGlobalFlagCount / 32];
  int32_t GlobalValues[kGlobalValueCount];
  ChoiceRecord ChoiceRecords[kChoiceRecordCount];
};

// Accessors. Numbers out of range read 0, change nothing and log.
int IsPageRead(int32_t page);
void MarkPageRead(int32_t page);
int GetGlobalFlag(int32_t flag);
void SetGlobalFlag(int32_t flag);
void ClearGlobalFlag(int32_t flag);
int32_t GetGlobalValue(int32_t index);
void SetGlobalValue(int32_t index, int32_t value);
// Stores the value without writing the file (a command that sets a range
// writes once); true when it changed. Out of range: false (logged).
bool StoreGlobalValue(int32_t index, int32_t value);

// The global save file: 6128 bytes, little-endian.
inline constexpr uint32_t kGlobalSaveFileSize = 6128;
inline constexpr uint32_t kGlobalSaveHeaderSize = 20;  // time and magic, scrambled with the trailer
inline constexpr uint32_t kGlobalSaveTimeOffset = 0;       // 6 x u16: year, month, day, hour, minute, second
inline constexpr uint32_t kGlobalSaveMagicOffset = 12;
inline constexpr uint32_t kGlobalSaveTrailerOffset = 20;
inline constexpr uint32_t kGlobalSaveReadFlagsOffset = 28;
inline constexpr uint32_t kGlobalSaveFlagsOffset = 2528;
inline constexpr uint32_t kGlobalSaveValuesOffset = 2928;
inline constexpr uint32_t kGlobalSaveChoicesOffset = 4528;

// 1 written; 0 when writing is disabled or the write failed (the file stays
// as it was, FileError tells why, and a DebugLog line says so).
int WriteGlobalSave();
// 1 when the file was read and accepted (its blocks then replace those in
// memory); 0 otherwise, the data in memory unchanged. A refused file in the
// save root is logged and moved aside.
int ReadGlobalSave();

