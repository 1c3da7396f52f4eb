// The 32 data block slots that palettes, line tables, warp grids, raster
// tables, coordinate and parameter maps and the simulation's FreeDB tables
// all live in. A slot records no kind: whatever allocated last decides what
// its bytes mean, so every reader goes through the checked view and tests
// each access against the block's size.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

inline constexpr int32_t kDataBlockSlotCount = 32;  // slots 0 to 31

struct DataBlockSlot {
  uint32_t byteSize;  // requested by the last allocation; 0 after a release
  uint8_t* block;     // zero-filled heap block, or null (empty; also after the heap refused)
};

// The slot record of 0 to 31, or null (logged). For owners of a kind that
// must change the fields in their own way; readers use ViewDataBlock.
DataBlockSlot* DataBlockSlotAt(int64_t slot);

// Allocation, one rule for every kind: the slot's old block (whatever its
// size, a 0-byte block included) is released, the byte size becomes
// `bytes`, and a zero-filled block of that size is taken (a 0-byte request
// gives a real, empty block). The block, or null: for a slot outside 0-31
// or a size beyond 32 bits (both logged, the slot unchanged), and when the
// heap refuses (logged; the slot then keeps the new size with no block).
uint8_t* AllocDataBlock(int64_t slot, uint64_t bytes);

// A load into a slot: the whole file `name` of `category` (one attempt)
// handed to `store`, which makes the slot's new block of its bytes. Null,
// with the slot kept, for a bad slot (logged), when the name does not
// resolve, the file cannot be read or is empty (*noFile then true, for the
// caller's own log line), or when the store refuses it.
using DataBlockStore = uint8_t* (*)(int64_t slot, const uint8_t* bytes, uint32_t size, int32_t* countOut);
uint8_t* LoadDataBlockFile(int64_t slot, const char* name, const char* category, DataBlockStore store,
                           int32_t* countOut, bool* noFile);

// The shared release: a slot with a block is cleared whole (size 0, no
// block); an empty slot stays as it is. A slot outside 0-31 is logged.
void ReleaseDataBlock(int64_t slot);

// A slot's block as its readers see it: empty for a bad slot or a slot
// without a block. Every access names an offset and a length, which must lie
// inside the block (tested in 64 bits).
struct DataBlockView {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;

  bool Empty() const { return bytes == nullptr; }
  bool Fits(int64_t offset, int64_t length) const {
    return bytes && offset >= 0 && length >= 0 && static_cast<uint64_t>(offset) <= size &&
           static_cast<uint64_t>(length) <= size - static_cast<uint64_t>(offset);
  }
  // The bytes from offset, or null when they do not all lie in the block.
  uint8_t* At(int64_t offset, int64_t length) const { return Fits(offset, length) ? bytes + offset : nullptr; }
  // A plain value at a byte offset (unaligned allowed); false outside.
  template <class T>
  bool Read(int64_t offset, T* out) const {
    static_assert(std::is_trivially_copyable_v<T>);
    const uint8_t* p = At(offset, sizeof(T));
    if (!p) return false;
    std::memcpy(out, p, sizeof(T));
    return true;
  }
  template <class T>
  bool Write(int64_t offset, const T& value) const {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t* p = At(offset, sizeof(T));
    if (!p) return false;
    std::memcpy(p, &value, sizeof(T));
    return true;
  }
};
// Empty for a slot outside 0-31 (logged) and for a slot without a block.
DataBlockView ViewDataBlock(int64_t slot);
