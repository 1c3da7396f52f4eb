// Keyboard, mouse and game controllers as the input layer reads them: key
// edges and states by set-1 scan codes (the main block's codes, extended
// keys + 0x80), the mouse in picture coordinates with its buttons and both
// wheels, and two game controllers with four axes and sixteen buttons each.
// Filled by PlatformPumpEvents; tests inject into the same buffers through
// the same paths.
//
// While the main window has lost the focus the layer records nothing: every
// key and button reads up (without a release: nothing is buffered), the
// real-time queries answer up, and at the regain the keys the system reports
// held are down without a press.
#pragma once
#include <cstdint>

inline constexpr int kPlatformKeyCount = 256;

struct PlatformKeyEdge {
  uint8_t code;
  bool down;
};

// Edges since the last take, oldest first; OS key repeats are dropped. At
// most `max` are returned; the buffer keeps the newest kPlatformKeyBuffer.
inline constexpr int kPlatformKeyBuffer = 256;
int PlatformTakeKeyEdges(PlatformKeyEdge* out, int max);
bool PlatformKeyIsDown(uint8_t code);
// Every key's state at once: 0x80 for a key down, else 0 (code 0 always 0).
void PlatformReadKeyStates(uint8_t out[kPlatformKeyCount]);

// The real-time key query: whether the key is down now, and whether it was
// pressed since the last query of that key (the latch clears on read).
bool PlatformQueryKeyLatch(uint8_t code, bool* pressedSinceLast);
// The same for `count` keys at once, in the system's word: 0x8000 down
// now, 0x0001 pressed since the last query. Clears those keys' latches.
inline constexpr uint16_t kPlatformQueryDown = 0x8000;
inline constexpr uint16_t kPlatformQueryPressed = 0x0001;
void PlatformQueryKeys(const uint8_t* codes, int count, uint16_t* out);

// The scan code of a key named as the system names its keys ("Return",
// "Left Shift", "Keypad Enter"; case does not count); 0 for an unknown name
// or a key without a code.
uint8_t PlatformKeyCodeFromName(const char* name);

// Mouse position in picture coordinates, also outside the window and over
// full screen's black bands (then outside 0..799 x 0..599), button bits
// (0 left, 1 right, 2 middle, 3 and 4 the extra buttons).
inline constexpr int kPlatformMouseButtons = 5;
struct PlatformMouse {
  int32_t x, y;
  uint32_t buttons;
  bool inside;  // the pointer is over the window
};
PlatformMouse PlatformMouseState();
// The buttons pressed since the last take (so a click shorter than a step
// is still seen).
uint32_t PlatformTakeMousePresses();
// The real-time button query, with a latch of its own (apart from the
// presses above): the word of PlatformQueryKeyStates for each button.
void PlatformQueryMouseStates(uint16_t out[kPlatformMouseButtons]);
// Wheel notches since the last take, by direction: up is away from the
// user, right is a tilt or a second wheel to the right.
struct PlatformWheelTurns {
  int32_t up, down, left, right;
};
PlatformWheelTurns PlatformTakeWheelTurns();
// Moves the pointer to a picture point: in full screen kept on the picture,
// in a window kept on the window's display.
void PlatformWarpMouse(int32_t x, int32_t y);
// Where the picture's (0, 0) lies on the desktop: the window's client
// origin; (0, 0) in full screen, whose coordinates are the picture's.
void PlatformClientOrigin(int32_t* x, int32_t* y);

// Whether the main window has the keyboard and mouse, as the pump last saw it.
bool PlatformInputFocused();

// Game controllers: two places, each read as four axes of 0 to 65535 (the
// middle 32768; X and Y the left stick, with the D-pad as the left stick at
// full deflection; Z and R the right stick) and sixteen buttons. A
// controller the system knows is read by its layout (the button of each
// control is the map below); any other joystick raw: its axes 0 to 3 and
// buttons by index, its first hat as the D-pad.
inline constexpr int kPlatformPadCount = 2;
inline constexpr int kPlatformPadButtons = 16;
inline constexpr int kPlatformPadAxes = 4;
enum PlatformPadAxis : int { kPadAxisX, kPadAxisY, kPadAxisZ, kPadAxisR };
inline constexpr uint16_t kPlatformAxisMiddle = 32768;

// The controls of a known controller whose button numbers the engine chooses
// (PlatformSetPadButtonMap), in this order. A trigger is down past half.
enum PlatformPadControl : int {
  kPadControlA, kPadControlB, kPadControlX, kPadControlY,
  kPadControlLeftShoulder, kPadControlRightShoulder,
  kPadControlLeftTrigger, kPadControlRightTrigger,
  kPadControlBack, kPadControlStart,
  kPadControlLeftStick, kPadControlRightStick,
  kPadControlGuide,
  kPadControlCount
};
// map[control] = the button number 0 to 15, or -1 for none.
void PlatformSetPadButtonMap(const int8_t* map, int count);

struct PlatformPadState {
  uint16_t axes[kPlatformPadAxes];
  uint16_t buttons;  // bit b: button b down
};
// One change of a controller, in the order they happened: a button going
// down (value 1) or up (value 0), or an axis taking a value.
struct PlatformPadItem {
  bool axis;
  uint8_t index;  // button 0 to 15, or axis 0 to 3
  uint16_t value;
};
inline constexpr int kPlatformPadBuffer = 256;

// Opens the controllers attached now into the two places (the first two in
// the system's order; an injected one keeps its place), closing those open
// before. Nothing is read from a place until it has been opened here.
void PlatformOpenPads();
void PlatformClosePads();
// The state of the controller in place `pad`; false when none is open there
// or it no longer answers (unplugged).
bool PlatformReadPad(int pad, PlatformPadState* out);
// Changes since the last take, oldest first (the newest kPlatformPadBuffer kept).
int PlatformTakePadItems(int pad, PlatformPadItem* out, int max);
// True once after a controller was plugged in or out.
bool PlatformTakePadChange();

// Forgets every buffered edge, press, wheel turn, latch and controller item
// (the devices are made again); what is held stays held.
void PlatformFlushInput();
// Back to a fresh layer: all that and every key and button up, injected
// controllers unplugged, the focus on.
void PlatformResetInput();

// Test seam: the same paths the event pump takes.
void PlatformInjectKey(uint8_t code, bool down);
void PlatformInjectMouseMove(int32_t x, int32_t y);
void PlatformInjectMouseButton(int button, bool down);
void PlatformInjectWheel(int32_t notches);             // positive: up
void PlatformInjectHorizontalWheel(int32_t notches);  // positive: right
// A controller of our own in place `pad` (0 or 1), read by button number.
void PlatformInjectPadAttach(int pad);
void PlatformInjectPadDetach(int pad);
void PlatformInjectPadButton(int pad, int button, bool down);
void PlatformInjectPadAxis(int pad, int axis, uint16_t value);
// The window gaining or losing the focus: the input as the pump treats it,
// and the window event behind it.
void PlatformInjectFocus(bool gained);
// The last warp, in picture coordinates after its clamp, and how many there were.
struct PlatformWarpRecord {
  int32_t x, y;
  uint64_t count;
};
PlatformWarpRecord PlatformLastWarp();
