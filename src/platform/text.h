// Code page 932 conversions (Shift-JIS to and from UTF-8 and UTF-32).
#pragma once
#include <string>

// Invalid sequences become U+FFFD (to UTF-8) or '?' (to Shift-JIS).
std::string SjisToUtf8(const std::string& sjis);
std::string Utf8ToSjis(const std::string& utf8);
std::u32string SjisToUtf32(const std::string& sjis);
std::string Utf32ToSjis(const std::u32string& text);
