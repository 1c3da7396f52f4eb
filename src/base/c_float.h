// The C-literal floating-point reader of the text formats: what strtod reads
// in the "C" locale, whatever locale the process runs in.
#pragma once

// Reads an optional sign, then a decimal literal ("1.5", ".5", "5.", "1e-3"),
// a hexadecimal one ("0x1.8p1"), or "inf", "infinity", "nan", "nan(...)" in
// any case, from [p, end). No blanks are skipped before it. Values beyond
// the double range give an infinity, values below it zero, both with their
// sign, as strtod does.
//
// Returns the position after the literal, or p itself when none starts there
// (*out then untouched).
const char* ReadCFloat(const char* p, const char* end, double* out);
