// FreeDB tables as the layers below the simulation read them: the stand
// pictures load their placement table "ch_pos" and look its rows up. A table
// is the block of a data block slot: the header {uint32 tag, uint32 element
// size, uint32 dimension count n, n x uint32 dimension sizes} with no
// padding, then the elements, the first index running fastest.
#pragma once
#include <cstdint>

// Loads the text table `name` of the category "Dat" into the slot with the
// format's columns (see LoadFreeDBText in simulation/freedb.h) and n
// dimensions, of which the caller gives d0 to d(n-1) in dims (n entries;
// null for n = 0). The last one is decided by the file and written back into
// dims[n - 1] (nothing for n = 0). The new block, or null: a file that does
// not resolve or cannot be read logs "GLine Load Error:[name]" and leaves
// the slot as it was, as does a refused format, text or shape.
uint8_t* LoadFreeDBTable(int64_t slot, const char* name, int32_t tag, const char* format, int32_t n, int32_t* dims);

// The element of the table in the slot at the given indexes, and its size in
// bytes through elementBytes (optional), or null when the slot holds no
// table, any of the table's n indexes is below 0 or not below its dimension,
// fewer than n indexes are given (indexes beyond n are not read), or the
// header does not describe the block (another kind's bytes).
uint8_t* FreeDBElement(int64_t slot, const int32_t* indexes, int64_t indexCount, uint32_t* elementBytes = nullptr);
