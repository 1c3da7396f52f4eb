// Loads the input as a compiled script image. A refused image must leave the
// slot empty; an accepted one must hold only what the loader promises (row
// types inside the command table, pool offsets inside a terminated pool,
// positions on word boundaries inside the code) and must write out again to
// an image that is accepted too.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "script/command_table.h"
#include "script/script_slots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes in a block of their own size, so reads past them trap.
  std::vector<uint8_t> image(data, data + size);
  ScriptSlot slot{};
  const int accepted = DecodeScriptImage(image.data(), image.size(), &slot);
  if (ValidateScriptImage(image.data(), image.size()) != accepted) abort();
  if (!accepted) {
    if (slot.codeWordCount != 0 || !slot.poolData.empty()) abort();
    return 0;
  }
  if (slot.poolSize > 0 && slot.pool[slot.poolSize - 1] != 0) abort();
  const uint64_t codeBytes = uint64_t(slot.codeWordCount) * 8;
  for (uint32_t i = 0; i < slot.codeWordCount; ++i) {
    const CodeWord& w = slot.code[i];
    if (!(w.type & 0x8000) && w.type >= kCommandRowCount) abort();
    if (w.type == ParamString && w.value != -1 && uint32_t(w.value) >= slot.poolSize) abort();
  }
  for (uint32_t i = 0; i < slot.labelCount; ++i) {
    const LabelEntry& e = slot.labels[i];
    if (e.position != -1 && (e.position < 0 || uint64_t(e.position) > codeBytes || e.position % 8)) abort();
    // Every label is found again through the hash.
    if (e.name >= 0 && !LookupNameHash(&slot.labelHash, slot.pool + e.name) && MeasureIdentifier(slot.pool + e.name) > 0)
      abort();
  }
  for (uint32_t i = 0; i < slot.markerCount; ++i) {
    const BlockMarker& m = slot.markers[i];
    if (m.position != -1 && (m.position < 0 || uint64_t(m.position) > codeBytes || m.position % 8)) abort();
  }
  CompilerOutput out;
  out.pool = slot.poolData;
  out.labels = slot.labelData;
  out.markers = slot.markerData;
  out.code = slot.codeData;
  const std::vector<uint8_t> again = BuildScriptImage(out);
  if (ValidateScriptImage(again.data(), again.size()) != 1) abort();
  FreeNameHash(&slot.labelHash);
  return 0;
}
