/*
 * Turns SDL events into the keyboard, mouse and controller state that the game polls. The pump
 * hands each event to InputTakeEvent, which updates held state at once and also records presses in
 * rings, latches and wheel counts, so that a press shorter than a game step is not lost. The
 * Platform functions read that state; the ones that take or query also consume the recorded
 * presses. One focus flag gates it: without focus no key, click, wheel turn or controller item is
 * recorded. Controllers are opened only by PlatformOpenPads; plugging and unplugging merely raise
 * a flag that asks for it. The inject functions at the end feed the same internal paths as real
 * events.
 */
#include "platform/input.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

#include "platform/input_events.h"
#include "platform/present.h"
#include "platform/window.h"

PlatformMouse InputPointer{0, 0, 0, false};

namespace {

// ---- keyboard ----

uint8_t g_keyState[kPlatformKeyCount];  // 0x80 down
// Set by a press and cleared by a latch query or a flush. It is separate from the edge ring, so
// taking edges does not use it up.
bool g_keyLatch[kPlatformKeyCount];
// A ring: g_edgeStart is the oldest edge and g_edgeCount the number waiting. Once full, a new edge
// overwrites the oldest.
PlatformKeyEdge g_edges[kPlatformKeyBuffer];
int g_edgeStart = 0;
int g_edgeCount = 0;

// ---- mouse ----

PlatformMouse& g_mouse = InputPointer;
uint32_t g_mousePresses = 0;  // the poll's latch
uint32_t g_mouseLatch = 0;    // the real-time query's latch
// Each direction counts up on its own and stays at zero or above until taken.
PlatformWheelTurns g_wheel{0, 0, 0, 0};
PlatformWarpRecord g_lastWarp{0, 0, 0};

// While false, keys, buttons and wheel are ignored altogether; controllers still update their
// state but queue no items.
bool g_focused = true;

// ---- controllers ----

enum class PadSource { None, Controller, Joystick, Injected };

// Changes of one controller in order of arrival, kept like the key edges: start is the oldest, and
// a full ring loses its oldest item.
struct PadItemRing {
  PlatformPadItem items[kPlatformPadBuffer];
  int start = 0, count = 0;
};

// One numbered controller as the game sees it. The source tells which handle is in use, and the
// place owns that handle until ClosePlace; an injected place has neither. A default-built PadPlace
// is the empty place.
struct PadPlace {
  PadSource source = PadSource::None;
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;
  // SDL's instance id, which stays the same while the device is connected, unlike the device index
  // used to open it.
  SDL_JoystickID id = -1;
  // Goes false when the device is unplugged. The place stays taken, so the other controllers keep
  // their numbers until the next PlatformOpenPads.
  bool answering = false;
  PlatformPadState state = {{kPlatformAxisMiddle, kPlatformAxisMiddle, kPlatformAxisMiddle, kPlatformAxisMiddle}, 0};
  // A known controller's left stick and D-pad, which together make X and Y.
  int32_t stickX = 0, stickY = 0;
  uint8_t dpad = 0;  // SDL_HAT_* bits
  uint8_t triggers = 0;  // bit 0 left, 1 right: past half
  PadItemRing ring;
};

// The test's controller, kept apart from g_pads so that it survives closing and reopening, as a
// plugged-in device would. PlatformOpenPads copies it into the place of the same number.
struct InjectedPad {
  bool attached = false;
  PlatformPadState state = {{kPlatformAxisMiddle, kPlatformAxisMiddle, kPlatformAxisMiddle, kPlatformAxisMiddle}, 0};
};

PadPlace g_pads[kPlatformPadCount];
InjectedPad g_injected[kPlatformPadCount];
bool g_padChange = false;
// Whether this module holds its one start of SDL's controller subsystem, which InputVideoClosing
// must pair with one quit.
bool g_joystickUp = false;
// Indexed by control, giving the controller button it presses, or -1 for none. It starts with each
// control on the button of its own number.
int8_t g_buttonMap[kPadControlCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// SDL scan codes (USB usage ids) to the set-1 codes the input slots use.
uint8_t ScanCodeToKeyCode(SDL_Scancode sc) {
  // SDL numbers letters by the alphabet, set 1 by their place on the keyboard, hence a table: A
  // gives 0x1E and S, its neighbour on the keys, gives 0x1F.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return letters[sc - SDL_SCANCODE_A];
  }
  // SDL puts 0 after 9, as the key row does, so the run is unbroken: 1 gives 0x02 and 0 gives
  // 0x0B.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
  // Only F1 to F10 are consecutive in set 1 (0x3B to 0x44); F11 and F12 lie elsewhere and are in
  // the switch.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    // Shares 0x2B with the backslash key, so both act on one slot of the key state.
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_INTERNATIONAL2: return 0x70;  // kana
    case SDL_SCANCODE_INTERNATIONAL1: return 0x73;  // ro
    case SDL_SCANCODE_INTERNATIONAL4: return 0x79;  // convert
    case SDL_SCANCODE_INTERNATIONAL5: return 0x7B;  // no convert
    case SDL_SCANCODE_INTERNATIONAL3: return 0x7D;  // yen
    // From here on the codes are those of extended keys, the set-1 code with 0x80 added: Enter is
    // 0x1C, so the keypad's Enter is 0x9C.
    case SDL_SCANCODE_KP_ENTER: return 0x9C;
    case SDL_SCANCODE_RCTRL: return 0x9D;
    case SDL_SCANCODE_KP_DIVIDE: return 0xB5;
    case SDL_SCANCODE_PRINTSCREEN: return 0xB7;
    case SDL_SCANCODE_RALT: return 0xB8;
    case SDL_SCANCODE_PAUSE: return 0xC5;
    case SDL_SCANCODE_HOME: return 0xC7;
    case SDL_SCANCODE_UP: return 0xC8;
    case SDL_SCANCODE_PAGEUP: return 0xC9;
    case SDL_SCANCODE_LEFT: return 0xCB;
    case SDL_SCANCODE_RIGHT: return 0xCD;
    case SDL_SCANCODE_END: return 0xCF;
    case SDL_SCANCODE_DOWN: return 0xD0;
    case SDL_SCANCODE_PAGEDOWN: return 0xD1;
    case SDL_SCANCODE_INSERT: return 0xD2;
    case SDL_SCANCODE_DELETE: return 0xD3;
    case SDL_SCANCODE_LGUI: return 0xDB;
    case SDL_SCANCODE_RGUI: return 0xDC;
    case SDL_SCANCODE_APPLICATION: return 0xDD;
    // 0 means no such key; PushEdge ignores it.
    default: return 0;
  }
}

// SDL numbers the middle button before the right one; here right is bit 1 and middle bit 2. An
// unknown button gives -1, which must not reach a shift.
int ButtonBit(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

// Guards the calls that ask or move the system's real devices, so that runs on dummy drivers
// depend on injected input alone.
bool RealDevices() { return !PlatformUsingDummyDrivers() && PlatformHasMainWindow(); }

// The one way in for key changes, real or injected. It compares with the held state, so a press
// and its release give exactly one edge each however often they are reported.
void PushEdge(uint8_t code, bool down) {
  if (code == 0 || !g_focused) return;
  const uint8_t v = down ? 0x80 : 0;
  if (g_keyState[code] == v) return;  // no edge (OS repeat or a missed release)
  g_keyState[code] = v;
  if (down) g_keyLatch[code] = true;
  // When the ring is full this is the slot of the oldest edge, which is why the start must then
  // move on by one below.
  int slot = (g_edgeStart + g_edgeCount) % kPlatformKeyBuffer;
  g_edges[slot] = {code, down};
  if (g_edgeCount < kPlatformKeyBuffer) {
    ++g_edgeCount;
  } else {
    g_edgeStart = (g_edgeStart + 1) % kPlatformKeyBuffer;  // drop the oldest
  }
}

// A press is also latched twice: for the poll (a click shorter than a step
// is still seen) and for the real-time query.
void SetMouseButton(int bit, bool down) {
  // Releases are ignored too; losing the focus has already cleared the held buttons.
  if (!g_focused) return;
  if (down) {
    g_mouse.buttons |= 1u << bit;
    g_mousePresses |= 1u << bit;
    g_mouseLatch |= 1u << bit;
  } else {
    g_mouse.buttons &= ~(1u << bit);
  }
}

// Splits a turn by its sign: a vertical -2 adds 2 to down. Turns in opposite directions do not
// cancel out, so the reader sees both.
void AddWheel(int32_t vertical, int32_t horizontal) {
  if (!g_focused) return;
  if (vertical > 0) g_wheel.up += vertical;
  if (vertical < 0) g_wheel.down -= vertical;
  if (horizontal > 0) g_wheel.right += horizontal;
  if (horizontal < 0) g_wheel.left -= horizontal;
}

void ClearRing(PadItemRing& r) { r.start = r.count = 0; }

// Drops what waits to be read but keeps what is held: key states, mouse buttons and controller
// states stay as they are.
void FlushBuffers() {
  g_edgeStart = g_edgeCount = 0;
  memset(g_keyLatch, 0, sizeof g_keyLatch);
  g_mousePresses = 0;
  g_mouseLatch = 0;
  g_wheel = {0, 0, 0, 0};
  for (PadPlace& p : g_pads) ClearRing(p.ring);
}

// ---- controllers ----

void PushPadItem(PadPlace& p, bool axis, int index, uint16_t value) {
  // The callers have already changed the state, so a controller is still up to date when the focus
  // returns; only the item is dropped.
  if (!g_focused) return;
  PadItemRing& r = p.ring;
  int slot = (r.start + r.count) % kPlatformPadBuffer;
  r.items[slot] = {axis, static_cast<uint8_t>(index), value};
  if (r.count < kPlatformPadBuffer) {
    ++r.count;
  } else {
    r.start = (r.start + 1) % kPlatformPadBuffer;
  }
}

// Ignores a button out of range, which is how an unmapped control (-1) ends here, and one already
// in that state, so each item is a real change.
void SetPadButton(PadPlace& p, int button, bool down) {
  if (button < 0 || button >= kPlatformPadButtons) return;
  const uint16_t bit = static_cast<uint16_t>(1u << button);
  if (((p.state.buttons & bit) != 0) == down) return;
  p.state.buttons = down ? (p.state.buttons | bit) : (p.state.buttons & ~bit);
  PushPadItem(p, false, button, down ? 1 : 0);
}

// As with buttons, an unchanged value queues nothing, so callers may set an axis freely.
void SetPadAxis(PadPlace& p, int axis, uint16_t value) {
  if (axis < 0 || axis >= kPlatformPadAxes || p.state.axes[axis] == value) return;
  p.state.axes[axis] = value;
  PushPadItem(p, true, axis, value);
}

// Moves SDL's signed range up to an unsigned one: -32768 becomes 0, 0 becomes 32768 and 32767
// becomes 65535.
uint16_t AxisValue(int32_t sdlValue) {
  int32_t v = sdlValue + 32768;
  return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// X and Y of a known controller: the D-pad wins over the stick.
void UpdateLeftStick(PadPlace& p) {
  uint16_t x = AxisValue(p.stickX), y = AxisValue(p.stickY);
  // The D-pad pushes an axis fully to its end. The stick's own value stays in stickX and stickY,
  // so it counts again once the D-pad is let go.
  if (p.dpad & SDL_HAT_LEFT) x = 0;
  if (p.dpad & SDL_HAT_RIGHT) x = 65535;
  if (p.dpad & SDL_HAT_UP) y = 0;
  if (p.dpad & SDL_HAT_DOWN) y = 65535;
  SetPadAxis(p, kPadAxisX, x);
  SetPadAxis(p, kPadAxisY, y);
}

// Takes -1 as well and gives -1 back, so that the result of ControlOfSdlButton can be passed
// straight in.
int MappedButton(int control) { return control >= 0 && control < kPadControlCount ? g_buttonMap[control] : -1; }

int ControlOfSdlButton(uint8_t b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return kPadControlA;
    case SDL_CONTROLLER_BUTTON_B: return kPadControlB;
    case SDL_CONTROLLER_BUTTON_X: return kPadControlX;
    case SDL_CONTROLLER_BUTTON_Y: return kPadControlY;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return kPadControlLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return kPadControlRightShoulder;
    case SDL_CONTROLLER_BUTTON_BACK: return kPadControlBack;
    case SDL_CONTROLLER_BUTTON_START: return kPadControlStart;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return kPadControlLeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return kPadControlRightStick;
    case SDL_CONTROLLER_BUTTON_GUIDE: return kPadControlGuide;
    default: return -1;
  }
}

// Gives hat bits, so that a controller's four D-pad buttons and a joystick's hat fill the same
// dpad field. 0 means the button is not part of the D-pad.
uint8_t DpadBitOfSdlButton(uint8_t b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SDL_HAT_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SDL_HAT_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SDL_HAT_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SDL_HAT_RIGHT;
    default: return 0;
  }
}

// The D-pad moves the X and Y axes and never counts as a button; the rest go through the button
// map.
void ControllerButton(PadPlace& p, uint8_t sdlButton, bool down) {
  if (uint8_t bit = DpadBitOfSdlButton(sdlButton)) {
    p.dpad = down ? (p.dpad | bit) : (p.dpad & ~bit);
    UpdateLeftStick(p);
    return;
  }
  SetPadButton(p, MappedButton(ControlOfSdlButton(sdlButton)), down);
}

void ControllerAxis(PadPlace& p, uint8_t axis, int16_t value) {
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: p.stickX = value; UpdateLeftStick(p); break;
    case SDL_CONTROLLER_AXIS_LEFTY: p.stickY = value; UpdateLeftStick(p); break;
    case SDL_CONTROLLER_AXIS_RIGHTX: SetPadAxis(p, kPadAxisZ, AxisValue(value)); break;
    case SDL_CONTROLLER_AXIS_RIGHTY: SetPadAxis(p, kPadAxisR, AxisValue(value)); break;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
      const bool left = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
      const uint8_t bit = left ? 1 : 2;
      const bool down = value > 16384;  // past half of 0 to 32767
      p.triggers = down ? (p.triggers | bit) : (p.triggers & ~bit);
      // A trigger sends many motion events on its way; SetPadButton lets only the crossing of the
      // half through as a press or release.
      SetPadButton(p, MappedButton(left ? kPadControlLeftTrigger : kPadControlRightTrigger), down);
      break;
    }
    default: break;
  }
}

void JoystickHat(PadPlace& p, uint8_t hat, uint8_t value) {
  // Only the first hat counts. Its value holds all directions at once, so it replaces the old one.
  if (hat != 0) return;
  p.dpad = value;
  UpdateLeftStick(p);
}

// The source must match as well as the id: SDL also sends plain joystick events for a device
// opened as a controller, and these find no place here, so nothing counts twice.
PadPlace* PadOfInstance(SDL_JoystickID id, PadSource source) {
  for (PadPlace& p : g_pads)
    if (p.source == source && p.id == id) return &p;
  return nullptr;
}

// The handles must be closed before the reset, which forgets them. The reset also empties the ring
// and frees the place.
void ClosePlace(PadPlace& p) {
  if (p.controller) SDL_GameControllerClose(p.controller);
  if (p.joystick) SDL_JoystickClose(p.joystick);
  p = PadPlace{};
}

// Reads a newly opened controller's state as it stands (no items).
void TakeInitialState(PadPlace& p) {
  if (p.controller) {
    p.stickX = SDL_GameControllerGetAxis(p.controller, SDL_CONTROLLER_AXIS_LEFTX);
    p.stickY = SDL_GameControllerGetAxis(p.controller, SDL_CONTROLLER_AXIS_LEFTY);
    p.state.axes[kPadAxisZ] = AxisValue(SDL_GameControllerGetAxis(p.controller, SDL_CONTROLLER_AXIS_RIGHTX));
    p.state.axes[kPadAxisR] = AxisValue(SDL_GameControllerGetAxis(p.controller, SDL_CONTROLLER_AXIS_RIGHTY));
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
      if (!SDL_GameControllerGetButton(p.controller, static_cast<SDL_GameControllerButton>(b))) continue;
      if (uint8_t bit = DpadBitOfSdlButton(static_cast<uint8_t>(b))) {
        p.dpad |= bit;
      } else {
        int n = MappedButton(ControlOfSdlButton(static_cast<uint8_t>(b)));
        // The state is written directly here, past SetPadButton and its range check, so an
        // unmapped control must be skipped before the shift.
        if (n >= 0) p.state.buttons |= static_cast<uint16_t>(1u << n);
      }
    }
    for (int t = 0; t < 2; ++t) {
      auto axis = t == 0 ? SDL_CONTROLLER_AXIS_TRIGGERLEFT : SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
      int n = MappedButton(t == 0 ? kPadControlLeftTrigger : kPadControlRightTrigger);
      if (SDL_GameControllerGetAxis(p.controller, axis) > 16384) {
        p.triggers |= static_cast<uint8_t>(1 << t);
        if (n >= 0) p.state.buttons |= static_cast<uint16_t>(1u << n);
      }
    }
  } else if (p.joystick) {
    const int axes = SDL_JoystickNumAxes(p.joystick), buttons = SDL_JoystickNumButtons(p.joystick);
    for (int a = 0; a < kPlatformPadAxes && a < axes; ++a) p.state.axes[a] = AxisValue(SDL_JoystickGetAxis(p.joystick, a));
    for (int b = 0; b < kPlatformPadButtons && b < buttons; ++b)
      if (SDL_JoystickGetButton(p.joystick, b)) p.state.buttons |= static_cast<uint16_t>(1u << b);
    if (SDL_JoystickNumHats(p.joystick) > 0) p.dpad = SDL_JoystickGetHat(p.joystick, 0);
  }
  // The left stick as the events would set it, without items.
  PadItemRing keep = p.ring;
  UpdateLeftStick(p);
  // UpdateLeftStick queues items for the axes it changes; putting the saved ring back removes
  // them.
  p.ring = keep;
}

// An unplugged device still counts as long as its place has not been closed.
bool JoystickInUse(SDL_JoystickID id) {
  for (const PadPlace& p : g_pads)
    if ((p.source == PadSource::Controller || p.source == PadSource::Joystick) && p.id == id) return true;
  return false;
}

// Fills the empty places, lowest first, with the system's devices in SDL's order. Places already
// taken, such as injected ones, are left alone.
void OpenSystemPads() {
  if (!RealDevices()) return;
  // SDL counts the starts of a subsystem, so it is started only once here. After a failure the
  // next call tries again.
  if (!g_joystickUp) g_joystickUp = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!g_joystickUp) return;
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    PadPlace* free = nullptr;
    for (PadPlace& p : g_pads) {
      if (p.source == PadSource::None) {
        free = &p;
        break;
      }
    }
    // All places are taken: further devices are left unopened.
    if (!free) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0 || JoystickInUse(id)) continue;
    if (SDL_IsGameController(i)) {
      free->controller = SDL_GameControllerOpen(i);
      // The source is still None, so the place remains free for the next device.
      if (!free->controller) continue;
      free->source = PadSource::Controller;
    } else {
      free->joystick = SDL_JoystickOpen(i);
      if (!free->joystick) continue;
      free->source = PadSource::Joystick;
    }
    free->id = id;
    free->answering = true;
    TakeInitialState(*free);
  }
}

// ---- pointer ----

bool WindowToPicture(int wx, int wy, int32_t* x, int32_t* y) {
  float fx = 0, fy = 0;
  // The results are rounded down, not toward zero: -0.5 becomes -1, so a point just outside the
  // picture's left or top edge does not read as 0. On failure x and y are left unset.
  if (!PlatformWindowToPicture(wx, wy, &fx, &fy)) return false;
  *x = static_cast<int32_t>(std::floor(fx));
  *y = static_cast<int32_t>(std::floor(fy));
  return true;
}

SDL_Window* Window() { return reinterpret_cast<SDL_Window*>(PlatformMainWindow()); }

}  // namespace

// ---- the pump's side ----

bool InputTakeEvent(const SDL_Event& e) {
  // Returns true when the event was input and is used up. Window events give false even though the
  // pointer's inside flag is taken from them.
  switch (e.type) {
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_ENTER) g_mouse.inside = true;
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) g_mouse.inside = false;
      return false;
    case SDL_KEYDOWN:
      // PlatformResetInput clears the key states, so without this a repeat of a key still held
      // would read as a new press.
      if (e.key.repeat) return true;
      PushEdge(ScanCodeToKeyCode(e.key.keysym.scancode), true);
      return true;
    case SDL_KEYUP: PushEdge(ScanCodeToKeyCode(e.key.keysym.scancode), false); return true;
    case SDL_MOUSEMOTION:
      g_mouse.x = e.motion.x;
      g_mouse.y = e.motion.y;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int bit = ButtonBit(e.button.button);
      // The position is taken before the button, so the pointer is already where the click
      // happened.
      g_mouse.x = e.button.x;
      g_mouse.y = e.button.y;
      if (bit >= 0) SetMouseButton(bit, e.type == SDL_MOUSEBUTTONDOWN);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      // With reversed scrolling SDL reports the turns with the opposite sign; this turns them
      // back.
      const int32_t sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      AddWheel(sign * e.wheel.y, sign * e.wheel.x);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION:
      if (PadPlace* p = PadOfInstance(e.caxis.which, PadSource::Controller)) ControllerAxis(*p, e.caxis.axis, e.caxis.value);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (PadPlace* p = PadOfInstance(e.cbutton.which, PadSource::Controller))
        ControllerButton(*p, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    case SDL_JOYAXISMOTION:
      // A plain joystick's axes and buttons keep their own numbers, without the button map; those
      // beyond what a place holds are dropped by the setters.
      if (PadPlace* p = PadOfInstance(e.jaxis.which, PadSource::Joystick)) SetPadAxis(*p, e.jaxis.axis, AxisValue(e.jaxis.value));
      return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (PadPlace* p = PadOfInstance(e.jbutton.which, PadSource::Joystick))
        SetPadButton(*p, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN);
      return true;
    case SDL_JOYHATMOTION:
      if (PadPlace* p = PadOfInstance(e.jhat.which, PadSource::Joystick)) JoystickHat(*p, e.jhat.hat, e.jhat.value);
      return true;
    case SDL_JOYDEVICEADDED: g_padChange = true; return true;
    case SDL_JOYDEVICEREMOVED:
      // The handle is not closed here, only marked as no longer answering: PlatformReadPad then
      // fails while items already queued can still be taken.
      for (PadPlace& p : g_pads) {
        if ((p.source == PadSource::Controller || p.source == PadSource::Joystick) && p.id == e.jdevice.which)
          p.answering = false;
      }
      g_padChange = true;
      return true;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED: g_padChange = true; return true;
    default: return false;
  }
}

void InputFocusChanged(bool gained) {
  if (!gained) {
    // Nothing held counts from here on, and nothing of it is released: a
    // release would read as the player letting go (and start a skip). That
    // includes the releases the system sends for every held key just before
    // it reports the loss: they are in the edges dropped here.
    FlushBuffers();
    memset(g_keyState, 0, sizeof g_keyState);
    g_mouse.buttons = 0;
    g_focused = false;
    return;
  }
  // A second gain in a row must not flush, or presses made since the first would be lost.
  if (g_focused) return;
  g_focused = true;
  FlushBuffers();
  // Keys held at the regain are down, without a press.
  if (RealDevices()) {
    int count = 0;
    // The array is SDL's own, indexed by scan code, and is not to be freed. Writing the states
    // directly leaves no edge or latch, so such a key later gives only its release.
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int sc = 0; keys && sc < count; ++sc)
      if (keys[sc]) {
        if (uint8_t code = ScanCodeToKeyCode(static_cast<SDL_Scancode>(sc))) g_keyState[code] = 0x80;
      }
  }
}

// The controllers are closed first, because their handles belong to the subsystem that is then
// quit.
void InputVideoClosing() {
  PlatformClosePads();
  if (g_joystickUp) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  g_joystickUp = false;
}

// ---- keyboard ----

int PlatformTakeKeyEdges(PlatformKeyEdge* out, int max) {
  int n = 0;
  // Oldest first. What does not fit in max stays for the next call.
  while (g_edgeCount > 0 && n < max) {
    out[n++] = g_edges[g_edgeStart];
    g_edgeStart = (g_edgeStart + 1) % kPlatformKeyBuffer;
    --g_edgeCount;
  }
  return n;
}

bool PlatformKeyIsDown(uint8_t code) { return g_keyState[code] != 0; }

void PlatformReadKeyStates(uint8_t out[kPlatformKeyCount]) { memcpy(out, g_keyState, kPlatformKeyCount); }

// Returns whether the key is down now and uses up its latch, even when pressedSinceLast is null. A
// key tapped between two calls returns false with the latch true; the next call gives false for
// both.
bool PlatformQueryKeyLatch(uint8_t code, bool* pressedSinceLast) {
  if (pressedSinceLast) *pressedSinceLast = g_keyLatch[code];
  g_keyLatch[code] = false;
  return g_keyState[code] != 0;
}

// Reads and clears the same latches as PlatformQueryKeyLatch, so a code listed twice shows its
// press only the first time.
void PlatformQueryKeys(const uint8_t* codes, int count, uint16_t* out) {
  for (int i = 0; i < count; ++i) {
    const uint8_t c = codes[i];
    out[i] = static_cast<uint16_t>((g_keyState[c] ? kPlatformQueryDown : 0) | (g_keyLatch[c] ? kPlatformQueryPressed : 0));
    g_keyLatch[c] = false;
  }
}

// 0 for a null, empty or unknown name, and also for a key that SDL knows but the table above does
// not.
uint8_t PlatformKeyCodeFromName(const char* name) {
  if (!name || !*name) return 0;
  SDL_Scancode sc = SDL_GetScancodeFromName(name);
  return sc == SDL_SCANCODE_UNKNOWN ? 0 : ScanCodeToKeyCode(sc);
}

// ---- mouse ----

PlatformMouse PlatformMouseState() {
  // Works on a copy: the position found off the window is for this answer only and does not change
  // the shared pointer.
  PlatformMouse m = g_mouse;
  SDL_Window* w = Window();
  if (RealDevices() && w && SDL_GetMouseFocus() != w) {
    // Off the window no events come: the desktop position less the client
    // origin, in picture units.
    int gx = 0, gy = 0, ox = 0, oy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(w, &ox, &oy);
    int32_t x, y;
    if (WindowToPicture(gx - ox, gy - oy, &x, &y)) {
      m.x = x;
      m.y = y;
    } else {
      // Without a conversion to the picture, the plain distance from the client origin is used.
      m.x = gx - ox;
      m.y = gy - oy;
    }
    m.inside = false;
  }
  if (!g_focused) m.buttons = 0;
  return m;
}

uint32_t PlatformTakeMousePresses() {
  uint32_t p = g_mousePresses;
  g_mousePresses = 0;
  return p;
}

void PlatformQueryMouseStates(uint16_t out[kPlatformMouseButtons]) {
  for (int b = 0; b < kPlatformMouseButtons; ++b) {
    const bool down = g_focused && ((g_mouse.buttons >> b) & 1);
    const bool latched = (g_mouseLatch >> b) & 1;
    out[b] = static_cast<uint16_t>((down ? kPlatformQueryDown : 0) | (latched ? kPlatformQueryPressed : 0));
  }
  // The latches of all buttons go at once, so one call must serve everyone who needs them. The
  // presses for PlatformTakeMousePresses are kept apart and stay.
  g_mouseLatch = 0;
}

PlatformWheelTurns PlatformTakeWheelTurns() {
  PlatformWheelTurns w = g_wheel;
  g_wheel = {0, 0, 0, 0};
  return w;
}

void PlatformClientOrigin(int32_t* x, int32_t* y) {
  int ox = 0, oy = 0;
  SDL_Window* w = Window();
  // In full screen, or without a window, the origin is 0, 0.
  if (w && !PlatformIsFullScreen()) SDL_GetWindowPosition(w, &ox, &oy);
  *x = ox;
  *y = oy;
}

void PlatformWarpMouse(int32_t x, int32_t y) {
  SDL_Window* w = Window();
  if (PlatformIsFullScreen()) {
    // Full screen: the picture is the whole game, its bands included in nothing.
    x = x < 0 ? 0 : x > 799 ? 799 : x;
    // The picture is 800 by 600, so the last valid point is 799, 599.
    y = y < 0 ? 0 : y > 599 ? 599 : y;
    int wx = x, wy = y;
    if (RealDevices() && PlatformPictureToWindow(x, y, &wx, &wy)) SDL_WarpMouseInWindow(w, wx, wy);
  } else {
    // A window: anywhere on its display.
    int ox = 0, oy = 0;
    if (w) SDL_GetWindowPosition(w, &ox, &oy);
    SDL_Rect d{0, 0, 800, 600};
    const int display = w ? SDL_GetWindowDisplayIndex(w) : -1;
    // Without a window or its display's bounds, the desktop's size starting at 0, 0 is the limit.
    if (display < 0 || SDL_GetDisplayBounds(display, &d) != 0) {
      int32_t dw, dh;
      PlatformDesktopSize(&dw, &dh);
      d = {0, 0, dw, dh};
    }
    // Added in 64 bits, so that a very large x or y cannot overflow before it is clamped.
    int64_t dx = int64_t(ox) + x, dy = int64_t(oy) + y;
    // For a window at 100 on a display from 0 to 1919, an x of 5000 gives 5100, is cut to 1919 and
    // goes back to the caller's coordinates as 1819.
    dx = dx < d.x ? d.x : dx > d.x + d.w - 1 ? d.x + d.w - 1 : dx;
    dy = dy < d.y ? d.y : dy > d.y + d.h - 1 ? d.y + d.h - 1 : dy;
    x = static_cast<int32_t>(dx - ox);
    y = static_cast<int32_t>(dy - oy);
    if (RealDevices()) SDL_WarpMouseGlobal(static_cast<int>(dx), static_cast<int>(dy));
  }
  // Stored at once, and also without real devices, so that a read before the next motion event
  // already sees the new, clamped position.
  g_mouse.x = x;
  g_mouse.y = y;
  g_lastWarp.x = x;
  g_lastWarp.y = y;
  ++g_lastWarp.count;
}

bool PlatformInputFocused() { return g_focused; }

// ---- controllers ----

void PlatformSetPadButtonMap(const int8_t* map, int count) {
  for (int i = 0; i < kPadControlCount; ++i) {
    // A null map, a short one or a number out of range leaves the control unmapped; nothing of the
    // earlier map remains.
    int8_t v = i < count && map ? map[i] : -1;
    g_buttonMap[i] = v >= 0 && v < kPlatformPadButtons ? v : -1;
  }
}

// Starts from empty places. Injected controllers take the places of their own numbers first, then
// the system's fill the gaps. The change flag is cleared last, as this opening has taken the
// changes in.
void PlatformOpenPads() {
  PlatformClosePads();
  for (int i = 0; i < kPlatformPadCount; ++i) {
    if (!g_injected[i].attached) continue;
    g_pads[i].source = PadSource::Injected;
    g_pads[i].answering = true;
    g_pads[i].state = g_injected[i].state;
  }
  OpenSystemPads();
  g_padChange = false;
}

// Queued items go with the places. Injected controllers stay attached and return at the next
// PlatformOpenPads.
void PlatformClosePads() {
  for (PadPlace& p : g_pads) ClosePlace(p);
}

bool PlatformReadPad(int pad, PlatformPadState* out) {
  if (pad < 0 || pad >= kPlatformPadCount) return false;
  const PadPlace& p = g_pads[pad];
  // On false, out is left untouched.
  if (p.source == PadSource::None || !p.answering) return false;
  *out = p.state;
  return true;
}

int PlatformTakePadItems(int pad, PlatformPadItem* out, int max) {
  if (pad < 0 || pad >= kPlatformPadCount) return 0;
  PadItemRing& r = g_pads[pad].ring;
  int n = 0;
  while (r.count > 0 && n < max) {
    out[n++] = r.items[r.start];
    r.start = (r.start + 1) % kPlatformPadBuffer;
    --r.count;
  }
  return n;
}

bool PlatformTakePadChange() {
  bool c = g_padChange;
  g_padChange = false;
  return c;
}

// ---- resets ----

void PlatformFlushInput() { FlushBuffers(); }

// Beyond a flush, this lets go of keys and mouse buttons, takes the focus as held and removes
// injected controllers. The system's controllers stay open with their state, and the button map
// stays too.
void PlatformResetInput() {
  FlushBuffers();
  memset(g_keyState, 0, sizeof g_keyState);
  g_mouse.buttons = 0;
  g_focused = true;
  for (int i = 0; i < kPlatformPadCount; ++i) {
    g_injected[i] = InjectedPad{};
    // An injected place owns no handle, so overwriting it is enough.
    if (g_pads[i].source == PadSource::Injected) g_pads[i] = PadPlace{};
  }
  g_padChange = false;
}

// ---- test seam ----

void PlatformInjectKey(uint8_t code, bool down) { PushEdge(code, down); }

void PlatformInjectMouseMove(int32_t x, int32_t y) {
  g_mouse.x = x;
  g_mouse.y = y;
  g_mouse.inside = true;
}

void PlatformInjectMouseButton(int button, bool down) {
  if (button >= 0 && button < kPlatformMouseButtons) SetMouseButton(button, down);
}

void PlatformInjectWheel(int32_t notches) { AddWheel(notches, 0); }
void PlatformInjectHorizontalWheel(int32_t notches) { AddWheel(0, notches); }

// Attaching only raises the change flag, as plugging in does; the controller can be read once
// PlatformOpenPads has given it its place.
void PlatformInjectPadAttach(int pad) {
  if (pad < 0 || pad >= kPlatformPadCount || g_injected[pad].attached) return;
  g_injected[pad] = InjectedPad{};
  g_injected[pad].attached = true;
  g_padChange = true;
}

void PlatformInjectPadDetach(int pad) {
  if (pad < 0 || pad >= kPlatformPadCount || !g_injected[pad].attached) return;
  g_injected[pad].attached = false;
  if (g_pads[pad].source == PadSource::Injected) g_pads[pad].answering = false;
  g_padChange = true;
}

void PlatformInjectPadButton(int pad, int button, bool down) {
  if (pad < 0 || pad >= kPlatformPadCount || !g_injected[pad].attached) return;
  if (button < 0 || button >= kPlatformPadButtons) return;
  PlatformPadState& s = g_injected[pad].state;
  const uint16_t bit = static_cast<uint16_t>(1u << button);
  s.buttons = down ? (s.buttons | bit) : (s.buttons & ~bit);
  // The state above is what a later opening copies; an already open place is changed as well, and
  // that is what queues the item.
  if (g_pads[pad].source == PadSource::Injected) SetPadButton(g_pads[pad], button, down);
}

void PlatformInjectPadAxis(int pad, int axis, uint16_t value) {
  if (pad < 0 || pad >= kPlatformPadCount || !g_injected[pad].attached) return;
  if (axis < 0 || axis >= kPlatformPadAxes) return;
  g_injected[pad].state.axes[axis] = value;
  if (g_pads[pad].source == PadSource::Injected) SetPadAxis(g_pads[pad], axis, value);
}

void PlatformInjectFocus(bool gained) {
  // The input changes over before the event is posted, so whoever handles the event finds the
  // buffers already flushed.
  InputFocusChanged(gained);
  PlatformEvent ev;
  ev.kind = gained ? PlatformEventKind::FocusGained : PlatformEventKind::FocusLost;
  PlatformPostWindowEvent(ev);
}

// The count rises with each warp, so a second one to the same point can still be told apart.
PlatformWarpRecord PlatformLastWarp() { return g_lastWarp; }
