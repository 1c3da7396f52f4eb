#include "base/c_number.h"

namespace {

int DigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

const char* ReadCNumber(const char* p, int32_t* out) {
  const char* q = p;
  bool negative = false;
  if (*q == '+' || *q == '-') {
    negative = *q == '-';
    ++q;
  }
  int base = 10;
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && DigitValue(static_cast<uint8_t>(q[2])) < 16) {
    base = 16;
    q += 2;
  } else if (q[0] == '0') {
    base = 8;
  }
  if (DigitValue(static_cast<uint8_t>(*q)) >= base) return p;
  // The magnitude, held at 2^32 once it passes 32 bits: every such value
  // reads as 0xFFFFFFFF.
  uint64_t magnitude = 0;
  while (DigitValue(static_cast<uint8_t>(*q)) < base) {
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(static_cast<uint8_t>(*q)));
    if (magnitude > 0xFFFFFFFFull) magnitude = 0x100000000ull;
    ++q;
  }
  uint32_t bits;
  if (magnitude > 0xFFFFFFFFull)
    bits = 0xFFFFFFFFu;
  else if (negative)
    bits = 0u - static_cast<uint32_t>(magnitude);  // in range or not, strtoul negates the same way
  else
    bits = static_cast<uint32_t>(magnitude);
  *out = static_cast<int32_t>(bits);
  return q;
}
