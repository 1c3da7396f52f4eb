// FreeDB tables: n-dimensional tables of fixed-size elements that scripts
// allocate empty or load from text, in the data block slots (the header and
// the element order are those of simulation/freedb_tables.h). Sizes that
// scripts give are worked out in 64 bits; what does not fit a slot's 32-bit
// byte size is refused. Nothing here is saved.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulation/freedb_tables.h"

inline constexpr int64_t kFreeDBHeaderBytes = 12;  // tag, element size, n; then the n dimension sizes
inline constexpr int kFreeDBMaxColumns = 1024;      // columns of a load's format beyond these are not added

// The sizes of a table: 12 + 4n + element size x d0 x ... x d(n-1) bytes.
// False (logged) for negative values, a size beyond 32 bits, or an element
// count beyond the int32 result.
bool FreeDBTableSize(int64_t elementBytes, int64_t n, const int32_t* dims, uint64_t* byteSize,
                     int64_t* elementCount);

// The allocation: any block in the slot is released, then a zero-filled table
// of elements of elementBytes rounded up to a multiple of 4, with the header
// written. The element count, or 0 when the sizes are refused (the slot is
// then emptied), the slot is bad or the heap refuses (the slot keeps the new
// size with no block).
int64_t AllocFreeDBTable(int64_t slot, int32_t tag, int32_t elementBytes, int32_t n, const int32_t* dims);

// The release of sub-command 0xFFFF: the shared one, which clears the size
// too, so that no reader walks a size of nothing.
void ReleaseFreeDBTable(int64_t slot);

// The columns of a load's format: word offsets and kinds; the row has
// rowWords words. False for a text width below 0 (logged).
enum class FreeDBColumnKind : uint8_t { Integer, Float, Text };
struct FreeDBColumn {
  FreeDBColumnKind kind;
  uint32_t words;   // 1, or (N + 3) / 4 for a text column of N bytes
  uint64_t offset;  // in words from the row's start
};
struct FreeDBFormat {
  std::vector<FreeDBColumn> columns;
  uint64_t rowWords = 0;
};
bool ParseFreeDBFormat(const char* format, FreeDBFormat* out);

// The loader's work after the file is read: the text (its first zero byte,
// or size, ends it) read into rows by the format, shaped by n and dims
// (dims[n - 1] written back), and stored in the slot. The block, or null with
// the slot unchanged (no row, a refused format, a zero or negative size among
// d0 to d(n-2), rows beyond a 32-bit block); a heap refusal of the slot's own
// allocation leaves it with no block.
uint8_t* LoadFreeDBText(int64_t slot, const char* text, size_t size, int32_t tag, const char* format, int32_t n,
                        int32_t* dims);

// Sub-commands 256 (toRegisters) and 257: words firstWord + k of the element
// and registers firstRegister + k, k from 0 while k < count, skipping
// negative registers and words, stopping at register 5000 or the element's
// end. The number of words copied.
int32_t CopyFreeDBWords(uint8_t* element, uint32_t elementBytes, int32_t firstRegister, int32_t firstWord,
                        int32_t count, bool toRegisters);

// Sub-command 0x8000: a curve into the 8-byte entries {float, int32 0} of the
// table's elements, entries first to first + 4 x (count / 4) - 1 as four equal
// quarters; kinds 0x10 and 0x20, and any other kind the clamp of the Chr's
// scale. Entries before or past the block are not written; nothing when the
// Chr does not exist or the slot holds no table.
void FillFreeDBCurve(int64_t slot, int32_t kind, int32_t first, int32_t count, int32_t chr, int32_t p1, int32_t p2,
                     int32_t p3);
