// The per-step input state that scripts, menus and hit tests read. Written
// by the shell's input layer once per logic step (shell/input.h).
#pragma once
#include <cstdint>

inline constexpr int kInputSlotCount = 352;
inline constexpr uint8_t kSlotOn = 0x80;
// Slot numbers. 1 to 255 are the keyboard's keys by scan code (slot 0 is
// always off).
inline constexpr int kSlotKeyLast = 255;
inline constexpr int kSlotWheelLeft = 260, kSlotWheelRight = 261;  // the horizontal wheel
inline constexpr int kSlotWheelUp = 262, kSlotWheelDown = 263;
inline constexpr int kSlotMouseFirst = 272;  // left, right, middle, X1, X2
inline constexpr int kSlotMouseButtons = 5;
inline constexpr int kSlotMouseLast = 287;   // buttons 5 to 15 are never filled
// Controller c: 288 + 32c on. Its direction slots first (each axis below
// its low threshold, then above its high one: X, Y, R, Z), its 16 buttons
// at + 16.
inline constexpr int kSlotPadFirst = 288;
inline constexpr int kSlotPadStride = 32;
inline constexpr int kSlotPadXLow = 0, kSlotPadXHigh = 1, kSlotPadYLow = 2, kSlotPadYHigh = 3;
inline constexpr int kSlotPadRLow = 4, kSlotPadRHigh = 5, kSlotPadZLow = 6, kSlotPadZHigh = 7;
inline constexpr int kSlotPadButtons = 16;
inline constexpr int kSlotPadLast = kSlotPadFirst + 2 * kSlotPadStride - 1;  // 351

struct InputStateArrays {
  uint8_t current[kInputSlotCount];
  uint8_t previous[kInputSlotCount];
  uint8_t pressed[kInputSlotCount];
  uint8_t released[kInputSlotCount];
};

struct CursorPoint {
  int32_t x, y;
};

// The mouse in picture coordinates as the last input update read it, and
// as the update before it read it.
struct MousePositionRecord {
  int32_t x, y;
  int32_t previousX, previousY;
};

// The mouse as the input update read it: the buttons seen down in the step
// (bit 0 left ... 4 X2), the picture position and the desktop position.
struct CursorRecord {
  uint32_t buttons;
  int32_t clientX, clientY;
  int32_t screenX, screenY;
};

// Indexes of LogicalButtons and RawButtonMasks.
enum : int { kButtonsPressed, kButtonsReleased, kButtonsHeld, kButtonsRepeat, kButtonsSlowRepeat };
inline constexpr int kButtonMaskCount = 5;
// Indexes of MouseButtonMasks.
enum : int { kMousePressed, kMouseReleased, kMouseHeld, kMouseRepeat };
inline constexpr int kMouseMaskCount = 4;

// KeyMouseFlag bit the widget menus own while their cursor take-over runs;
// KeyMouse sets the others.
inline constexpr uint32_t kKeyMouseWidgetBit = 0x80000000u;

struct InputLayerState {
  InputStateArrays InputState = {};
  // Pressed, released, held, repeat and slow repeat masks of the logical buttons.
  uint32_t LogicalButtons[kButtonMaskCount] = {};
  // The five masks before the conflict rules.
  uint32_t RawButtonMasks[kButtonMaskCount] = {};
  // Pressed, released, held and repeat masks of the mouse buttons.
  uint32_t MouseButtonMasks[kMouseMaskCount] = {};
  // Keyboard, mouse, game controllers.
  int32_t InputEnables[3] = {};
  MousePositionRecord MousePosition = {};
  // The mouse position scripts, menus and hit tests use (picture coordinates).
  CursorPoint CursorPosition = {0, 0};
  // Non-zero: the repeated direction buttons move the mouse cursor.
  int32_t KeyMouseFlag = 0;
  // 1 while the input method is open, as the shell's input method last
  // found it (shell/ime.h); read through shell/ime_open.h.
  int32_t ImeOpenStatus = 0;
};
extern InputLayerState InputLayer;

inline InputStateArrays& InputState = InputLayer.InputState;
inline uint32_t (&LogicalButtons)[kButtonMaskCount] = InputLayer.LogicalButtons;
inline uint32_t (&RawButtonMasks)[kButtonMaskCount] = InputLayer.RawButtonMasks;
inline uint32_t (&MouseButtonMasks)[kMouseMaskCount] = InputLayer.MouseButtonMasks;
inline int32_t (&InputEnables)[3] = InputLayer.InputEnables;
inline MousePositionRecord& MousePosition = InputLayer.MousePosition;
inline CursorPoint& CursorPosition = InputLayer.CursorPosition;
inline int32_t& KeyMouseFlag = InputLayer.KeyMouseFlag;
