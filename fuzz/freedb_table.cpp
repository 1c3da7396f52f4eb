// FreeDB text tables: the input gives the dimensions, the format and the
// text of a load. Whatever the bytes, a load either leaves the slot as it
// was or stores a table whose header describes its block exactly, every
// element it names lies in the block, and word copies and curves over it
// stay inside the block and the register file.
//
// Input: byte 0 the dimension count n (0 to 3), then n bytes of dimension
// sizes (signed), the format up to the first zero byte, then the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/data_blocks.h"
#include "graphics/chr.h"
#include "simulation/freedb.h"

namespace {

uint32_t Word(const uint8_t* block, int64_t offset) {
  uint32_t v;
  std::memcpy(&v, block + offset, 4);
  return v;
}

void CheckTable(int32_t slot, const FreeDBFormat& f, int32_t n, const std::vector<int32_t>& dims) {
  const DataBlockView v = ViewDataBlock(slot);
  if (v.Empty() || v.size < 12 + 4u * n) abort();
  const uint32_t elementBytes = Word(v.bytes, 4);
  if (elementBytes != 4 * f.rowWords || Word(v.bytes, 8) != static_cast<uint32_t>(n)) abort();
  uint64_t elements = 1;
  for (int32_t k = 0; k < n; ++k) {
    if (Word(v.bytes, 12 + 4 * k) != static_cast<uint32_t>(dims[k])) abort();
    elements *= static_cast<uint32_t>(dims[k]);
  }
  const uint64_t body = v.size - 12 - 4u * n;
  // The block holds whole rows; with dimensions, exactly the elements.
  if (elementBytes && body % elementBytes) abort();
  if (n > 0 && body != elements * elementBytes) abort();
  if (n == 0 && elements != 1) abort();
  // Every element the last index reaches lies in the block, and the first
  // beyond it is none.
  std::vector<int32_t> index(static_cast<size_t>(n), 0);
  // With no dimensions there is one element and no index to take past it.
  const int32_t last = n > 0 ? dims[n - 1] : 0;
  for (int32_t i = 0; i <= last && i < 64; ++i) {
    if (n > 0) index[n - 1] = i;
    uint32_t bytes = 0;
    uint8_t* e = FreeDBElement(slot, index.data(), n, &bytes);
    const bool inside = n == 0 || i < last;
    if ((e != nullptr) != inside) abort();
    if (!e) continue;
    if (bytes != elementBytes || e < v.bytes || e + bytes > v.bytes + v.size) abort();
    if (CopyFreeDBWords(e, bytes, 4990, -1, 0x7FFFFFFF, true) > 10) abort();
    CopyFreeDBWords(e, bytes, -3, 0, 8, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const int32_t n = data[0] % 4;
  if (size < 1u + n) return 0;
  std::vector<int32_t> dims(static_cast<size_t>(n) + 1, 0);
  for (int32_t k = 0; k < n; ++k) dims[k] = static_cast<int8_t>(data[1 + k]);
  const char* rest = reinterpret_cast<const char*>(data + 1 + n);
  const size_t restSize = size - 1 - n;
  const char* zero = static_cast<const char*>(std::memchr(rest, 0, restSize));
  if (!zero) return 0;
  const std::string format(rest, zero);
  const char* text = zero + 1;
  const size_t textSize = restSize - format.size() - 1;

  FreeDBFormat f;
  const bool formatOk = ParseFreeDBFormat(format.c_str(), &f);
  // Rows of megabytes, or padding to a thousand rows per step, only cost
  // memory here.
  if (formatOk) {
    int64_t step = 1;
    for (int32_t k = 0; k + 1 < n; ++k) step *= dims[k] > 0 ? dims[k] : 1;
    if (f.rowWords > 4096 || static_cast<int64_t>(f.rowWords) * step > (1 << 20)) return 0;
  }

  const int32_t slot = 7;
  const int32_t oldDims[] = {3};
  if (AllocFreeDBTable(slot, 5, 4, 1, oldDims) != 3) abort();
  const DataBlockSlot before = *DataBlockSlotAt(slot);
  std::vector<int32_t> inOut = dims;
  uint8_t* block = LoadFreeDBText(slot, text, textSize, 11, format.c_str(), n, inOut.data());
  if (!block) {
    // Refused: the slot as it was, the caller's sizes untouched.
    const DataBlockSlot* s = DataBlockSlotAt(slot);
    if (s->block != before.block || s->byteSize != before.byteSize || inOut != dims) abort();
  } else {
    if (!formatOk || block != DataBlockSlotAt(slot)->block) abort();
    for (int32_t k = 0; k + 1 < n; ++k)
      if (inOut[k] != dims[k]) abort();
    CheckTable(slot, f, n, inOut);
    // A curve over the table from the text's first bytes, on a Chr.
    ResetChrTable();
    if (ChrRecord* c = InstallChr(1)) {
      c->sourceWidth = textSize > 0 ? static_cast<int8_t>(text[0]) : 0;
      c->anchorX = textSize > 1 ? static_cast<int8_t>(text[1]) : 0;
    }
    const int32_t kind = textSize > 2 ? (text[2] & 0x30) : 0;
    const int32_t first = textSize > 3 ? static_cast<int8_t>(text[3]) : 0;
    FillFreeDBCurve(slot, kind, first, 64, 1, 100, textSize > 4 ? static_cast<int8_t>(text[4]) : 0, 50);
    ResetChrTable();
  }
  ReleaseFreeDBTable(slot);
  return 0;
}
