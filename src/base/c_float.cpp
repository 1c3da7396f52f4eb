#include "base/c_float.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A literal beyond the double range: strtod of the same text in the "C"
// locale says whether it overflowed (an infinity) or underflowed (zero).
double OutOfRange(const char* first, const char* last, bool hex) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  std::string text = hex ? "0x" : "";
  text.append(first, last);
  return strtod_l(text.c_str(), nullptr, c);
}

}  // namespace

const char* ReadCFloat(const char* p, const char* end, double* out) {
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  }
  if (q >= end || *q == '+' || *q == '-') return p;
  double v = 0;
  std::from_chars_result r{q, std::errc::invalid_argument};
  bool hex = false;
  // "0x" counts only with a hexadecimal digit (or a point and one) after it;
  // otherwise the literal is the 0 before the x.
  if (end - q > 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X') &&
      (IsHexDigit(q[2]) || (q[2] == '.' && end - q > 3 && IsHexDigit(q[3])))) {
    r = std::from_chars(q + 2, end, v, std::chars_format::hex);
    hex = r.ec != std::errc::invalid_argument;
    if (hex) q += 2;
  }
  if (!hex) r = std::from_chars(q, end, v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return p;
  if (r.ec == std::errc::result_out_of_range) v = OutOfRange(q, r.ptr, hex);
  *out = negative ? -v : v;
  return r.ptr;
}
