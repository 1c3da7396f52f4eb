#include "shell/input.h"

#include <cstring>

#include "base/reset.h"
#include "platform/input.h"
#include "shell/shell_state.h"

namespace {
bool& Acquired = Shell.input.acquired;

void RotateInputState() {
  memcpy(InputState.previous, InputState.current, kInputSlotCount);
  memset(InputState.pressed, 0, kInputSlotCount);
  memset(InputState.released, 0, kInputSlotCount);
}

void SetSlot(int slot, bool on) {
  uint8_t v = on ? kSlotOn : 0;
  if (v && !InputState.current[slot]) InputState.pressed[slot] = kSlotOn;
  if (!v && InputState.current[slot]) InputState.released[slot] = kSlotOn;
  InputState.current[slot] = v;
}

void PollInputDevices() {
  if (!Acquired) return;
  if (InputEnables[0]) {
    // Every edge counts, so a key pressed and let go within one step is seen.
    PlatformKeyEdge edges[kPlatformKeyBuffer];
    int n = PlatformTakeKeyEdges(edges, kPlatformKeyBuffer);
    for (int i = 0; i < n; ++i) {
      int slot = edges[i].code;
      if (edges[i].down) {
        InputState.pressed[slot] = kSlotOn;
      } else {
        InputState.released[slot] = kSlotOn;
      }
    }
    for (int slot = 1; slot < 256; ++slot) InputState.current[slot] = PlatformKeyIsDown(static_cast<uint8_t>(slot)) ? kSlotOn : 0;
  }
  if (InputEnables[1]) {
    PlatformMouse mouse = PlatformMouseState();
    uint32_t presses = PlatformTakeMousePresses();
    for (int b = 0; b < 5; ++b) {
      bool down = (mouse.buttons >> b) & 1;
      SetSlot(kSlotMouseFirst + b, down);
      if ((presses >> b) & 1) InputState.pressed[kSlotMouseFirst + b] = kSlotOn;
    }
    // A wheel notch is on for the step it came in and is never "released".
    int32_t wheel = PlatformTakeWheel();
    InputState.current[kSlotWheelUp] = wheel > 0 ? kSlotOn : 0;
    InputState.current[kSlotWheelDown] = wheel < 0 ? kSlotOn : 0;
    InputState.pressed[kSlotWheelUp] = InputState.current[kSlotWheelUp];
    InputState.pressed[kSlotWheelDown] = InputState.current[kSlotWheelDown];
    CursorPosition = {mouse.x, mouse.y};
  }
  InputState.current[0] = InputState.pressed[0] = InputState.released[0] = 0;
}
}  // namespace

int InitInput() {
  memset(&InputState, 0, sizeof InputState);
  PlatformResetInput();
  Acquired = true;
  RotateInputState();
  return 1;
}

int ResetInputDevices() {
  memset(InputState.current, 0, kInputSlotCount);
  PlatformResetInput();
  RotateInputState();
  return 1;
}

int ShutdownInput() {
  Acquired = false;
  return 1;
}

int AcquireInputDevices(int on) {
  Acquired = on != 0;
  return 1;
}

void UpdateInput() {
  RotateInputState();
  PollInputDevices();
  uint32_t mouse[3] = {0, 0, 0};
  for (int b = 0; b < 5; ++b) {
    if (InputState.pressed[kSlotMouseFirst + b]) mouse[0] |= 1u << b;
    if (InputState.released[kSlotMouseFirst + b]) mouse[1] |= 1u << b;
    if (InputState.current[kSlotMouseFirst + b]) mouse[2] |= 1u << b;
  }
  MouseButtonMasks[0] = mouse[0];
  MouseButtonMasks[1] = mouse[1];
  MouseButtonMasks[2] = mouse[2] | mouse[0];
  memcpy(RawButtonMasks, LogicalButtons, sizeof RawButtonMasks);
  // Input made while the mouse is off the picture is ignored.
  if (CursorPosition.x < 0 || CursorPosition.x >= 800 || CursorPosition.y < 0 || CursorPosition.y >= 600) {
    ClearInputMasks(1, 1, 0, 0);
  }
}

void ClearInputMasks(int current, int raw, int /*noEffectC*/, int /*noEffectD*/) {
  if (current) {
    memset(LogicalButtons, 0, sizeof LogicalButtons);
    memset(MouseButtonMasks, 0, sizeof MouseButtonMasks);
  }
  if (raw) memset(RawButtonMasks, 0, sizeof RawButtonMasks);
}

void MoveCursorTo(int32_t x, int32_t y) {
  CursorPosition = {x, y};
  PlatformWarpMouse(x, y);
}

void ResetInputState() {
  ResetRecord(InputLayer);
  ResetRecord(Shell.input);
}
