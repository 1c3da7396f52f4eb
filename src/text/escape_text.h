// Escaping text so that message drawing shows it as it stands.
#pragma once
#include <cstddef>

// Copies Shift-JIS text with a "\" put before every "#" and "\", so that
// drawing does not take them for glyph or escape marks. Characters are tested
// at their first byte only (a trail byte 0x5C is no backslash). The result is
// cut to cap - 1 bytes (at most 1023) at a whole character, never between an
// added "\" and its character, and terminated. Returns its length.
inline constexpr size_t kEscapedTextMax = 1023;
size_t EscapeMessageText(char* out, size_t cap, const char* in);
