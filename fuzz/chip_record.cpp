// A saved chip record (408 bytes, as a state image holds it) restored into
// an empty table and run for a few passes, over a picture with a cell table
// and beside the main context's Chr. The byte after the record gives the
// warm-up passes (0 to 7) and the ChipMode word.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "effects/chips.h"
#include "effects/effects_state.h"
#include "effects/saved_chip.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "script/chr_scripts.h"
#include "script/random.h"

namespace {

void Prepare() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  ResetGraphicsState();
  DXGLcreateSurf(5, 8, 8, 0);
  const CellRect cells[2] = {{0, 0, 4, 4, 2, 2}, {4, 4, 4, 4, 0, 0}};
  DXGLsetCellTable(5, cells, 2, 1);
  DXGLcreateSurf(6, 3, 5, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  uint8_t saved[kChipRecordBytes] = {};
  std::memcpy(saved, data, size < kChipRecordBytes ? size : kChipRecordBytes);
  const uint8_t extra = size > kChipRecordBytes ? data[kChipRecordBytes] : 0;
  ResetChrTable();
  CreateChr(1500);
  ResetEffects();
  RandomAState = 99;
  SetChipModeWord(extra >> 7);
  const int32_t id = RestoreSavedChipRecord(saved, extra & 7);
  for (int k = 0; k < 3; ++k) UpdateChips();
  // The main context is never a sprite; sprite words stay in the table; the
  // live count is the number of chips that are not free.
  if (!ChrAt(1500)) abort();
  int32_t live = 0;
  for (int32_t c = 1; c <= kChipCount; ++c) {
    const int32_t* w = GetChipRecord(c)->words;
    if (w[kChipOwner] <= 0) continue;
    ++live;
    if (w[kChipSprite] >= kSpriteChrCount && c != id) abort();
  }
  if (live != ChipLiveCount()) abort();
  uint8_t out[kChipRecordBytes];
  WriteSavedChipRecord(out);
  FreeChip(0);
  if (ChipLiveCount() != 0) abort();
  return 0;
}
