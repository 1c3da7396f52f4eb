// Line tables: rows of eight int32 values in a data block slot (32 bytes a
// row, the row count the byte size / 32), zero-filled when allocated, filled
// from registers or from a text file of "Dat". The polyline and instance
// modes read any block as rows of their own, so a table whose values are
// laid out for them (floats as their bit patterns) can feed them.
//
// The text: blanks are spaces and tabs, a line ends at CR or LF; "//" where
// a value could start runs to the line end; a value is a C integer (decimal,
// "0x" hexadecimal or leading-0 octal, with a sign; beyond the signed range
// read as unsigned 32-bit, beyond 32 bits all bits set) or "*", the value of
// the same column in the row above (0 in the first row); after a value come
// blanks and at most one comma. Eight values end a row; a line end (or the
// end of the text) after one to seven ends it too, its other columns taken
// from the row above (0 in the first row). Any other character is passed
// over (a double-byte character whole). The text ends at its first 0 byte.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr int32_t kLTblColumns = 8;
inline constexpr int64_t kLTblRowBytes = 32;

// A table of `rows` zero rows. Null with the slot kept for rows < 0 or a
// size past 32 bits (logged), and as AllocDataBlock otherwise.
uint8_t* AllocLTblBlock(int64_t slot, int64_t rows);

// The rows of a text of `size` bytes (read up to its first 0 byte, never
// past size), eight values a row, into *values. False, with *values cleared,
// when the rows would not fit a block's 32-bit byte size.
bool ParseLTblText(const uint8_t* text, size_t size, std::vector<int32_t>* values);

// The rows of the text as the slot's new table, the old block released;
// rowsOut (when given) receives the row count. Null with the slot kept when
// the rows do not fit (logged), as AllocDataBlock otherwise.
uint8_t* StoreLTblText(int64_t slot, const uint8_t* text, uint32_t size, int32_t* rowsOut);

// The file `name` of "Dat" (one attempt) as the slot's new table. A name
// that does not resolve, a file that cannot be read and an empty file load
// nothing (logged): null, the slot kept and rowsOut not written.
uint8_t* LoadLTblBlock(int64_t slot, const char* name, int32_t* rowsOut);

// The eight columns of a row; false, nothing written, for a slot without a
// block or a row outside it (logged).
bool SetLTblRow(int64_t slot, int64_t row, const int32_t* values);
// Column `column` of rows first to first + count - 1 set to value; count <= 0
// changes nothing. Rows outside the table and columns outside 0-7 are not
// written (logged).
void SetLTblColumn(int64_t slot, int64_t first, int64_t count, int64_t column, int32_t value);
