// Palettes: blocks of n uint32 entries in a data block slot (blue in bits
// 0-7, green 8-15, red 16-23, alpha 24-31), loaded from headerless files of
// little-endian words in "Graph" or set entry by entry.
#pragma once
#include <cstdint>

// Entry operations: 1 blend, 2 add and 3 subtract work per channel and give
// entries 0x00RRGGBB; any other mode sets the entry to the colour whole.
inline constexpr int32_t kPalBlend = 1;
inline constexpr int32_t kPalAdd = 2;
inline constexpr int32_t kPalSubtract = 3;

// A palette of n zero entries (AllocDataBlock with 4n bytes). Null, with
// the slot unchanged, for n < 0 or 4n beyond 32 bits (logged).
uint8_t* AllocPalBlock(int64_t slot, int64_t n);

// The first size / 4 words of the bytes as a new palette in the slot
// (trailing bytes ignored; fewer than 4 bytes give 0 entries). The block,
// or null; countOut (when given) receives the entry count.
uint8_t* StorePalBlock(int64_t slot, const uint8_t* bytes, uint32_t size, int32_t* countOut);

// Reads the file `name` of "Graph" (one attempt) into a new palette in the
// slot. A name that does not resolve, a file that cannot be read and an
// empty file log "Palette Load Error:[name]" and leave the slot as it was,
// as does a bad slot. The block or null; countOut as StorePalBlock.
uint8_t* LoadPalBlock(int64_t slot, const char* name, int32_t* countOut);

// The entry after the operation with the colour and the amount (clamped to
// 0-255).
uint32_t PalEntryOp(uint32_t entry, uint32_t colour, int32_t mode, int32_t amount);

// Changes entry index of the slot's palette; null and nothing changed for a
// slot without a block or an index outside its entries (logged).
uint8_t* SetPalEntry(int64_t slot, int64_t index, uint32_t colour, int32_t mode, int32_t amount);

// Changes every entry i, in increasing order, for which ((i AND mask) OR
// orBits) equals match; null for a slot without a block (logged).
uint8_t* SetPalGroup(int64_t slot, uint32_t mask, uint32_t orBits, uint32_t match, uint32_t colour, int32_t mode,
                     int32_t amount);
