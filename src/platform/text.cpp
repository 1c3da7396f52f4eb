/*
 * Converts between code page 932 and Unicode by two routes: whole strings go through iconv in
 * Convert, single characters through tables. Table asks iconv for each possible code on first use,
 * and ReverseTable inverts that result, so the first lookup pays for the build and later ones are
 * array reads. Both tables are function-local statics that live until the process ends. When iconv
 * cannot open the code page, string conversions return an empty string and lookups return 0.
 */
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
      // The 1024-byte buffer is full, which is no error: iconv has moved inPtr and inLeft past
      // what it converted, so the next round goes on from there.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: replace one unit and go on.
      out += replacement;
      // With a unit of 1, the byte after a bad one is tried again as the start of a character.
      // UTF-32 input passes 4 to stay aligned on whole code points. The minimum covers a cut-off
      // tail.
      size_t skip = inLeft < inUnit ? inLeft : inUnit;
      inPtr += skip;
      inLeft -= skip;
      // Puts the descriptor back in its initial state, so nothing of the failed sequence colours
      // the next one.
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
  // U+FFFD as four little-endian bytes. The explicit length keeps the two zero bytes, at which a
  // plain C string would end.
  std::string raw = Convert("UTF-32LE", "CP932", sjis, std::string("\xFD\xFF\x00\x00", 4), 1);
  std::u32string out;
  out.resize(raw.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data()) + 4 * i;
    // Built byte by byte, so the host's byte order does not matter; the top byte is widened first
    // because shifting it as an int could overflow.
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
  // The unit of 4 makes an unconvertible code point cost one '?', not four.
  return Convert("CP932", "UTF-32LE", raw, "?", 4);
}

namespace {

// Single bytes, then lead bytes 0x81-0x9F and 0xE0-0xFC by trail 0x40-0xFC.
constexpr int kLeadCount = 31 + 29;
constexpr int kTrailFirst = 0x40;
constexpr int kTrailCount = 0xFD - kTrailFirst;

// A slot of 0 means no character. Slots of lead bytes in `single` stay 0.
struct SjisTable {
  uint16_t single[256];
  uint16_t pairs[kLeadCount][kTrailCount];
};

// Packs both lead ranges into adjoining rows: 0x81 gives 0, 0x9F 30, 0xE0 31 and 0xFC 59. -1 marks
// a single byte.
int LeadRow(uint8_t lead) {
  if (lead >= 0x81 && lead <= 0x9F) return lead - 0x81;
  if (lead >= 0xE0 && lead <= 0xFC) return 31 + (lead - 0xE0);
  return -1;
}

// Code point of the bytes in[0..n) when they form exactly one character.
uint32_t ConvertOne(iconv_t cd, const char* bytes, size_t n) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes);
  size_t inLeft = n;
  unsigned char out[16];
  char* outPtr = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return 0;
  if (sizeof out - outLeft != 4) return 0;  // no character, or more than one
  uint32_t cp = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
  return cp > 0xFFFF ? 0 : cp;  // code page 932 maps into the basic plane only
}

const SjisTable& Table() {
  static const SjisTable* table = [] {
    auto* t = new SjisTable{};
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    for (int b = 0; b < 256; ++b) {
      if (LeadRow(static_cast<uint8_t>(b)) >= 0) continue;
      char c = static_cast<char>(b);
      // Byte 0 gets the same value as a missing character, so callers must tell the two apart by
      // the byte.
      t->single[b] = static_cast<uint16_t>(b == 0 ? 0 : ConvertOne(cd, &c, 1));
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      int row = LeadRow(static_cast<uint8_t>(lead));
      if (row < 0) continue;
      for (int k = 0; k < kTrailCount; ++k) {
        char pair[2] = {static_cast<char>(lead), static_cast<char>(kTrailFirst + k)};
        t->pairs[row][k] = static_cast<uint16_t>(ConvertOne(cd, pair, 2));
      }
    }
    iconv_close(cd);
    return t;
  }();
  return *table;
}

}  // namespace

uint32_t SjisCodePoint(uint8_t lead, uint8_t trail) {
  const SjisTable& t = Table();
  int row = LeadRow(lead);
  if (row < 0) return t.single[lead];
  // Keeps the column inside the row. For 0x82 0xA0 the row is 1 and the column 0x60, which holds
  // U+3042.
  if (trail < kTrailFirst || trail >= kTrailFirst + kTrailCount) return 0;
  return t.pairs[row][trail - kTrailFirst];
}

namespace {

// By code point: 0 none, else the single byte or (lead << 8 | trail).
const uint16_t* ReverseTable() {
  static const uint16_t* table = [] {
    auto* t = new uint16_t[0x10000]();
    const SjisTable& f = Table();
    // The first code to claim a code point keeps it: single bytes go before pairs, and pairs run
    // upwards.
    for (int b = 1; b < 256; ++b)
      if (f.single[b] && !t[f.single[b]]) t[f.single[b]] = static_cast<uint16_t>(b);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      const int row = LeadRow(static_cast<uint8_t>(lead));
      if (row < 0) continue;
      for (int k = 0; k < kTrailCount; ++k) {
        const uint16_t cp = f.pairs[row][k];
        if (cp && !t[cp]) t[cp] = static_cast<uint16_t>(lead << 8 | (kTrailFirst + k));
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

int CodePointToSjis(uint32_t codePoint, char* out) {
  if (codePoint == 0 || codePoint > 0xFFFF) return 0;
  const uint16_t code = ReverseTable()[codePoint];
  if (code == 0) return 0;
  // Pairs start at 0x8140, so a value below 0x100 can only be a single byte.
  if (code < 0x100) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  out[0] = static_cast<char>(code >> 8);
  out[1] = static_cast<char>(code & 0xFF);
  return 2;
}
