// The per-step input state that scripts, menus and hit tests read. Written
// by the shell's input layer once per logic step (shell/input.h).
#pragma once
#include <cstdint>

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

struct CursorPoint {
  int32_t x, y;
};

// Indexes of LogicalButtons and RawButtonMasks.
enum : int { kButtonsPressed, kButtonsReleased, kButtonsHeld, kButtonsRepeat, kButtonsSlowRepeat };

struct InputLayerState {
  InputStateArrays InputState = {};
  // Pressed, released, held, repeat and slow repeat masks of the logical buttons.
  uint32_t LogicalButtons[5] = {};
  uint32_t RawButtonMasks[5] = {};
  uint32_t MouseButtonMasks[4] = {};
  // Keyboard, mouse, game controllers.
  int32_t InputEnables[3] = {};
  // The mouse position scripts, menus and hit tests use (picture coordinates).
  CursorPoint CursorPosition = {0, 0};
};
extern InputLayerState InputLayer;

inline InputStateArrays& InputState = InputLayer.InputState;
inline uint32_t (&LogicalButtons)[5] = InputLayer.LogicalButtons;
inline uint32_t (&RawButtonMasks)[5] = InputLayer.RawButtonMasks;
inline uint32_t (&MouseButtonMasks)[4] = InputLayer.MouseButtonMasks;
inline int32_t (&InputEnables)[3] = InputLayer.InputEnables;
inline CursorPoint& CursorPosition = InputLayer.CursorPosition;
