// Code page 932 conversions (Shift-JIS to and from UTF-8 and UTF-32).
#pragma once
#include <cstdint>
#include <string>

// Invalid sequences become U+FFFD (to UTF-8) or '?' (to Shift-JIS).
std::string SjisToUtf8(const std::string& sjis);
std::string Utf8ToSjis(const std::string& utf8);
std::u32string SjisToUtf32(const std::string& sjis);
std::string Utf32ToSjis(const std::u32string& text);

// Code point of one Shift-JIS character: a single byte (trail ignored) or a
// lead byte with its trail byte. 0 when code page 932 gives the character no
// code point. Read from a table built once from iconv's CP932, so drawing
// never converts per character.
uint32_t SjisCodePoint(uint8_t lead, uint8_t trail);

// The Shift-JIS bytes of a code point into out (two bytes of room): 1 or 2,
// or 0 when code page 932 has no character for it. Read from the reverse of
// the same table (where code page 932 has two codes for one character, the
// lower code).
int CodePointToSjis(uint32_t codePoint, char* out);
