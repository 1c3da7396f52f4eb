// The fixed tables of the logical buttons: the input slots bound to each of
// the 32 buttons, and what the real-time test queries for each slot.
#pragma once
#include <cstdint>

#include "base/input_state.h"

// Keyboard slots by the keys' scan codes.
enum : uint16_t {
  kKeyEscape = 0x01, kKeyBack = 0x0E, kKeyTab = 0x0F, kKeyQ = 0x10, kKeyW = 0x11, kKeyE = 0x12,
  kKeyReturn = 0x1C, kKeyLeftControl = 0x1D, kKeyA = 0x1E, kKeyS = 0x1F, kKeyD = 0x20,
  kKeyLeftShift = 0x2A, kKeyZ = 0x2C, kKeyX = 0x2D, kKeyC = 0x2E, kKeyRightShift = 0x36,
  kKeyMultiply = 0x37, kKeySpace = 0x39, kKeyF1 = 0x3B, kKeyNumpad8 = 0x48, kKeySubtract = 0x4A,
  kKeyNumpad4 = 0x4B, kKeyNumpad6 = 0x4D, kKeyAdd = 0x4E, kKeyNumpad2 = 0x50, kKeyNumpad0 = 0x52,
  kKeyNumpadEnter = 0x9C, kKeyRightControl = 0x9D, kKeyDivide = 0xB5, kKeyHome = 0xC7, kKeyUp = 0xC8,
  kKeyPrior = 0xC9, kKeyLeft = 0xCB, kKeyRight = 0xCD, kKeyEnd = 0xCF, kKeyDown = 0xD0, kKeyNext = 0xD1,
  kKeyInsert = 0xD2, kKeyDelete = 0xD3,
};

namespace input_slots {
constexpr uint16_t Mouse(int b) { return static_cast<uint16_t>(kSlotMouseFirst + b); }
constexpr uint16_t Pad0(int offset) { return static_cast<uint16_t>(kSlotPadFirst + offset); }
constexpr uint16_t Pad0Button(int b) { return static_cast<uint16_t>(kSlotPadFirst + kSlotPadButtons + b); }
}  // namespace input_slots

// Logical button bits the input update itself tests.
inline constexpr uint32_t kButtonLeft = 1u << 0, kButtonRight = 1u << 1, kButtonUp = 1u << 2, kButtonDown = 1u << 3;
inline constexpr uint32_t kButtonDecide = 1u << 4, kButtonCancel = 1u << 5;
inline constexpr uint32_t kButton14 = 1u << 14, kButton15 = 1u << 15;
// The conflict rules: any of these removes buttons 14 and 15; then any of the
// second set removes cancel.
inline constexpr uint32_t kConflictDrops1415 = 0xC000202Cu;
inline constexpr uint32_t kConflictDropsCancel = 0xC010u;

inline constexpr int kBindingRows = 32;
inline constexpr int kBindingsPerRow = 8;
// One row per logical button; a 0 entry ends the row (Pad: controller 0).
inline constexpr uint16_t ButtonBindingTable[kBindingRows][kBindingsPerRow] = {
    /* 0 left */ {kKeyLeft, kKeyNumpad4, input_slots::Pad0(kSlotPadXLow)},
    /* 1 right */ {kKeyRight, kKeyNumpad6, input_slots::Pad0(kSlotPadXHigh)},
    /* 2 up */ {kKeyUp, kKeyNumpad8, input_slots::Pad0(kSlotPadYLow)},
    /* 3 down */ {kKeyDown, kKeyNumpad2, input_slots::Pad0(kSlotPadYHigh)},
    /* 4 decide */
    {kKeyReturn, kKeyNumpadEnter, kKeySpace, input_slots::Pad0Button(0), input_slots::Mouse(0), kKeyZ},
    /* 5 cancel */ {kKeyNumpad0, input_slots::Pad0Button(1), input_slots::Mouse(1), kKeyX},
    /* 6 */ {kKeyF1, input_slots::Pad0Button(8)},
    /* 7 */ {kKeyEscape, input_slots::Pad0Button(9)},
    /* 8 */ {kKeyReturn, kKeyNumpadEnter, kKeySpace, input_slots::Pad0Button(0), input_slots::Mouse(0), kKeyZ},
    /* 9 */ {kKeyEscape, kKeyNumpad0, input_slots::Pad0Button(1), input_slots::Mouse(1), kKeyX},
    /* 10 */ {input_slots::Pad0Button(2), kKeyC},
    /* 11 */ {input_slots::Pad0Button(3), kKeyA},
    /* 12 */ {input_slots::Mouse(3), kKeyDivide, kKeyInsert, input_slots::Pad0Button(4), kKeyS},
    /* 13 */ {input_slots::Mouse(5), kKeySubtract, kKeyDelete, input_slots::Pad0Button(5), kKeyD},
    /* 14 */ {input_slots::Mouse(4), kKeyMultiply, kKeyHome, input_slots::Pad0Button(6), kKeyW},
    /* 15 */ {input_slots::Mouse(2), kKeyAdd, kKeyEnd, input_slots::Pad0Button(7), kKeyE},
    /* 16 */ {input_slots::Mouse(0)},
    /* 17 */ {input_slots::Mouse(1)},
    /* 18 */ {},
    /* 19 */ {},
    /* 20 */ {},
    /* 21 */ {},
    /* 22 */ {kKeyW, kKeyLeftControl, kKeyRightControl},
    /* 23 */ {kKeyQ, kKeyLeftShift, kKeyRightShift},
    /* 24 */ {kKeyDelete},
    /* 25 */ {kKeyBack},
    /* 26 */ {input_slots::Mouse(2), kKeyTab, input_slots::Pad0Button(7)},
    /* 27 */ {kKeyReturn, kKeyNumpadEnter},
    /* 28 */ {kKeyEscape},
    /* 29 */ {},
    /* 30 page up */ {kSlotWheelUp, kKeyPrior, input_slots::Pad0Button(2)},
    /* 31 page down */ {kSlotWheelDown, kKeyNext, input_slots::Pad0Button(3)},
};

// What the real-time test asks for each slot. Top byte 0: a keyboard slot
// holds its own code, which the layer's key query takes; the mouse buttons
// hold kSlotKeyMouse + button, which its button query takes. Top byte 1
// (the wheels, mouse buttons 5 to 15) and 2 (the controllers): the slot's
// pressed and current state stand for the real-time one. 0: never used.
inline constexpr int32_t kSlotKeyMouse = 0x100;
inline constexpr int32_t kSlotKeyPolled = 0x1000000;   // top byte 1
inline constexpr int32_t kSlotKeyPad = 0x2000000;      // top byte 2

constexpr int32_t SlotKeyOf(int slot) {
  if (slot >= 1 && slot <= kSlotKeyLast) return slot;
  if (slot >= kSlotWheelLeft && slot <= kSlotWheelDown) return kSlotKeyPolled + 0x104 + (slot - kSlotWheelLeft);
  if (slot >= kSlotMouseFirst && slot < kSlotMouseFirst + kSlotMouseButtons) return kSlotKeyMouse + (slot - kSlotMouseFirst);
  if (slot >= kSlotMouseFirst + kSlotMouseButtons && slot <= kSlotMouseLast) return kSlotKeyPolled + (slot - kSlotMouseFirst);
  if (slot >= kSlotPadFirst && slot <= kSlotPadLast) {
    const int pad = (slot - kSlotPadFirst) / kSlotPadStride, offset = (slot - kSlotPadFirst) % kSlotPadStride;
    if (offset < 8) return kSlotKeyPad + (pad << 16) + 0x100 + offset;
    if (offset >= kSlotPadButtons) return kSlotKeyPad + (pad << 16) + (offset - kSlotPadButtons);
  }
  return 0;
}

struct SlotKeyTableRecord {
  int32_t keys[kInputSlotCount];
  constexpr SlotKeyTableRecord() : keys() {
    for (int s = 0; s < kInputSlotCount; ++s) keys[s] = SlotKeyOf(s);
  }
};
inline constexpr SlotKeyTableRecord SlotKeyTable{};
