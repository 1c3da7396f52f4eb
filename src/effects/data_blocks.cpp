/*
 * Manages the heap blocks held in Effects.DataBlocks: allocating them, filling them from data
 * files, lending views of them and freeing them. The slot operations go through DataBlockSlotAt
 * and stop when it gives null. A file load passes the bytes to the caller's store function, which
 * makes the block. Views borrow the slot's pointer, so a view taken before a new allocation or a
 * release must not be used afterwards.
 */
#include "effects/data_blocks.h"

#include <cstdlib>

#include "base/checked.h"
#include "base/debug_log.h"
#include "effects/effects_state.h"
#include "resources/data_file.h"

DataBlockSlot* DataBlockSlotAt(int64_t slot) { return CheckedAt(Effects.DataBlocks, slot, "DataBlockSlot"); }

uint8_t* AllocDataBlock(int64_t slot, uint64_t bytes) {
  DataBlockSlot* s = DataBlockSlotAt(slot);
  if (!s) return nullptr;
  if (bytes > UINT32_MAX) {
    DebugLog(0, kLogScript, "DataBlockSlot %lld: %llu bytes do not fit its size field\n", static_cast<long long>(slot),
             static_cast<unsigned long long>(bytes));
    return nullptr;
  }
  // Released whenever there is a block: a block of 0 bytes is a block too.
  std::free(s->block);
  s->block = nullptr;
  s->byteSize = static_cast<uint32_t>(bytes);
  // calloc may return null for 0 bytes, which would read as an empty slot, so one byte is
  // requested while byteSize stays 0.
  s->block = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
  if (!s->block)
    DebugLog(0, kLogScript, "DataBlockSlot %lld: no memory for %llu bytes\n", static_cast<long long>(slot),
             static_cast<unsigned long long>(bytes));
  return s->block;
}

uint8_t* LoadDataBlockFile(int64_t slot, const char* name, const char* category, DataBlockStore store,
                           int32_t* countOut, bool* noFile) {
  *noFile = false;
  // A bad slot ends the load before any file work, with *noFile still false.
  if (!DataBlockSlotAt(slot)) return nullptr;
  char path[260] = "";
  uint32_t flags = 0, size = 0;
  void* data = nullptr;
  if (ResolveDataPath(path, sizeof path, &flags, name, category, kResolveRequest))
    data = LoadDataFile(path, 1, 0, &size, 0, 0);
  if (!data || size == 0) {
    if (data) FreeDataFile(data);
    *noFile = true;
    return nullptr;
  }
  // The store only borrows the file bytes and must copy what it keeps, since they are freed next.
  uint8_t* block = store(slot, static_cast<const uint8_t*>(data), size, countOut);
  FreeDataFile(data);
  return block;
}

void ReleaseDataBlock(int64_t slot) {
  DataBlockSlot* s = DataBlockSlotAt(slot);
  if (!s || !s->block) return;
  std::free(s->block);
  *s = DataBlockSlot{};
}

DataBlockView ViewDataBlock(int64_t slot) {
  const DataBlockSlot* s = DataBlockSlotAt(slot);
  if (!s || !s->block) return {};
  return DataBlockView{s->block, s->byteSize};
}

void ReleaseDataBlocks() {
  for (int32_t slot = 0; slot < kDataBlockSlotCount; ++slot) ReleaseDataBlock(slot);
}
