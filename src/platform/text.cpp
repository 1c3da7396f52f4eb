#include "platform/text.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Converts with iconv; an unconvertible input byte is replaced and skipped.
std::string Convert(const char* to, const char* from, const std::string& in, const std::string& replacement,
                    size_t inUnit) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out;
  out.reserve(in.size() * 2 + 4);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buf[1024];
  while (inLeft > 0) {
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buf, outPtr - buf);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: replace one unit and go on.
      out += replacement;
      size_t skip = inLeft < inUnit ? inLeft : inUnit;
      inPtr += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string SjisToUtf8(const std::string& sjis) { return Convert("UTF-8", "CP932", sjis, "\xEF\xBF\xBD", 1); }

std::string Utf8ToSjis(const std::string& utf8) { return Convert("CP932", "UTF-8", utf8, "?", 1); }

std::u32string SjisToUtf32(const std::string& sjis) {
  std::string raw = Convert("UTF-32LE", "CP932", sjis, std::string("\xFD\xFF\x00\x00", 4), 1);
  std::u32string out;
  out.resize(raw.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data()) + 4 * i;
    out[i] = static_cast<char32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
  }
  return out;
}

std::string Utf32ToSjis(const std::u32string& text) {
  std::string raw;
  raw.reserve(text.size() * 4);
  for (char32_t c : text) {
    uint32_t v = static_cast<uint32_t>(c);
    raw.push_back(static_cast<char>(v & 0xFF));
    raw.push_back(static_cast<char>((v >> 8) & 0xFF));
    raw.push_back(static_cast<char>((v >> 16) & 0xFF));
    raw.push_back(static_cast<char>((v >> 24) & 0xFF));
  }
  return Convert("CP932", "UTF-32LE", raw, "?", 4);
}
