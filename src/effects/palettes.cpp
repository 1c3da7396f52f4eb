/*
 * Palettes live entirely in data block slots and nothing is kept here between calls. Creation runs
 * through AllocPalBlock, the one place that bounds the entry count; file loading reaches it by
 * handing StorePalBlock to the block loader as its callback. The two setters take a fresh view of
 * the slot, read an entry, pass it through PalEntryOp and write the result back.
 */
#include "effects/palettes.h"

#include <algorithm>
#include <cstring>

#include "base/debug_log.h"
#include "effects/data_blocks.h"

namespace {

constexpr int64_t kEntryBytes = 4;

int32_t ChannelOf(uint32_t v, int shift) { return static_cast<int32_t>((v >> shift) & 0xFF); }

// Logs for an existing slot without a block; when DataBlockSlotAt gives nothing for the number,
// the false result comes with no message from here.
bool HasPalette(int64_t slot, const char* command, DataBlockView* view) {
  *view = ViewDataBlock(slot);
  if (!view->Empty()) return true;
  if (DataBlockSlotAt(slot)) DebugLog(0, kLogScript, "%s: slot %lld holds no block\n", command, static_cast<long long>(slot));
  return false;
}

}  // namespace

uint8_t* AllocPalBlock(int64_t slot, int64_t n) {
  // The bound, 1073741823 entries, is tested before the multiplication below, so the byte count
  // fits 32 bits.
  if (n < 0 || n > static_cast<int64_t>(UINT32_MAX / kEntryBytes)) {
    DebugLog(0, kLogScript, "Palette: %lld entries refused\n", static_cast<long long>(n));
    return nullptr;
  }
  return AllocDataBlock(slot, static_cast<uint64_t>(n * kEntryBytes));
}

uint8_t* StorePalBlock(int64_t slot, const uint8_t* bytes, uint32_t size, int32_t* countOut) {
  const int64_t n = size / kEntryBytes;
  uint8_t* block = AllocPalBlock(slot, n);
  if (!block) return nullptr;
  if (n > 0) std::memcpy(block, bytes, static_cast<size_t>(n * kEntryBytes));
  // Written on success alone: after a refused allocation the caller's count keeps its old value.
  if (countOut) *countOut = static_cast<int32_t>(n);
  return block;
}

uint8_t* LoadPalBlock(int64_t slot, const char* name, int32_t* countOut) {
  bool noFile = false;
  uint8_t* block = LoadDataBlockFile(slot, name, "Graph", StorePalBlock, countOut, &noFile);
  if (noFile) DebugLog(0, kLogPicture, "Palette Load Error:[%s]\n", name);
  return block;
}

uint32_t PalEntryOp(uint32_t e, uint32_t c, int32_t mode, int32_t amount) {
  if (mode != kPalBlend && mode != kPalAdd && mode != kPalSubtract) return c;
  const int32_t a = std::clamp(amount, 0, 255);
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const int32_t ec = ChannelOf(e, shift), cc = ChannelOf(c, shift);
    int32_t v;
    // Divisions truncate. With a = 128, blending 100 towards 200 gives (127 x 100 + 128 x 200) /
    // 255 = 150, and adding 100 to 200 gives 200 + 50 = 250.
    if (mode == kPalBlend)
      v = ((255 - a) * ec + a * cc) / 255;
    else if (mode == kPalAdd)
      v = std::min(ec + cc * a / 255, 255);
    else
      v = std::max(ec - cc * a / 255, 0);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

uint8_t* SetPalEntry(int64_t slot, int64_t index, uint32_t colour, int32_t mode, int32_t amount) {
  DataBlockView v;
  if (!HasPalette(slot, "PalSet", &v)) return nullptr;
  uint32_t e = 0;
  // The upper bound keeps the byte offset from overflowing; Read then refuses an index past the
  // end.
  if (index < 0 || index > INT64_MAX / kEntryBytes || !v.Read(index * kEntryBytes, &e)) {
    DebugLog(0, kLogScript, "PalSet: entry %lld is not in the palette of %u entries\n", static_cast<long long>(index),
             v.size / 4);
    return nullptr;
  }
  v.Write(index * kEntryBytes, PalEntryOp(e, colour, mode, amount));
  return v.bytes;
}

uint8_t* SetPalGroup(int64_t slot, uint32_t mask, uint32_t orBits, uint32_t match, uint32_t colour, int32_t mode,
                     int32_t amount) {
  DataBlockView v;
  if (!HasPalette(slot, "PalSetGroup", &v)) return nullptr;
  const uint32_t n = v.size / kEntryBytes;
  for (uint32_t i = 0; i < n; ++i) {
    // With mask 15, orBits 0 and match 3, entries 3, 19, 35 and so on change. A match lacking a
    // bit of orBits selects nothing.
    if (((i & mask) | orBits) != match) continue;
    uint32_t e = 0;
    v.Read(int64_t{i} * kEntryBytes, &e);
    v.Write(int64_t{i} * kEntryBytes, PalEntryOp(e, colour, mode, amount));
  }
  return v.bytes;
}
