// Raster tables: one row {int16 dx, int16 dy, int16 tag} per picture line,
// rows back to back (row r at byte 6r) in a data block slot. Scripts set
// rows one by one or change whole columns by operation codes; extended mode
// 22 draws each line shifted by its row while its tag lies in a window.
// Values keep their low 16 bits; the arithmetic that makes them is done in
// 64 bits first.
#pragma once
#include <cstdint>

#include "effects/data_blocks.h"

inline constexpr int64_t kRstExRowBytes = 6;

struct RstExRow {
  int16_t dx = 0, dy = 0, tag = 0;
};

// A table of `lines` zero rows (AllocDataBlock with 6 x lines bytes). Null,
// with the slot unchanged, for lines < 0 or 6 x lines beyond 32 bits
// (logged), and as AllocDataBlock gives it.
uint8_t* AllocRstExTable(int64_t slot, int64_t lines);
// With realloc 0 a slot that already holds a block of exactly 6 x lines
// bytes keeps it and its rows; otherwise a new table as AllocRstExTable.
// The slot's block, or null.
uint8_t* RstExAlloc(int64_t slot, int64_t lines, int32_t realloc);

// The whole rows of a slot's block (its size / 6); 0 without a block.
int64_t RstExRowCount(const DataBlockView& table);
// Row `line` of a block read as a table; a row past its rows (or before
// them) reads as zeros, as mode 22 takes it.
RstExRow RstExRowOrZero(const DataBlockView& table, int64_t line);

// One row of the slot's table; false, logged, for a slot outside 0-31, a
// slot without a block, or a line outside its rows.
bool RstExGetRow(int64_t slot, int64_t line, RstExRow* out);
bool RstExSetRow(int64_t slot, int64_t line, const RstExRow& row);

// The column operations of RstExAuto; one code per column in `ops` (bits 0-7
// dx, 8-15 dy, 16-23 tag), worked in that order on rows first to last - 1.
inline constexpr int32_t kRstExRamp = 16;
inline constexpr int32_t kRstExSquare = 32;
inline constexpr int32_t kRstExTriangle = 33;
inline constexpr int32_t kRstExSine = 34;
inline constexpr int32_t kRstExNoise = 35;
inline constexpr int32_t kRstExShuffle = 48;
inline constexpr int32_t kRstExBumps = 49;
inline constexpr int32_t kRstExScale = 50;
inline constexpr int32_t kRstExClear = 255;
inline constexpr int kRstExAutoValues = 6;  // V1 to V6
// Any other code leaves its column. first >= last changes nothing; first < 0
// or last past the rows, and a slot without a table, change nothing either
// and are logged (false). The noise, shuffle and bump codes draw RandomA:
// one draw per row for noise and shuffle, three per bump for the bumps.
bool RstExAuto(int64_t slot, uint32_t ops, int32_t first, int32_t last, const int32_t (&v)[kRstExAutoValues]);
