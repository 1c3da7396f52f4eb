// The line-table loader on any text: the rows it finds must fill a block of
// exactly rows x 32 bytes that holds them, the slot's old block released,
// and no byte past the text (nor past a lead byte before its end) is read.
// Then rows and columns are set with words of the text itself, inside the
// table or not.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/data_blocks.h"
#include "effects/effects_state.h"
#include "effects/line_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetEffects();
  AllocDataBlock(3, 64);  // an old block the load replaces
  // The text in a buffer of its own size, so a read past it is caught.
  std::vector<uint8_t> text(data, data + size);
  std::vector<int32_t> values;
  if (!ParseLTblText(text.data(), text.size(), &values)) abort();
  if (values.size() % kLTblColumns != 0) abort();
  int32_t rows = -1;
  uint8_t* block = StoreLTblText(3, text.data(), static_cast<uint32_t>(text.size()), &rows);
  if (!block || rows != static_cast<int32_t>(values.size() / kLTblColumns)) abort();
  const DataBlockView v = ViewDataBlock(3);
  if (v.bytes != block || v.size != static_cast<uint32_t>(rows) * kLTblRowBytes) abort();
  if (!values.empty() && std::memcmp(block, values.data(), v.size) != 0) abort();
  // Rows and columns from the text's own words.
  int32_t w[8] = {};
  std::memcpy(w, data, std::min(size, sizeof w));
  SetLTblRow(3, w[0], w);
  SetLTblColumn(3, w[1], w[2], w[3], w[4]);
  SetLTblColumn(3, w[1] % (rows + 1), rows, static_cast<uint32_t>(w[5]) % 9, w[6]);
  ResetEffects();
  return 0;
}
