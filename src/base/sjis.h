// Shift-JIS (code page 932) byte rules shared by every layer that cuts,
// copies or scans text.
#pragma once
#include <cstddef>
#include <cstdint>

// True for a byte that starts a double-byte character.
inline bool IsSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Length of the longest prefix of s[0..len) that ends on a character boundary
// and is at most maxBytes long.
size_t SjisCutLength(const char* s, size_t len, size_t maxBytes);

// Copies the NUL-terminated src into dst of capacity cap (cap >= 1), cut at a
// whole character; always terminates. Returns the number of bytes copied.
size_t CopySjisBounded(char* dst, size_t cap, const char* src);

// The same with a source of known length (no terminator needed).
size_t CopySjisBoundedN(char* dst, size_t cap, const char* src, size_t srcLen);

// True when the two NUL-terminated names are equal with ASCII letters
// compared without regard to case; the second byte of a double-byte
// character is compared as it stands.
bool SjisEqualNoCase(const char* a, const char* b);
