// The widget menus' copy of the player's input, which the key-reset command
// refills, and the switch that feeds them scripted input instead. Until the
// widget menus are built these are plain data.
#pragma once
#include <cstdint>

#include "base/input_state.h"

struct WidgetInputCopyRecord {
  uint8_t current[kInputSlotCount];
  uint8_t pressed[kInputSlotCount];
  uint8_t released[kInputSlotCount];
  uint32_t MouseButtonMasks[kMouseMaskCount];
  uint32_t LogicalButtons[kButtonMaskCount];
};

struct WidgetInputState {
  WidgetInputCopyRecord WidgetInputCopy = {};
  // Non-zero while the widget menus feed scripted input (their pulses)
  // instead of the player's.
  int32_t ScriptedInputFlag = 0;
};
// A field of the menus' state record (menus/menus_state.h).
extern WidgetInputState& WidgetInputs;

inline WidgetInputCopyRecord& WidgetInputCopy = WidgetInputs.WidgetInputCopy;
inline int32_t& ScriptedInputFlag = WidgetInputs.ScriptedInputFlag;
