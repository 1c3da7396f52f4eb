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

// UTF-16 forms, for the input method and the text-entry fields. Converted
// by the code page's table, never per character through iconv.
// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD. With cp932Forms the
// characters that JIS and code page 932 map apart (U+301C WAVE DASH, U+2016,
// U+2212, U+00A2, U+00A3, U+00AC, U+2014) become code page 932's own
// (U+FF5E, U+2225, U+FF0D, U+FFE0, U+FFE1, U+FFE2, U+2015), so that the
// text survives a trip through the code page.
std::u16string Utf8ToUtf16(const std::string& utf8, bool cp932Forms);
std::string Utf16ToUtf8(const std::u16string& text);
// The code page 932 form of one character (itself for all but those seven).
char32_t Cp932Form(char32_t c);
// Shift-JIS to UTF-16; a byte or pair that makes no character is dropped.
std::u16string SjisToUtf16(const char* sjis, size_t length);
// UTF-16 to Shift-JIS, the seven forms taken as code page 932's; a
// character the code page lacks (a Latin-1 letter, a lone surrogate) is
// dropped.
std::string Utf16ToSjis(const char16_t* text, size_t units);
