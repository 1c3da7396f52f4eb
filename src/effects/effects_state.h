// The effects layer's own state as one record with one reset: the extended
// draw slots, the data block slots and the thumbnails. Internal to src/effects/ (and its
// tests).
#pragma once
#include <cstdint>
#include <memory>

#include "effects/data_blocks.h"
#include "effects/effects_view.h"
#include "effects/saved_effects.h"

struct ExtDrawSlot {
  int32_t owner;  // the Chr id holding the slot; 0 = free
  int32_t params[kExtDrawParamCount];
};
static_assert(sizeof(ExtDrawSlot) == kExtDrawSlotRecordBytes);

// The blur mode's working rows: four accumulators a pixel for the rightward
// pass and the line's output pixels, kept from draw to draw and grown for a
// longer line.
struct BlurWorkRows {
  std::unique_ptr<int32_t[]> acc;
  std::unique_ptr<uint32_t[]> out;
  int64_t capacity = 0;
};

struct EffectsStateRecord {
  ExtDrawSlot ExtDrawSlotTable[kExtDrawSlotCount] = {};  // slot n at index n - 1
  // Owner 0 marks a free slot, so the one slot Chr 0 may hold is marked
  // here instead (0: none); its record's owner stays 0, as saves store it.
  int32_t Chr0Slot = 0;
  DataBlockSlot DataBlocks[kDataBlockSlotCount] = {};
  uint8_t ThumbnailA[kThumbnailBytes] = {};
  uint8_t ThumbnailB[kThumbnailBytes] = {};
  int32_t ThumbnailSource = -1;
  BlurWorkRows BlurRows;
};
extern EffectsStateRecord Effects;

// Everything back to the start: slots zero, every data block released, the
// chips freed and their view back to its start.
void ResetEffects();
// Every data block released (data_blocks.cpp).
void ReleaseDataBlocks();
