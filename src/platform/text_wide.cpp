// UTF-16 conversions of the input method and the text-entry fields, on the
// code page table of text.cpp.
#include "platform/text.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Halves of a UTF-16 pair. Neither is a character by itself, so the decoders here replace or drop
// a lone one.
bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Appends one or two units; c must not exceed 0x10FFFF. U+1F600 less 0x10000 is 0xF600, whose
// upper bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
void PutUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

// One UTF-8 sequence at s[i]; advances i. U+FFFD for a bad one (one byte taken).
char32_t NextUtf8(const std::string& s, size_t& i) {
  const uint8_t b = static_cast<uint8_t>(s[i]);
  int extra;
  char32_t c;
  // The smallest code point that needs this length; a smaller result is an overlong form and is
  // refused below.
  char32_t least;
  if (b < 0x80) {
    ++i;
    return b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    extra = 1, c = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2, c = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3, c = b & 0x07, least = 0x10000;
  } else {
    // Lands here: a stray continuation byte, 0xC0 and 0xC1 (overlong forms only), and 0xF5 upwards
    // (past U+10FFFF).
    ++i;
    return kReplacement;
  }
  // The last byte needed is s[i + extra], so a sequence cut off by the end of the string is
  // refused before it is read.
  if (i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const uint8_t t = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
    if ((t & 0xC0) != 0x80) {
      // Only the first byte is given up, so E3 41 42 yields U+FFFD and then 'A' and 'B' intact.
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (t & 0x3F);
  }
  if (c < least || c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<size_t>(extra) + 1;
  return c;
}

}  // namespace

// Each replacement is one UTF-16 unit for one unit, so the text keeps its length in units.
char32_t Cp932Form(char32_t c) {
  switch (c) {
    case 0x301C: return 0xFF5E;  // WAVE DASH -> FULLWIDTH TILDE
    case 0x2016: return 0x2225;  // DOUBLE VERTICAL LINE -> PARALLEL TO
    case 0x2212: return 0xFF0D;  // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS
    case 0x00A2: return 0xFFE0;  // CENT SIGN
    case 0x00A3: return 0xFFE1;  // POUND SIGN
    case 0x00AC: return 0xFFE2;  // NOT SIGN
    case 0x2014: return 0x2015;  // EM DASH -> HORIZONTAL BAR
    default: return c;
  }
}

std::u16string Utf8ToUtf16(const std::string& utf8, bool cp932Forms) {
  std::u16string out;
  // Enough without growing: no sequence gives more units than it has bytes.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = NextUtf8(utf8, i);
    if (cp932Forms) c = Cp932Form(c);
    PutUtf16(out, c);
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  // Three bytes per unit is the worst case, since a surrogate pair makes four bytes from two
  // units.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Undoes PutUtf16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The second half
      // is then stepped over.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // U+3042 splits into 3, 1 and 2, giving E3 81 82.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string SjisToUtf16(const char* sjis, size_t length) {
  std::u16string out;
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    const uint8_t b = static_cast<uint8_t>(sjis[i]);
    // Must name the same ranges as LeadRow in text.cpp, or a trail byte would be read as a
    // character of its own.
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    uint32_t cp;
    if (lead) {
      if (i + 1 >= length) break;  // a lead byte without its trail byte
      cp = SjisCodePoint(b, static_cast<uint8_t>(sjis[i + 1]));
      i += 2;
    } else {
      cp = SjisCodePoint(b, 0);
      ++i;
    }
    // A lookup of 0 means no character, except for a real zero byte, which is kept.
    if (cp != 0 || b == 0) out.push_back(static_cast<char16_t>(cp));
  }
  return out;
}

std::string Utf16ToSjis(const char16_t* text, size_t units) {
  std::string out;
  out.reserve(units * 2);
  for (size_t i = 0; i < units; ++i) {
    const char32_t u = text[i];
    if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      // Code page 932 has nothing outside the basic plane: a pair goes whole.
      if (IsHighSurrogate(u) && i + 1 < units && IsLowSurrogate(text[i + 1])) ++i;
      continue;
    }
    // CodePointToSjis answers 0 for code point 0 as for a missing character, so an embedded zero
    // is copied here.
    if (u == 0) {
      out.push_back('\0');
      continue;
    }
    char bytes[2];
    const int n = CodePointToSjis(Cp932Form(u), bytes);
    // For a character the code page lacks, n is 0 and nothing is appended, which is how it gets
    // dropped.
    out.append(bytes, static_cast<size_t>(n));
  }
  return out;
}
