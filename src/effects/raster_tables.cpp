/*
 * Makes, reads and edits raster tables in place inside numbered data block slots, which are the
 * only state kept between calls. A table has to be made before rows are read or written, since the
 * row and column commands look the slot up anew each time and give up when it holds no block.
 * Bounds are tested once at these entry points; the column helpers below them index raw bytes
 * without checking. Results are worked in wide integers and narrowed only when stored.
 */
#include "effects/raster_tables.h"

#include <algorithm>

#include "base/debug_log.h"
#include "script/random.h"

namespace {

// Wraps rather than clamps: 40000 becomes -25536.
int16_t Low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF)); }

// RandomA of a count worked in 32 bits, as scripts' arithmetic wraps.
int64_t RandomOf(int64_t n) { return RandomA(static_cast<uint32_t>(static_cast<uint64_t>(n))); }

// The table of a slot for a command, or an empty view (logged).
DataBlockView TableOf(const char* what, int64_t slot) {
  const DataBlockSlot* s = DataBlockSlotAt(slot);
  if (!s) return {};
  if (!s->block) {
    DebugLog(0, kLogScript, "%s: slot %lld holds no raster table\n", what, static_cast<long long>(slot));
    return {};
  }
  return ViewDataBlock(slot);
}

bool LineInTable(const char* what, const DataBlockView& v, int64_t line) {
  if (line >= 0 && line < RstExRowCount(v)) return true;
  DebugLog(0, kLogScript, "%s: line %lld is not in the table of %lld rows\n", what, static_cast<long long>(line),
           static_cast<long long>(RstExRowCount(v)));
  return false;
}

// One column of rows [first, last) of the table: offset 0 dx, 2 dy, 4 tag.
class Column {
 public:
  // Borrows the block's bytes and tests no row, so callers must pass rows already known to lie in
  // the table. Row 2 of column 1 is at byte 2 * 6 + 2 = 14.
  Column(uint8_t* rows, int column) : rows_(rows), column_(column) {}
  int64_t Get(int64_t row) const {
    int16_t v;
    std::memcpy(&v, rows_ + row * kRstExRowBytes + 2 * column_, 2);
    return v;
  }
  void Set(int64_t row, int64_t v) const {
    const int16_t s = Low16(v);
    std::memcpy(rows_ + row * kRstExRowBytes + 2 * column_, &s, 2);
  }
  void Add(int64_t row, int64_t delta) const { Set(row, Get(row) + delta); }

 private:
  uint8_t* rows_;
  int column_;
};

// Relies on RstExAuto for 0 <= first < last. The phase restarts from v2 on each call, so columns
// given the same wave code get the same wave, while the random codes draw afresh.
void AutoColumn(const Column& col, int32_t code, int64_t first, int64_t last, const int32_t (&v)[kRstExAutoValues]) {
  const int64_t v1 = v[0], v2 = v[1], v3 = v[2], v4 = v[3], v5 = v[4];
  // At least 1 here, which the ramp's division needs.
  const int64_t span = last - first;
  // The phase of the waves: 16 bits, stepped per row.
  uint32_t phase = static_cast<uint32_t>(v2) & 0xFFFF;
  // The mask also makes negative steps work: v3 = -1 takes phase 0 to 65535.
  auto stepPhase = [&] { phase = (phase + static_cast<uint32_t>(v3)) & 0xFFFF; };
  switch (code) {
    case kRstExRamp:
      // Starts at v1 and stops one step short of v2: over four rows, 0 to 100 adds 0, 25, 50, 75.
      for (int64_t j = first; j < last; ++j) col.Add(j, ((j - first) * v2 + (last - j) * v1) / span);
      break;
    case kRstExSquare:
      for (int64_t j = first; j < last; ++j, stepPhase()) col.Add(j, phase < 32768 ? v1 : -v1);
      break;
    case kRstExTriangle:
      for (int64_t j = first; j < last; ++j, stepPhase()) {
        const int64_t p = phase;
        // Peaks at 16384 and dips to -16384: with v1 = 100, phase 8192 adds 50 and phase 40960
        // adds -50.
        const int64_t t = p < 16384 ? p : p < 49152 ? 32768 - p : p - 65536;
        col.Add(j, (t * v1) / 16384);
      }
      break;
    case kRstExSine:
      for (int64_t j = first; j < last; ++j, stepPhase())
        col.Add(j, (int64_t{FixedSin(static_cast<int32_t>(phase))} * v1) / 65536);
      break;
    case kRstExNoise:
      for (int64_t j = first; j < last; ++j) col.Add(j, RandomOf(2 * v1 + 1) - v1);
      break;
    case kRstExShuffle:
      for (int64_t j = first; j < last; ++j) {
        // Only this column's values move, so a row's dx, dy and tag do not stay together.
        const int64_t k = first + RandomOf(span);
        const int64_t a = col.Get(j), b = col.Get(k);
        col.Set(j, b);
        col.Set(k, a);
      }
      break;
    case kRstExBumps:
      // Each bump: centre, amplitude and width drawn in that order, then a
      // half sine over its rows that lie in the range. A width below 2
      // covers no row.
      for (int64_t b = 0; b < v5; ++b) {
        const int64_t c = first + RandomOf(span);
        const int64_t a = static_cast<int32_t>(static_cast<uint32_t>(v1) + static_cast<uint32_t>(RandomOf(v2 - v1)));
        const int64_t w = static_cast<int32_t>(static_cast<uint32_t>(v3) + static_cast<uint32_t>(RandomOf(v4 - v3)));
        const int64_t h = w / 2;
        // For w below 2 this range is empty, which also keeps w = 0 from reaching the division
        // below.
        const int64_t from = std::max(c - h, first), to = std::min(c + h, last);
        for (int64_t j = from; j < to; ++j) {
          // Measured from the bump's own start, so one cut by the range keeps its shape. With c =
          // 10 and w = 8, row 6 gives 0 and row 7 gives 8192.
          const int32_t angle = static_cast<int32_t>(static_cast<uint64_t>(((j - c + h) * 65536) / w));
          col.Add(j, (int64_t{FixedSin(angle)} * a) / 65536);
        }
      }
      break;
    case kRstExScale:
      // v1 is a 16.16 factor: 32768 halves, and -3 becomes -1 as division drops the fraction.
      for (int64_t j = first; j < last; ++j) col.Set(j, (col.Get(j) * v1) / 65536);
      break;
    case kRstExClear:
      for (int64_t j = first; j < last; ++j) col.Set(j, 0);
      break;
    default: break;
  }
}

}  // namespace

uint8_t* AllocRstExTable(int64_t slot, int64_t lines) {
  // Dividing the limit keeps the later product from overflowing.
  if (lines < 0 || lines > int64_t{UINT32_MAX} / kRstExRowBytes) {
    DebugLog(0, kLogScript, "RstExAlloc: a table of %lld lines cannot be made\n", static_cast<long long>(lines));
    return nullptr;
  }
  return AllocDataBlock(slot, static_cast<uint64_t>(lines * kRstExRowBytes));
}

uint8_t* RstExAlloc(int64_t slot, int64_t lines, int32_t realloc) {
  if (realloc == 0) {
    const DataBlockSlot* s = DataBlockSlotAt(slot);
    if (!s) return nullptr;
    // Only the byte size is compared, so any block of that size is kept.
    if (s->block && lines >= 0 && int64_t{s->byteSize} == lines * kRstExRowBytes) return s->block;
  }
  return AllocRstExTable(slot, lines);
}

// Rounds down: 20 bytes make 3 rows, and the last 2 bytes belong to none.
int64_t RstExRowCount(const DataBlockView& table) { return table.Empty() ? 0 : table.size / kRstExRowBytes; }

RstExRow RstExRowOrZero(const DataBlockView& table, int64_t line) {
  RstExRow r;
  if (line < 0 || line >= RstExRowCount(table)) return r;
  const uint8_t* p = table.bytes + line * kRstExRowBytes;
  std::memcpy(&r.dx, p, 2);
  std::memcpy(&r.dy, p + 2, 2);
  std::memcpy(&r.tag, p + 4, 2);
  return r;
}

bool RstExGetRow(int64_t slot, int64_t line, RstExRow* out) {
  const DataBlockView v = TableOf("RstExGet", slot);
  if (v.Empty() || !LineInTable("RstExGet", v, line)) return false;
  *out = RstExRowOrZero(v, line);
  return true;
}

bool RstExSetRow(int64_t slot, int64_t line, const RstExRow& row) {
  const DataBlockView v = TableOf("RstExSet", slot);
  if (v.Empty() || !LineInTable("RstExSet", v, line)) return false;
  uint8_t* p = v.bytes + line * kRstExRowBytes;
  std::memcpy(p, &row.dx, 2);
  std::memcpy(p + 2, &row.dy, 2);
  std::memcpy(p + 4, &row.tag, 2);
  return true;
}

bool RstExAuto(int64_t slot, uint32_t ops, int32_t first, int32_t last, const int32_t (&v)[kRstExAutoValues]) {
  const DataBlockView t = TableOf("RstExAuto", slot);
  if (t.Empty()) return false;
  // Tested before the bounds, so an empty range succeeds even when it lies outside the table.
  if (first >= last) return true;
  if (first < 0 || last > RstExRowCount(t)) {
    DebugLog(0, kLogScript, "RstExAuto: rows %d to %d are not in the table of %lld rows\n", first, last - 1,
             static_cast<long long>(RstExRowCount(t)));
    return false;
  }
  // All three columns share v. For example, ops 0xFF2210 ramps dx, adds a sine to dy and clears
  // the tags.
  for (int column = 0; column < 3; ++column)
    AutoColumn(Column(t.bytes, column), static_cast<int32_t>((ops >> (8 * column)) & 0xFF), first, last, v);
  return true;
}
