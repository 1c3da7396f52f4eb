/*
 * Loads a text table into a data block slot, and finds one element of a stored table by its
 * indexes. The load fetches the file's bytes and leaves parsing and storing to LoadFreeDBText; the
 * lookup reads the sizes from the block's header afresh on each call.
 */
#include "simulation/freedb_tables.h"

#include "base/debug_log.h"
#include "effects/data_blocks.h"
#include "resources/data_file.h"
#include "simulation/freedb.h"

uint8_t* LoadFreeDBTable(int64_t slot, const char* name, int32_t tag, const char* format, int32_t n, int32_t* dims) {
  if (!DataBlockSlotAt(slot)) return nullptr;
  char path[260] = "";
  uint32_t flags = 0, size = 0;
  void* data = nullptr;
  // The open-error box may be shown; whichever answer it gets, a file that
  // does not open fails the load.
  if (ResolveDataPath(path, sizeof path, &flags, name, "Dat", kResolveRequest))
    data = LoadDataFile(path, 1, 1, &size, 0, 0);
  if (!data) {
    DebugLog(0, kLogDataTable, "GLine Load Error:[%s]\n", name);
    return nullptr;
  }
  uint8_t* block = LoadFreeDBText(slot, static_cast<const char*>(data), size, tag, format, n, dims);
  FreeDataFile(data);
  return block;
}

uint8_t* FreeDBElement(int64_t slot, const int32_t* indexes, int64_t indexCount, uint32_t* elementBytes) {
  const DataBlockView v = ViewDataBlock(slot);
  uint32_t size = 0, n = 0;
  if (!v.Read(4, &size) || !v.Read(8, &n)) return nullptr;
  const int64_t start = kFreeDBHeaderBytes + 4 * int64_t{n};
  // Past this test the n dimension sizes lie inside the block, so the loop does not check its
  // reads.
  if (start > v.size || indexCount < n) return nullptr;
  // Element numbers are exact: a header of another kind's bytes can name
  // any sizes.
  __extension__ typedef unsigned __int128 Wide;
  Wide number = 0, stride = 1;
  // The cap keeps the products within 128 bits; a nonzero index at a stride of 2^64 is already
  // past the end of a block whose elements have a size.
  const Wide strideCap = Wide{1} << 64;
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t d = 0;
    v.Read(kFreeDBHeaderBytes + 4 * int64_t{k}, &d);
    const int32_t i = indexes[k];
    if (i < 0 || static_cast<uint32_t>(i) >= d) return nullptr;
    // For sizes 4 x 3, indexes 2 and 1 give 2 + 1 x 4 = element 6.
    number += static_cast<Wide>(i) * stride;
    stride *= d;
    if (stride > strideCap) stride = strideCap;
  }
  if (size > 0 && number > static_cast<uint64_t>(v.size - start) / size) return nullptr;
  const uint64_t offset = static_cast<uint64_t>(start) + static_cast<uint64_t>(number) * size;
  uint8_t* element = v.At(static_cast<int64_t>(offset), size);
  if (element && elementBytes) *elementBytes = size;
  return element;
}
