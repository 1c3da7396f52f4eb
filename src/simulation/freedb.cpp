#include "simulation/freedb.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "base/arith.h"
#include "base/c_float.h"
#include "base/c_number.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "effects/data_blocks.h"
#include "graphics/chr.h"
#include "script/registers.h"

namespace {

constexpr int64_t kInt32Max = INT32_MAX;

void PutWord(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void CopyWords(uint32_t* to, const uint32_t* from, uint64_t words) {
  if (words) std::memcpy(to, from, words * sizeof(uint32_t));
}

// The header into a block of at least 12 + 4n bytes.
void WriteHeader(uint8_t* block, int32_t tag, uint32_t elementBytes, int32_t n, const int32_t* dims) {
  PutWord(block, static_cast<uint32_t>(tag));
  PutWord(block + 4, elementBytes);
  PutWord(block + 8, static_cast<uint32_t>(n));
  for (int32_t k = 0; k < n; ++k) PutWord(block + kFreeDBHeaderBytes + 4 * k, static_cast<uint32_t>(dims[k]));
}

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Reads a text into rows by the format's columns. The text ends at *end,
// which is 0.
class RowReader {
 public:
  RowReader(const FreeDBFormat& format, uint64_t maxRows) : f_(format), w_(format.rowWords), maxRows_(maxRows) {}

  // False when the rows outgrow a 32-bit block or the heap (logged).
  bool Read(const char* p, const char* end) {
    const size_t columns = f_.columns.size();
    for (;;) {
      // Blanks, comments, and while no cell of the row is read, line breaks.
      for (;;) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
          p += 2;
          while (p < end && !IsLineEnd(*p)) p += (IsSjisLead(static_cast<uint8_t>(*p)) && p + 1 < end) ? 2 : 1;
          continue;
        }
        if (c_ == 0 && p < end && IsLineEnd(*p)) {
          ++p;
          continue;
        }
        break;
      }
      if (p >= end) {
        // A partial first row has no row above to complete it from.
        if (c_ > 0 && rows_ > 0) CompleteRow();
        return true;
      }
      // A line break ends a row, except in the first row: there it is read
      // as the next cell.
      if (IsLineEnd(*p) && rows_ > 0) {
        CompleteRow();
        continue;
      }
      if (!Room()) return false;
      const FreeDBColumn& col = f_.columns[c_];
      uint32_t* row = words_.data() + rows_ * w_;
      if (*p == '*') {
        ++p;
        // In the first row the column stays zero.
        if (rows_ > 0) CopyWords(row + col.offset, row - w_ + col.offset, col.words);
      } else {
        p = ReadCell(col, p, end, row);
      }
      if (++c_ == columns) {
        ++rows_;
        c_ = 0;
      }
      while (p < end && (*p == ' ' || *p == '\t')) ++p;
      if (p < end && *p == ',') ++p;
    }
  }

  uint64_t Rows() const { return rows_; }
  std::vector<uint32_t>& Words() { return words_; }

 private:
  // A cell whose number converts nothing is 0, and ends at the next comma or
  // line end, so that the reader always moves on.
  static const char* UnreadCell(const char* p, const char* end) {
    while (p < end && *p != ',' && !IsLineEnd(*p)) ++p;
    return p;
  }
  // A text cell is passed over: quoted, up to the closing quote; otherwise
  // up to a comma; a line end ends either, and a backslash protects the
  // byte after it.
  static const char* SkipTextCell(const char* p, const char* end) {
    const bool quoted = *p == '"';
    if (quoted) ++p;
    while (p < end) {
      const char ch = *p;
      if (quoted && ch == '"') return p + 1;
      if (IsLineEnd(ch) || (!quoted && ch == ',')) return p;
      p += (ch == '\\' && p + 1 < end && !IsLineEnd(p[1])) ? 2 : 1;
    }
    return p;
  }

  static const char* ReadCell(const FreeDBColumn& col, const char* p, const char* end, uint32_t* row) {
    if (col.kind == FreeDBColumnKind::Text) return SkipTextCell(p, end);
    // The conversions skip white space, line breaks included.
    const char* q = p;
    while (q < end && IsCSpace(*q)) ++q;
    uint32_t bits = 0;
    const char* after;
    if (col.kind == FreeDBColumnKind::Integer) {
      int32_t v = 0;
      after = ReadCNumber(q, &v);
      bits = static_cast<uint32_t>(v);
    } else {
      double v = 0;
      after = ReadCFloat(q, end, &v);
      const float single = static_cast<float>(v);
      std::memcpy(&bits, &single, 4);
    }
    if (after == q) {
      bits = 0;
      after = UnreadCell(p, end);
    }
    row[col.offset] = bits;
    return after;
  }

  // The columns of the current row not read yet come from the row above.
  void CompleteRow() {
    const uint64_t from = f_.columns[c_].offset;
    uint32_t* row = words_.data() + rows_ * w_;
    CopyWords(row + from, row - w_ + from, w_ - from);
    ++rows_;
    c_ = 0;
  }

  // Room for the current row, zero-filled.
  bool Room() {
    if (rows_ >= maxRows_) {
      DebugLog(0, kLogScript, "FreeDB: more than %llu rows do not fit a table\n",
               static_cast<unsigned long long>(maxRows_));
      return false;
    }
    const uint64_t need = (rows_ + 1) * w_;
    if (need <= words_.size()) return true;
    try {
      // Grown by half again at least, up to the rows that may fit.
      uint64_t grown = words_.size() + words_.size() / 2;
      if (grown > maxRows_ * w_) grown = maxRows_ * w_;
      words_.resize(grown > need ? grown : need);
    } catch (const std::bad_alloc&) {
      DebugLog(0, kLogScript, "FreeDB: no memory for %llu rows\n", static_cast<unsigned long long>(rows_ + 1));
      return false;
    } catch (const std::length_error&) {
      DebugLog(0, kLogScript, "FreeDB: no memory for %llu rows\n", static_cast<unsigned long long>(rows_ + 1));
      return false;
    }
    return true;
  }

  const FreeDBFormat& f_;
  const uint64_t w_;
  const uint64_t maxRows_;
  std::vector<uint32_t> words_;
  uint64_t rows_ = 0;
  size_t c_ = 0;
};

// The element area of the table in a view: its first byte, or -1.
int64_t ElementsStart(const DataBlockView& v) {
  uint32_t n = 0;
  if (!v.Read(8, &n)) return -1;
  const int64_t start = kFreeDBHeaderBytes + 4 * int64_t{n};
  return start <= v.size ? start : -1;
}

}  // namespace

bool FreeDBTableSize(int64_t elementBytes, int64_t n, const int32_t* dims, uint64_t* byteSize,
                     int64_t* elementCount) {
  if (elementBytes < 0 || n < 0) {
    DebugLog(0, kLogScript, "FreeDB: element size %lld or dimension count %lld refused\n",
             static_cast<long long>(elementBytes), static_cast<long long>(n));
    return false;
  }
  int64_t count = 1;
  for (int64_t k = 0; k < n; ++k) {
    if (dims[k] < 0) {
      DebugLog(0, kLogScript, "FreeDB: dimension %lld of size %d refused\n", static_cast<long long>(k), dims[k]);
      return false;
    }
    // Held just above the int32 result once it passes it (a later 0 still
    // makes it 0).
    count *= dims[k];
    if (count > kInt32Max) count = kInt32Max + 1;
  }
  const uint64_t bytes = static_cast<uint64_t>(kFreeDBHeaderBytes) + 4 * static_cast<uint64_t>(n) +
                         static_cast<uint64_t>(elementBytes) * static_cast<uint64_t>(count);
  if (count > kInt32Max || bytes > UINT32_MAX) {
    DebugLog(0, kLogScript, "FreeDB: a table of %lld elements of %lld bytes does not fit a data block\n",
             static_cast<long long>(count), static_cast<long long>(elementBytes));
    return false;
  }
  *byteSize = bytes;
  *elementCount = count;
  return true;
}

int64_t AllocFreeDBTable(int64_t slot, int32_t tag, int32_t elementBytes, int32_t n, const int32_t* dims) {
  if (!DataBlockSlotAt(slot)) return 0;
  const int64_t rounded = (int64_t{elementBytes} + 3) & ~int64_t{3};
  uint64_t bytes = 0;
  int64_t count = 0;
  if (!FreeDBTableSize(rounded, n, dims, &bytes, &count)) {
    // As a refusing heap leaves it: no table.
    ReleaseDataBlock(slot);
    return 0;
  }
  uint8_t* block = AllocDataBlock(slot, bytes);
  if (!block) return 0;
  WriteHeader(block, tag, static_cast<uint32_t>(rounded), n, dims);
  return count;
}

void ReleaseFreeDBTable(int64_t slot) { ReleaseDataBlock(slot); }

bool ParseFreeDBFormat(const char* format, FreeDBFormat* out) {
  *out = FreeDBFormat{};
  bool capped = false;
  const auto add = [&](FreeDBColumnKind kind, uint32_t words) {
    if (out->columns.size() >= static_cast<size_t>(kFreeDBMaxColumns)) {
      capped = true;
      return;
    }
    out->columns.push_back(FreeDBColumn{kind, words, out->rowWords});
    out->rowWords += words;
  };
  for (const char* p = format; *p;) {
    if (IsSjisLead(static_cast<uint8_t>(*p))) {
      p += p[1] ? 2 : 1;
      continue;
    }
    if (*p++ != '%') continue;
    const char c = *p;
    if (c == 'd' || c == 'D') {
      add(FreeDBColumnKind::Integer, 1);
      ++p;
    } else if (c == 'f' || c == 'F') {
      add(FreeDBColumnKind::Float, 1);
      ++p;
    } else if (c >= '0' && c <= '9') {
      int32_t width = 0;
      p = ReadCNumber(p, &width);
      if (*p == 's' || *p == 'S') {
        if (width < 0) {
          DebugLog(0, kLogScript, "FreeDB: a text column of %d bytes refused\n", width);
          return false;
        }
        add(FreeDBColumnKind::Text, static_cast<uint32_t>((int64_t{width} + 3) / 4));
        ++p;
      }
    }
    // Any other character adds no column and is scanned again.
  }
  if (capped) DebugLog(0, kLogScript, "FreeDB: columns beyond %d of a format are not added\n", kFreeDBMaxColumns);
  return true;
}

uint8_t* LoadFreeDBText(int64_t slot, const char* text, size_t size, int32_t tag, const char* format, int32_t n,
                        int32_t* dims) {
  if (!DataBlockSlotAt(slot)) return nullptr;
  FreeDBFormat f;
  if (!ParseFreeDBFormat(format, &f)) return nullptr;
  if (n < 0) {
    DebugLog(0, kLogScript, "FreeDB: %d dimensions refused\n", n);
    return nullptr;
  }
  if (f.columns.empty()) {
    DebugLog(0, kLogScript, "FreeDB: the format [%s] has no column\n", format);
    return nullptr;
  }
  const uint64_t headerBytes = static_cast<uint64_t>(kFreeDBHeaderBytes) + 4 * static_cast<uint64_t>(n);
  const uint64_t rowBytes = 4 * f.rowWords;
  if (headerBytes + rowBytes > UINT32_MAX) {
    DebugLog(0, kLogScript, "FreeDB: a header of %d dimensions and a row of %llu bytes do not fit a table\n", n,
             static_cast<unsigned long long>(rowBytes));
    return nullptr;
  }
  // L: the elements of one step of the last dimension.
  int64_t stepRows = 1;
  for (int32_t k = 0; k + 1 < n; ++k) {
    if (dims[k] <= 0) {
      DebugLog(0, kLogScript, "FreeDB: dimension %d of size %d refused\n", k, dims[k]);
      return nullptr;
    }
    stepRows *= dims[k];
    if (stepRows > kInt32Max) {
      DebugLog(0, kLogScript, "FreeDB: dimensions of more than %lld elements refused\n",
               static_cast<long long>(kInt32Max));
      return nullptr;
    }
  }
  const uint64_t maxRows = rowBytes ? (UINT32_MAX - headerBytes) / rowBytes : static_cast<uint64_t>(kInt32Max);

  // The text ends at its first zero byte; one without any is read from a
  // copy that has one.
  std::string copy;
  const char* end = static_cast<const char*>(std::memchr(text, 0, size));
  if (!end) {
    copy.assign(text, size);
    text = copy.c_str();
    end = text + size;
  }
  RowReader reader(f, maxRows);
  if (!reader.Read(text, end)) return nullptr;
  uint64_t rows = reader.Rows();
  if (rows == 0) {
    DebugLog(0, kLogScript, "FreeDB: the text holds no row\n");
    return nullptr;
  }
  // Padded with copies of the last row to whole steps of the last dimension.
  const uint64_t padded = (rows + stepRows - 1) / stepRows * stepRows;
  if (padded > maxRows || padded > static_cast<uint64_t>(kInt32Max)) {
    DebugLog(0, kLogScript, "FreeDB: %llu rows do not fit a table\n", static_cast<unsigned long long>(padded));
    return nullptr;
  }
  std::vector<uint32_t>& words = reader.Words();
  const uint64_t w = f.rowWords;
  if (w > 0 && padded > rows) {
    try {
      words.resize(padded * w);
    } catch (const std::bad_alloc&) {
      DebugLog(0, kLogScript, "FreeDB: no memory for %llu rows\n", static_cast<unsigned long long>(padded));
      return nullptr;
    }
    for (uint64_t r = rows; r < padded; ++r) CopyWords(words.data() + r * w, words.data() + (rows - 1) * w, w);
  }
  rows = padded;
  // With n = 0 every row is kept, though the table has one element.
  uint8_t* block = AllocDataBlock(slot, headerBytes + rowBytes * rows);
  if (!block) return nullptr;
  if (n > 0) dims[n - 1] = static_cast<int32_t>(rows / static_cast<uint64_t>(stepRows));
  WriteHeader(block, tag, static_cast<uint32_t>(rowBytes), n, dims);
  if (rowBytes) std::memcpy(block + headerBytes, words.data(), rowBytes * rows);
  return block;
}

int32_t CopyFreeDBWords(uint8_t* element, uint32_t elementBytes, int32_t firstRegister, int32_t firstWord,
                        int32_t count, bool toRegisters) {
  if (!element) return 0;
  // The part of k in [0, count) where both the register and the word lie in
  // range; negatives before it are skipped, the rest stops the copy.
  const int64_t wordCount = elementBytes / 4;
  int64_t begin = 0;
  if (-int64_t{firstRegister} > begin) begin = -int64_t{firstRegister};
  if (-int64_t{firstWord} > begin) begin = -int64_t{firstWord};
  int64_t endK = count;
  if (kRegisterCount - int64_t{firstRegister} < endK) endK = kRegisterCount - int64_t{firstRegister};
  if (wordCount - int64_t{firstWord} < endK) endK = wordCount - int64_t{firstWord};
  if (endK <= begin) return 0;
  int32_t* reg = RegisterFile + (firstRegister + begin);
  uint8_t* word = element + 4 * (firstWord + begin);
  const size_t bytes = static_cast<size_t>(endK - begin) * 4;
  if (toRegisters)
    std::memcpy(reg, word, bytes);
  else
    std::memcpy(word, reg, bytes);
  return static_cast<int32_t>(endK - begin);
}

void FillFreeDBCurve(int64_t slot, int32_t kind, int32_t first, int32_t count, int32_t chr, int32_t p1, int32_t p2,
                     int32_t p3) {
  const DataBlockView v = ViewDataBlock(slot);
  const int64_t start = ElementsStart(v);
  if (start < 0) return;
  const ChrRecord* c = GetChr(chr);
  if (!c) return;
  // The constants are single precision; sine and cosine run in extended
  // precision, and each value is rounded to single precision.
  constexpr float kHundredth = 0.01f;
  constexpr float kQuarterPi = 0.785398163397448309616f;
  constexpr float kSqrt2 = 1.41421356237309504880f;
  constexpr float kHalfPi = 1.57079632679489661923f;
  const int64_t q = count / 4;
  const float a = static_cast<float>(p1) * kHundredth;
  const auto valueAt = [&](int64_t k) -> float {
    if (kind == 0x10) {
      const float g = 1.0f / (a + kSqrt2);
      int64_t t;
      if (k < p2)
        t = k;
      else if (k >= q - p2)
        t = q - k;
      else
        return a;
      const long double s = std::sin(static_cast<long double>(t) * kHalfPi / static_cast<long double>(p2));
      return static_cast<float>(a * (g + (1.0L - g) * s));
    }
    if (kind == 0x20) {
      const float b = static_cast<float>(p2) * kHundredth;
      const long double theta = static_cast<long double>(k) * kHalfPi / static_cast<long double>(q);
      const float arc = static_cast<float>(kSqrt2 * (a + 1.0L) * std::cos(theta - kQuarterPi));
      return static_cast<float>(arc * (1.0L + 0.5L * b * (1.0L - std::cos(4.0L * theta))) - 1.0L);
    }
    // The clamp: the scale that keeps the Chr's farthest edge within p3 and
    // its nearest beyond p2, each division in single precision.
    const int32_t d[4] = {c->anchorX, c->anchorY, WrapSub(c->sourceWidth, c->anchorX),
                          WrapSub(c->sourceHeight, c->anchorY)};
    int32_t dmin = d[0], dmax = d[0];
    for (int32_t x : d) {
      if (x < dmin) dmin = x;
      if (x > dmax) dmax = x;
    }
    if (a * static_cast<float>(dmax) > static_cast<float>(p3)) return static_cast<float>(p3) / static_cast<float>(dmax);
    if (a * static_cast<float>(dmin) < static_cast<float>(p2)) return static_cast<float>(p2) / static_cast<float>(dmin);
    return a;
  };
  for (int64_t k = 0; k < q; ++k) {
    const float value = valueAt(k);
    for (int64_t quarter = 0; quarter < 4; ++quarter) {
      const int64_t entry = int64_t{first} + quarter * q + k;
      if (entry < 0) continue;
      if (!v.Write(start + 8 * entry, value)) continue;
      v.Write(start + 8 * entry + 4, int32_t{0});
    }
  }
}
