// Hit-map buttons: buttons of any shape, found through a hidden picture (the
// hit map) in which bits 2 to 7 of a pixel name the button under it. Their
// states live in the mailbox registers 90 and 94 to 98 (menus/menu_numbers.h);
// an update once per step finds the button under the mouse, writes the
// hover masks and gives every button the cell of its state.
#pragma once
#include <cstdint>

#include "menus/menu_numbers.h"

struct HitMapButtonRecord {
  int32_t object;     // the Chr that shows the button
  int32_t cellBase;   // the first of its eight cells: state 0, state 0 hovered, state 1, ...
  int32_t mapObject;  // the Chr whose source picture is the button's hit map
};
// A field of the menus' state record (menus/menus_state.h).
extern HitMapButtonRecord (&HitMapButtons)[kHitMapButtonCount];

// A button outside 0 to 31 is not set (logged).
void SetHitMapButton(int32_t button, int32_t object, int32_t cellBase, int32_t mapObject);
// Buttons 0 to count - 1 (at most 32): masks[s] lists the buttons that may
// be hovered in state s.
void UpdateHitMapButtons(int32_t count, const uint32_t masks[4], int32_t flags);

// The button number a hit-map pixel names: 1 to 32 for buttons 0 to 31,
// 0 for none (numbers 33 to 63 name no button).
int32_t HitMapButtonNumber(uint32_t pixel);

// Test seam: the pixel read under the mouse (ChrPixelAtMouse unless set;
// null puts it back). Returns the one it replaces.
using HitMapPixelReader = uint32_t (*)(int64_t chrId);
HitMapPixelReader SetHitMapPixelReader(HitMapPixelReader reader);
