/*
 * Keeps the table of Chr records and converts single records to and from their stored
 * little-endian form. InstallChr fills the storage slot of an id and then publishes its pointer in
 * the table; RemoveChr clears just the pointer, so look-ups find no Chr although the old bytes
 * stay in storage. A stored record belongs through CheckChrRecordState before ReadChrRecordState,
 * which copies fields without testing them.
 */
#include "graphics/chr.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/little_endian.h"
#include "graphics/graphics_numbers.h"

namespace {

// The records live in fixed storage: making a Chr never allocates. The table
// points at the records that exist.
struct ChrTableRecord {
  ChrRecord* table[kChrCount] = {};
  ChrRecord storage[kChrCount] = {};
};
ChrTableRecord Chrs;

}  // namespace

void WriteChrRecordState(const ChrRecord& chr, uint8_t* out) {
  constexpr size_t kName = offsetof(ChrRecord, scriptName);
  int32_t words[kChrRecordWords];
  // The copy lets float and unsigned fields be handled as plain 32-bit words without breaking the
  // aliasing rules.
  std::memcpy(words, &chr, sizeof words);
  PutLeWords(out, words, kName / 4);
  std::memcpy(out + kName, chr.scriptName, sizeof chr.scriptName);
  constexpr size_t kAfter = kName + sizeof chr.scriptName;
  // The name starts at byte 156 and ends at 188, so 39 words go before it and 62 - 47 = 15 words
  // after it.
  PutLeWords(out + kAfter, words + kAfter / 4, kChrRecordWords - kAfter / 4);
}

void ReadChrRecordState(const uint8_t* in, ChrRecord& chr) {
  constexpr size_t kName = offsetof(ChrRecord, scriptName);
  constexpr size_t kAfter = kName + sizeof chr.scriptName;
  int32_t words[kChrRecordWords];
  GetLeWords(in, words, kChrRecordWords);
  std::memcpy(&chr, words, kName);
  // The name comes from the input bytes, not from words, because the word conversion would reorder
  // its characters on a big-endian host.
  std::memcpy(chr.scriptName, in + kName, sizeof chr.scriptName);
  std::memcpy(reinterpret_cast<char*>(&chr) + kAfter, words + kAfter / 4, sizeof chr - kAfter);
}

int CheckChrRecordState(const uint8_t* in) {
  constexpr int32_t kChrWindowCount = 32;  // the message windows a context types into
  auto word = [in](size_t offset) { return GetLeInt(in + offset); };
  auto within = [&](size_t offset, int32_t low, int32_t high) {
    const int32_t v = word(offset);
    return v >= low && v <= high;
  };
  const int32_t layer = word(offsetof(ChrRecord, layer));
  // The upper bound of extDrawMode is the count itself because the field holds mode + 1, and a
  // showDepth equal to kShowStackDepth is a full stack, which is valid.
  return within(offsetof(ChrRecord, destSurface), -1, kConversionSurface) &&
         within(offsetof(ChrRecord, sourceSurface), -1, kConversionSurface) &&
         within(offsetof(ChrRecord, extDrawMode), 0, kExtDrawModeCount) &&
         within(offsetof(ChrRecord, clipIndex), 0, kClipRectMax - 1) &&
         within(offsetof(ChrRecord, windowIndex), 0, kChrWindowCount - 1) &&
         within(offsetof(ChrRecord, showDepth), 0, kShowStackDepth) &&
         (layer == kLayerNormal || layer == kLayerOverlay || layer == kLayerFollowing) &&
         within(offsetof(ChrRecord, followedChr), 0, kSpriteChrCount - 1) &&
         std::memchr(in + offsetof(ChrRecord, scriptName), 0, sizeof ChrRecord::scriptName) != nullptr;
}

int32_t GetChrWord(const ChrRecord& chr, int64_t word) {
  if (word < 0 || word >= kChrRecordWords) {
    LogBadIndex("ChrRecord word", word, kChrRecordWords);
    return 0;
  }
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(&chr) + word * 4, 4);
  return v;
}

void SetChrWord(ChrRecord& chr, int64_t word, int32_t value) {
  if (word < 0 || word >= kChrRecordWords) {
    LogBadIndex("ChrRecord word", word, kChrRecordWords);
    return;
  }
  std::memcpy(reinterpret_cast<char*>(&chr) + word * 4, &value, 4);
}

ChrRecord* GetChr(int64_t id) {
  ChrRecord** entry = CheckedAt(Chrs.table, id, "ChrTable");
  return entry ? *entry : nullptr;
}

ChrRecord* ChrAt(int32_t id) { return id >= 0 && id < kChrCount ? Chrs.table[id] : nullptr; }

ChrRecord* const* ChrTableEntries() { return Chrs.table; }

ChrRecord NewChrRecord() {
  ChrRecord c;
  std::memset(&c, 0, sizeof c);
  c.destSurface = kWorkPage0;
  // With all bits set, a new Chr matches any nonzero group mask.
  c.dirtyGroups = 0xFFFFFFFFu;
  c.redrawGroups = 0xFFFFFFFFu;
  c.drawModeBits = kDrawModeDefault;
  c.positionFactor = 1.0f;
  c.scaleX = c.scaleY = c.scaleZ = 1.0f;
  c.tone = kUntoned;
  c.alpha = 255;
  c.colourKey = kNoColourKey;
  return c;
}

ChrRecord* InstallChr(int64_t id) {
  if (!CheckedAt(Chrs.table, id, "ChrTable")) return nullptr;
  ChrRecord& c = Chrs.storage[id];
  // The slot is overwritten whole, so nothing of an earlier Chr with this id survives.
  c = NewChrRecord();
  Chrs.table[id] = &c;
  return &c;
}

void RemoveChr(int64_t id) {
  if (ChrRecord** entry = CheckedAt(Chrs.table, id, "ChrTable")) *entry = nullptr;
}

void PushChrShown(ChrRecord& chr) {
  if (chr.showDepth < 0 || chr.showDepth >= kShowStackDepth) return;
  chr.showStack[chr.showDepth++] = chr.shown;
}

void PopChrShown(ChrRecord& chr) {
  // A full depth of 3 is allowed here, unlike in the push, because the decrement comes first and
  // reads entry 2.
  if (chr.showDepth <= 0 || chr.showDepth > kShowStackDepth) return;
  chr.shown = chr.showStack[--chr.showDepth];
}

void ResetChrTable() {
  for (ChrRecord*& entry : Chrs.table) entry = nullptr;
}
