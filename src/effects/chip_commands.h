// The run handlers of the chip commands: ChipMode, ChipAlloc, ChipPrm,
// ChipDel and ChipUpdate. None waits; all skip their work in a replay.
#pragma once
#include <cstdint>

struct OperandCursor;

// ChipAlloc's presets (0 snow sprites, 1 rain streaks, 2 rising twinkles):
// the words a preset sets besides the sprite range, picture and size.
struct ChipPresetWord {
  int32_t word;
  int32_t value[3];
};
inline constexpr int kChipPresetCount = 3;
inline constexpr int kChipPresetWords = 34;
extern const ChipPresetWord ChipPresetTable[kChipPresetWords];

void RunChipMode(OperandCursor* cursor);
void RunChipAlloc(OperandCursor* cursor);
void RunChipPrm(OperandCursor* cursor);
void RunChipDel(OperandCursor* cursor);
void RunChipUpdate(OperandCursor* cursor);
