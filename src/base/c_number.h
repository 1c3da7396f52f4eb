// The C-literal integer reader shared by every text format the engine reads
// numbers from (scripts, the schedule file, data tables): what the original
// tools read with strtol on a 32-bit long, and read again with strtoul when
// the value overflows the signed range.
#pragma once
#include <cstdint>

// Reads an optional sign ('+' or '-'), then "0x" or "0X" and hexadecimal
// digits, a leading "0" and octal digits, or decimal digits. No blanks are
// skipped before it; callers skip their own.
//
// Values inside the signed 32-bit range are read as they are. Beyond it the
// text is read as unsigned 32-bit: a magnitude up to 0xFFFFFFFF gives its
// bits (negated for a '-' sign, as strtoul does), a larger one 0xFFFFFFFF.
// So "0xFFFFFFFF" and "4294967295" both give -1, "-2147483649" gives
// 0x7FFFFFFF.
//
// Returns the position after the number, or p itself when no number starts
// there (a lone sign, a letter, the end); *out is then left untouched. "0x"
// without a hexadecimal digit after it is the number 0 followed by 'x'.
const char* ReadCNumber(const char* p, int32_t* out);
