// Input devices, the per-step input state and the logical buttons: once per
// logic step UpdateInput rotates the slot arrays, polls the keyboard, the
// mouse and two controllers into them, builds the button masks with their
// repeats and conflict rules, runs the skip hot keys, and moves the cursor
// by keyboard when the scripts ask for it.
#pragma once
#include <cstdint>

#include "base/input_state.h"
#include "shell/cursor_warp.h"

// Per controller: {X low, X high, Y low, Y high, Z low, Z high, R low, R high}.
inline constexpr int kControllerThresholdCount = 8;
inline constexpr uint16_t kThresholdLow = 0x4000, kThresholdHigh = 0xC000;
// How often the controllers are looked for again (ms of the frame clock).
inline constexpr uint32_t kPadRedetectMs = 1000;
// Repeat: the held mask at a change, then every `interval` steps once it
// has stayed for `delay` steps.
inline constexpr int32_t kRepeatDelay = 41, kRepeatInterval = 6;
inline constexpr int32_t kSlowRepeatDelay = 62, kSlowRepeatInterval = 20;

struct RepeatCounter {
  int32_t delay, interval;
  uint32_t previousHeld;
};
// {x, y, width, height} and the on flag; set only by MClip.
struct CursorClipRecord {
  int32_t x, y, width, height;
  int32_t on;
};
// Fields of the shell's state record (shell/shell_state.h).
extern CursorClipRecord& CursorClip;
extern uint32_t& MouseButtonLatch;
extern uint16_t (&ControllerThresholds)[2][kControllerThresholdCount];

int InitInput();
int ResetInputDevices();
int ShutdownInput();
int AcquireInputDevices(int on);
void RotateInputState();
void PollInputDevices();
// The per-step update: rotates the state, polls the devices, fills the masks.
void UpdateInput();
// current: the five masks and the mouse masks; raw: the raw masks. The last
// two have no effect (callers pass 0, 0; the key reset passes 1, 1).
void ClearInputMasks(int current, int raw, int noEffectC, int noEffectD);
void ResetKeyRepeat();
// Bit i when any bound slot of row i is on in the current, pressed or
// released array (the table argument is always 0: the one binding table).
uint32_t ReadHeldButtons(int table);
uint32_t ReadPressedButtons(int table);
uint32_t ReadReleasedButtons(int table);
// The buttons of `bits` held in real time: keys and the mouse's five
// buttons by the layer's query ANDed with systemMask (0x8000 down now,
// 0x0001 pressed since the last query), the other slots by this step's
// state; 0 while the cursor is off the picture.
uint32_t ReadAsyncHeldButtons(int table, uint32_t bits, uint32_t systemMask);
void ReadCursorRecord(CursorRecord* record);
void SetCursorClip(const CursorClipRecord* rect, int on);

// The per-step state and the devices' state back to a fresh process (tests).
void ResetInputState();
