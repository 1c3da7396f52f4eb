/*
 * Steps through Shift-JIS text from its start, one or two bytes at a time, since a second byte
 * alone can look like ASCII; both copies cut through SjisCutLength.
 */
#include "base/sjis.h"

#include <cstring>

size_t SjisCutLength(const char* s, size_t len, size_t maxBytes) {
  size_t limit = len < maxBytes ? len : maxBytes;
  size_t i = 0;
  while (i < limit) {
    size_t step = IsSjisLead(static_cast<uint8_t>(s[i])) ? 2 : 1;
    // A pair split by the limit is left out whole.
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

size_t CopySjisBoundedN(char* dst, size_t cap, const char* src, size_t srcLen) {
  if (cap == 0) return 0;
  size_t n = SjisCutLength(src, srcLen, cap - 1);
  memmove(dst, src, n);
  dst[n] = '\0';
  return n;
}

size_t CopySjisBounded(char* dst, size_t cap, const char* src) {
  if (cap == 0) return 0;
  size_t len = strnlen(src, cap);  // more than cap - 1 bytes are cut anyway
  return CopySjisBoundedN(dst, cap, src, len);
}

bool SjisEqualNoCase(const char* a, const char* b) {
  auto fold = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c; };
  for (;;) {
    const uint8_t x = static_cast<uint8_t>(*a), y = static_cast<uint8_t>(*b);
    if (fold(x) != fold(y)) return false;
    if (x == 0) return true;
    ++a;
    ++b;
    // Second bytes can fall in the range of ASCII letters, so folding them would make different
    // characters equal.
    if (IsSjisLead(x)) {
      if (*a != *b) return false;
      if (*a == 0) return true;
      ++a;
      ++b;
    }
  }
}
