/*
 * Builds and edits tables of eight-column int32 rows kept in data block slots. Text goes through
 * ParseLTblText, whose RowBuilder collects the values into a vector of whole rows, and
 * StoreLTblText copies that vector into a newly allocated block. Parsing finishes before the
 * allocation, so a text with too many rows leaves the slot as it was. The two setters work on a
 * block already in place and check row and column against its size before writing.
 */
#include "effects/line_tables.h"

#include <cstring>

#include "base/c_number.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "effects/data_blocks.h"

namespace {

// Rows are parsed into a buffer that grows by this many at a time.
constexpr size_t kGrowRows = 4096;
// 4294967295 / 32 = 134217727 rows, so an accepted row count times 32 stays within 32 bits.
constexpr int64_t kMaxRows = static_cast<int64_t>(UINT32_MAX / kLTblRowBytes);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// One step past the character at p: a double-byte character whole, but
// never past the text's terminating 0.
const char* PastCharacter(const char* p) {
  // A lead byte just before the final 0 counts as one byte; stepping two would carry the parser
  // past the terminator.
  return IsSjisLead(static_cast<uint8_t>(*p)) && p[1] != 0 ? p + 2 : p + 1;
}

// Keeps the row being filled apart from the output, which therefore grows by whole rows. After a
// first line "1,2,3", the line "*,5" becomes 1, 5, 3, 0, 0, 0, 0, 0. The vector is borrowed and
// must start empty, since Above finds the previous row by counting from its beginning.
class RowBuilder {
 public:
  explicit RowBuilder(std::vector<int32_t>* out) : out_(out) {}
  // Column `filled` of the current row from the row above (0 in the first).
  int32_t Above() const { return rows_ > 0 ? (*out_)[(rows_ - 1) * kLTblColumns + filled_] : 0; }
  // False when the table would grow past its 32-bit byte size.
  bool Add(int32_t v) {
    current_[filled_++] = v;
    return filled_ < kLTblColumns || End();
  }
  // Ends a partly filled row, its other columns from the row above.
  bool End() {
    // An eighth value has already ended its row through Add, so the line end after it, like a
    // blank line, adds nothing.
    if (filled_ == 0) return true;
    if (rows_ >= kMaxRows) return false;
    for (; filled_ < kLTblColumns; ++filled_) current_[filled_] = Above();
    if (out_->size() == out_->capacity()) out_->reserve(out_->capacity() + kGrowRows * kLTblColumns);
    out_->insert(out_->end(), current_, current_ + kLTblColumns);
    ++rows_;
    filled_ = 0;
    return true;
  }

 private:
  std::vector<int32_t>* out_;
  int32_t current_[kLTblColumns] = {};
  int filled_ = 0;
  int64_t rows_ = 0;
};

}  // namespace

uint8_t* AllocLTblBlock(int64_t slot, int64_t rows) {
  if (rows < 0 || rows > kMaxRows) {
    DebugLog(0, kLogScript, "LTblAlloc: %lld rows refused\n", static_cast<long long>(rows));
    return nullptr;
  }
  return AllocDataBlock(slot, static_cast<uint64_t>(rows * kLTblRowBytes));
}

bool ParseLTblText(const uint8_t* bytes, size_t size, std::vector<int32_t>* values) {
  values->clear();
  // A copy that surely ends in its 0 byte: nothing reads past it.
  std::vector<char> text(bytes, bytes + size);
  text.push_back(0);
  RowBuilder rows(values);
  const char* p = text.data();
  bool fits = true;
  while (*p != 0 && fits) {
    const char c = *p;
    if (IsBlank(c)) {
      ++p;
    } else if (IsLineEnd(c)) {
      fits = rows.End();
      ++p;
    } else if (c == '/' && p[1] == '/') {
      while (*p != 0 && !IsLineEnd(*p)) p = PastCharacter(p);
    } else {
      int32_t v = 0;
      const char* after = c == '*' ? p + 1 : ReadCNumber(p, &v);
      if (after == p) {
        p = PastCharacter(p);  // begins no value
        continue;
      }
      // Above reads the column about to be filled, so it has to run before Add moves on.
      if (c == '*') v = rows.Above();
      p = after;
      while (IsBlank(*p)) ++p;
      // One comma belongs to the value; a second begins no value and is passed over, so "1,,2"
      // fills two columns, not three.
      if (*p == ',') ++p;
      fits = rows.Add(v);
    }
  }
  if (fits) fits = rows.End();
  if (!fits) values->clear();
  return fits;
}

uint8_t* StoreLTblText(int64_t slot, const uint8_t* text, uint32_t size, int32_t* rowsOut) {
  if (!DataBlockSlotAt(slot)) return nullptr;
  std::vector<int32_t> values;
  if (!ParseLTblText(text, size, &values)) {
    DebugLog(0, kLogScript, "LTblLoad: the table has more rows than a block holds\n");
    return nullptr;
  }
  const int64_t rows = static_cast<int64_t>(values.size()) / kLTblColumns;
  uint8_t* block = AllocLTblBlock(slot, rows);
  if (!block) return nullptr;
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!values.empty()) std::memcpy(block, values.data(), values.size() * sizeof(int32_t));
  if (rowsOut) *rowsOut = static_cast<int32_t>(rows);
  return block;
}

uint8_t* LoadLTblBlock(int64_t slot, const char* name, int32_t* rowsOut) {
  bool noFile = false;
  uint8_t* block = LoadDataBlockFile(slot, name, "Dat", StoreLTblText, rowsOut, &noFile);
  if (noFile) DebugLog(0, kLogScript, "LTblLoad: [%s] not loaded\n", name);
  return block;
}

namespace {

// The slot's table, or an empty view (logged).
DataBlockView Table(int64_t slot, const char* command) {
  const DataBlockView v = ViewDataBlock(slot);
  if (v.Empty() && DataBlockSlotAt(slot))
    DebugLog(0, kLogScript, "%s: slot %lld holds no block\n", command, static_cast<long long>(slot));
  return v;
}

}  // namespace

bool SetLTblRow(int64_t slot, int64_t row, const int32_t* values) {
  const DataBlockView v = Table(slot, "LTblSet");
  if (v.Empty()) return false;
  // Rounds down: a block of 100 bytes counts as 3 rows, and its last 4 bytes cannot be reached
  // from here.
  const int64_t rows = v.size / kLTblRowBytes;
  if (row < 0 || row >= rows) {
    DebugLog(0, kLogScript, "LTblSet: row %lld is not in the table of %lld rows\n", static_cast<long long>(row),
             static_cast<long long>(rows));
    return false;
  }
  std::memcpy(v.bytes + row * kLTblRowBytes, values, kLTblRowBytes);
  return true;
}

void SetLTblColumn(int64_t slot, int64_t first, int64_t count, int64_t column, int32_t value) {
  if (count <= 0) return;
  const DataBlockView v = Table(slot, "LTblSet2");
  if (v.Empty()) return;
  if (column < 0 || column >= kLTblColumns) {
    DebugLog(0, kLogScript, "LTblSet2: column %lld is not one of 0 to 7\n", static_cast<long long>(column));
    return;
  }
  const int64_t rows = v.size / kLTblRowBytes;
  // In a table of 10 rows, first = -2 and count = 5 write rows 0 to 2. When the range misses the
  // table, from is not below to and the loop writes nothing.
  const int64_t from = first < 0 ? 0 : first, to = first + count > rows ? rows : first + count;
  if (from != first || to != first + count)
    DebugLog(0, kLogScript, "LTblSet2: rows %lld to %lld are not all in the table of %lld rows\n",
             static_cast<long long>(first), static_cast<long long>(first + count - 1), static_cast<long long>(rows));
  for (int64_t r = from; r < to; ++r) v.Write(r * kLTblRowBytes + column * 4, value);
}
