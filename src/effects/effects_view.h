// What the graphics layer asks of the effects layer: the parameters of an
// extended draw slot, and the chip view's projection applied again after
// the device was re-created.
#pragma once
#include <cstdint>

inline constexpr int kExtDrawParamCount = 19;  // P0 to P18
// P0 to P18 of the slot, or null for slot 0 or a slot that does not exist.
int32_t* ExtDrawSlotParams(int32_t slot);

// Applies the kept view half height and camera again.
void ReapplyChipView();
