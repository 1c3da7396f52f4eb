// The EventWord: a requested load and the trigger bits the forced-jump slots
// watch. The interpreter owns it; the menus and the page layer set its bits.
#pragma once
#include <cstdint>

// Bits 0-23: slot of a requested load; 0x1000000 marks it pending; the other
// bits trigger the forced-jump slots.
inline constexpr uint32_t kEventLoadPending = 0x1000000;
inline constexpr uint32_t kEventLoadSlotMask = 0xFFFFFF;
// Set by the popup menus after they took a save thumbnail: the scripts' save
// jump fires at the next logic step.
inline constexpr uint32_t kEventSaveFromMenu = 0x2000000;
// A field of the interpreter's state record (script/script_state.h).
extern uint32_t& EventWord;
