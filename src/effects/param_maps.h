// Two more kinds of data block: parameter maps, the displacement entries
// that extended mode 18 looks up by the colour of a map picture, and axis
// maps, grids of polar, rotation or tunnel coordinates followed by two
// arrays of value pairs (read by nothing but the scripts' own view of the
// block). Both are built whole by one command into a slot, replacing what
// it held.
#pragma once
#include <cstdint>

#include "effects/data_blocks.h"

// PrmMap: 2^(a + b + c) entries of 8 bytes {3 bytes zero, uint8 weight,
// int16 dx, int16 dy}; entry (i x 2^b + j) x 2^c + k for radius step i,
// direction j and fall-off step k.
inline constexpr int64_t kPrmMapEntryBytes = 8;
inline constexpr int64_t kPrmMapWeightAt = 3;
inline constexpr int64_t kPrmMapDxAt = 4;
inline constexpr int64_t kPrmMapDyAt = 6;
// a + b + c at most this: 8 x 2^(a + b + c) bytes fit the slot's size word.
inline constexpr int32_t kPrmMapMaxBits = 28;

struct PrmMapEntry {
  uint8_t weight = 0;
  int16_t dx = 0, dy = 0;
};
// The entry at index of a block read as a parameter map; false outside it.
bool ReadPrmMapEntry(const DataBlockView& map, int64_t index, PrmMapEntry* out);

// Builds the map: the weight falls from 255 at k = 0 to 0 at k = 2^c - 1
// along a parabola, and the offset is i x k / e along the direction
// j / (2^b - 1) of a turn. c = 0 gives every weight 255 and b = 0 every
// direction 0 (the values at k = 0 and j = 0). Refused (null, logged, the
// slot as it was) for a negative exponent, a + b + c above 28, or e = 0.
uint8_t* BuildPrmMap(int64_t slot, int32_t a, int32_t b, int32_t c, int32_t e);

// AxisMap: a 20-byte header {int16 width, height, x count, y count; uint32
// byte offsets from the block's start of the cells, the x array, the y
// array}, then width x height cells {int16 x index, y index} row by row,
// then x count and y count pairs {int16 first, second}.
inline constexpr int64_t kAxisMapHeaderBytes = 20;
struct AxisMapHeader {
  int16_t width, height, xCount, yCount;
  uint32_t cells, xArray, yArray;
};
inline constexpr int32_t kAxisMapPolar = 0;
inline constexpr int32_t kAxisMapRotation = 1;
inline constexpr int32_t kAxisMapTunnel = 16;
// The header of a block that is a whole axis map (its counts, offsets and
// size agree), or false.
bool ReadAxisMapHeader(const DataBlockView& map, AxisMapHeader* out);

// Builds an axis map of the kind (polar, rotation or tunnel) with the arrays
// zero. Refused (null, logged, the slot as it was) for a size or count
// outside 0-32767 or a byte size beyond 32 bits; null for any other kind.
uint8_t* BuildAxisMap(int64_t slot, int32_t kind, int32_t width, int32_t height, int32_t xCount, int32_t yCount);

// The array operations: op 256 + 16 n + p fills part p (0 the x array's
// first values, 1 its second, 2 and 3 the y array's) with n = 0 a constant,
// 1 a ramp, 2 a sine wave, 3 a decaying sine wave. False, and nothing
// changed, for any other op and for a slot without a whole axis map (logged).
bool FillAxisMapArray(int64_t slot, int32_t op, int32_t a, int32_t b, int32_t c, int32_t e);
