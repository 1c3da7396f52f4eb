// Input devices and the per-step input state.
#pragma once
#include <cstdint>

#include "base/input_state.h"

int InitInput();
int ResetInputDevices();
int ShutdownInput();
int AcquireInputDevices(int on);
// The per-step update: rotates the state, polls the devices, fills the masks.
void UpdateInput();
// current: the five masks and the mouse masks; raw: the raw masks. The last
// two have no effect (callers pass 0, 0; the key reset passes 1, 1).
void ClearInputMasks(int current, int raw, int noEffectC, int noEffectD);
void MoveCursorTo(int32_t x, int32_t y);

// The per-step state and the devices' state back to a fresh process (tests).
void ResetInputState();
