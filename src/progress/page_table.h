// The page table: for every page id, the script that holds it (by its
// catalogue key), where its IPageStart sits in that script's code and its
// page flags. Read from the cache file "PageInfo" or built by scanning the
// catalogue's scripts.
#pragma once
#include <cstdint>

inline constexpr int32_t kPageCount = 20000;  // page ids 0 to 19999
inline constexpr uint32_t kPageInfoSize = 240008;
inline constexpr uint32_t kPageInfoKeysOffset = 8;
inline constexpr uint32_t kPageInfoOffsetsOffset = 80008;
inline constexpr uint32_t kPageInfoFlagsOffset = 160008;

// PageFlags bits.
inline constexpr int32_t kPageFlagContinued = 0x1;
inline constexpr int32_t kPageFlagHistoryStop = 0x2;
inline constexpr int32_t kPageFlagWaitCursorMask = 0xF00;
inline constexpr int32_t kPageFlagNoImage = 0x10000;
inline constexpr int32_t kPageFlagNoHistory = 0x20000;

struct PageTableRecord {
  int32_t key[kPageCount];         // catalogue key word of the page's script; 0 = none
  int32_t codeOffset[kPageCount];  // byte offset of its IPageStart's first operand word
  int32_t flags[kPageCount];
};

// Fills the table from "PageInfo" (exactly 240008 bytes) or else by the
// scan. Returns 1.
int BuildPageTable();

// The code position (CodePos: byte offset + 1) of the page's IPageStart in
// the script of the slot, or 0 (none) unless the page belongs to that
// script, its offset lies inside the code on a word boundary and an
// IPageStart of that page stands there. flagsOut (when given) receives the
// page's flags, 0 for a page id out of range.
uint32_t LocatePageCode(int slotNumber, int32_t page, int32_t* flagsOut);

// The page's flags, 0 out of range.
int32_t GetPageFlags(int32_t page);
