// Input devices and the per-step input state.
#pragma once
#include <cstdint>

#include "shell/cursor_state.h"  // CursorPosition

inline constexpr int kInputSlotCount = 352;
inline constexpr uint8_t kSlotOn = 0x80;
// Slot numbers.
inline constexpr int kSlotWheelUp = 262, kSlotWheelDown = 263;
inline constexpr int kSlotMouseFirst = 272;  // left, right, middle, X1, X2

struct InputStateArrays {
  uint8_t current[kInputSlotCount];
  uint8_t previous[kInputSlotCount];
  uint8_t pressed[kInputSlotCount];
  uint8_t released[kInputSlotCount];
};
extern InputStateArrays InputState;

// Pressed, released, held, repeat and slow repeat masks of the logical buttons.
extern uint32_t LogicalButtons[5];
extern uint32_t RawButtonMasks[5];
extern uint32_t MouseButtonMasks[4];
// Keyboard, mouse, game controllers.
extern int32_t InputEnables[3];


int InitInput();
int ResetInputDevices();
int ShutdownInput();
int AcquireInputDevices(int on);
// The per-step update: rotates the state, polls the devices, fills the masks.
void UpdateInput();
// current: the five masks and the mouse masks; raw: the raw masks.
void ClearInputMasks(int current, int raw, int, int);
void MoveCursorTo(int32_t x, int32_t y);

void ResetInputState();
