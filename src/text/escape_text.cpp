/*
 * Copies message text one Shift-JIS character at a time and puts a backslash before each mark.
 */
#include "text/escape_text.h"

#include <cstdint>

#include "base/sjis.h"

size_t EscapeMessageText(char* out, size_t cap, const char* in) {
  if (cap == 0) return 0;
  size_t room = cap - 1 < kEscapedTextMax ? cap - 1 : kEscapedTextMax;
  size_t n = 0;
  for (size_t i = 0; in[i];) {
    const uint8_t b = static_cast<uint8_t>(in[i]);
    // A lead byte right before the NUL counts as one byte, so i cannot step over the terminator.
    size_t size = IsSjisLead(b) && in[i + 1] ? 2 : 1;
    const bool mark = b == '#' || b == '\\';
    if (n + size + (mark ? 1 : 0) > room) break;
    if (mark) out[n++] = '\\';
    for (size_t k = 0; k < size; ++k) out[n++] = in[i + k];
    i += size;
  }
  out[n] = '\0';
  return n;
}
