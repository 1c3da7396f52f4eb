#include "platform/window.h"

#include <SDL.h>

#include <cstring>
#include <deque>

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/input.h"
#include "platform/present.h"
#include "platform/text.h"

namespace {

bool g_dummy = false;
bool g_videoUp = false;
SDL_Window* g_window = nullptr;
std::string g_title;
std::deque<PlatformEvent> g_windowEvents;

// Input buffers (see platform/input.h).
bool g_keyDown[kPlatformKeyCount];
bool g_keyLatch[kPlatformKeyCount];
PlatformKeyEdge g_edges[kPlatformKeyBuffer];
int g_edgeStart = 0;
int g_edgeCount = 0;
PlatformMouse g_mouse{0, 0, 0, false};
uint32_t g_mousePresses = 0;
int32_t g_wheel = 0;
bool g_deviceReset = false;
// When PlatformQuitRequested last read the system queue.
uint32_t g_quitPollTime = 0;
constexpr uint32_t kQuitPollIntervalMs = 5;

// SDL scan codes (USB usage ids) to the set-1 codes the input layer uses.
uint8_t ScanCodeToKeyCode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return letters[sc - SDL_SCANCODE_A];
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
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
    default: return 0;
  }
}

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

void PushEdge(uint8_t code, bool down) {
  if (code == 0) return;
  if (g_keyDown[code] == down) return;  // no edge (OS repeat or a missed release)
  g_keyDown[code] = down;
  if (down) g_keyLatch[code] = true;
  int slot = (g_edgeStart + g_edgeCount) % kPlatformKeyBuffer;
  g_edges[slot] = {code, down};
  if (g_edgeCount < kPlatformKeyBuffer) {
    ++g_edgeCount;
  } else {
    g_edgeStart = (g_edgeStart + 1) % kPlatformKeyBuffer;  // drop the oldest
  }
}

// A press is also latched, so a click shorter than a step is still seen.
void SetMouseButton(int bit, bool down) {
  if (down) {
    g_mouse.buttons |= 1u << bit;
    g_mousePresses |= 1u << bit;
  } else {
    g_mouse.buttons &= ~(1u << bit);
  }
}

void PushWindowEvent(PlatformEventKind kind, int32_t a = 0, int32_t b = 0, const char* text = nullptr) {
  PlatformEvent ev;
  ev.kind = kind;
  ev.a = a;
  ev.b = b;
  if (text) ev.text = text;
  g_windowEvents.push_back(std::move(ev));
}

void HandleSdlEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // With quit-on-last-window-close off this comes only from outside the
      // window (SIGINT, SIGTERM, the session ending): a direct close, not
      // the close box, so one signal ends the game in good order.
      PushWindowEvent(PlatformEventKind::CloseRequest);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: PushWindowEvent(PlatformEventKind::CloseBox); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: PushWindowEvent(PlatformEventKind::FocusGained); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: PushWindowEvent(PlatformEventKind::FocusLost); break;
        case SDL_WINDOWEVENT_EXPOSED: PushWindowEvent(PlatformEventKind::Expose); break;
        case SDL_WINDOWEVENT_MOVED: {
          PlatformBorders b = PlatformWindowBorders();
          PushWindowEvent(PlatformEventKind::Moved, e.window.data1 - b.left, e.window.data2 - b.top);
          break;
        }
        case SDL_WINDOWEVENT_ENTER: g_mouse.inside = true; break;
        case SDL_WINDOWEVENT_LEAVE: g_mouse.inside = false; break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
      if (e.key.repeat) break;
      if (e.key.keysym.mod & KMOD_ALT) {
        // Either Enter key: the game knows both as the same key.
        SDL_Scancode sc = e.key.keysym.scancode;
        if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) PushWindowEvent(PlatformEventKind::AltEnter);
        if (e.key.keysym.scancode == SDL_SCANCODE_F4) PushWindowEvent(PlatformEventKind::AltF4);
      }
      PushEdge(ScanCodeToKeyCode(e.key.keysym.scancode), true);
      break;
    case SDL_KEYUP: PushEdge(ScanCodeToKeyCode(e.key.keysym.scancode), false); break;
    case SDL_MOUSEMOTION:
      g_mouse.x = e.motion.x;
      g_mouse.y = e.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int bit = ButtonBit(e.button.button);
      g_mouse.x = e.button.x;
      g_mouse.y = e.button.y;
      if (bit >= 0) SetMouseButton(bit, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_MOUSEWHEEL:
      g_wheel += (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) ? -e.wheel.y : e.wheel.y;
      break;
    case SDL_TEXTEDITING:
      PushWindowEvent(PlatformEventKind::TextEditing, e.edit.start, e.edit.length, e.edit.text);
      break;
    case SDL_TEXTINPUT: PushWindowEvent(PlatformEventKind::TextInput, 0, 0, e.text.text); break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: g_deviceReset = true; break;
    default: break;
  }
}

SDL_Surface* MakeIcon() {
  // The program's icon: a small drawn emblem (no resource files on Linux).
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_BGRA32);
  if (!s) return nullptr;
  for (int y = 0; y < 32; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < 32; ++x) {
      int d = x < 16 ? 16 - x : x - 15;
      bool stroke = (y >= 4 && y <= 28) && (std::abs(d - (28 - y) / 2 - 2) <= 2);
      row[x] = stroke ? 0xFFF0D070u : 0xFF203050u;
    }
  }
  return s;
}

}  // namespace

void PlatformUseDummyDrivers(bool dummy) { g_dummy = dummy; }

bool PlatformVideoInit() {
  if (g_videoUp) return true;
  if (g_dummy) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  } else {
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  // The close box must never end the program behind the scripts' back, and
  // full screen must not minimise when a message box takes the focus.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  SDL_StopTextInput();
  g_videoUp = true;
  return true;
}

void PlatformVideoQuit() {
  PlatformReleaseCursors();
  PlatformDestroyMainWindow();
  if (g_videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  g_videoUp = false;
  g_windowEvents.clear();
  PlatformResetInput();
}

void PlatformDesktopSize(int32_t* width, int32_t* height) {
  SDL_DisplayMode mode;
  if (g_videoUp && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    *width = mode.w;
    *height = mode.h;
    return;
  }
  *width = 800;
  *height = 600;
}

PlatformRect PlatformUsableArea() {
  SDL_Rect r;
  if (g_videoUp && SDL_GetDisplayUsableBounds(0, &r) == 0) return {r.x, r.y, r.x + r.w, r.y + r.h};
  int32_t w, h;
  PlatformDesktopSize(&w, &h);
  return {0, 0, w, h};
}

bool PlatformCreateMainWindow(const char* sjisTitle, int width, int height) {
  if (!PlatformVideoInit()) return false;
  PlatformDestroyMainWindow();
  g_title = sjisTitle ? sjisTitle : "";
  std::string utf8 = SjisToUtf8(g_title);
  g_window = SDL_CreateWindow(utf8.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                              SDL_WINDOW_HIDDEN);
  if (!g_window) return false;
  if (SDL_Surface* icon = MakeIcon()) {
    SDL_SetWindowIcon(g_window, icon);
    SDL_FreeSurface(icon);
  }
  return true;
}

void PlatformDestroyMainWindow() {
  PlatformPresentRelease();
  if (g_window) SDL_DestroyWindow(g_window);
  g_window = nullptr;
}

bool PlatformHasMainWindow() { return g_window != nullptr; }
PlatformWindow* PlatformMainWindow() { return reinterpret_cast<PlatformWindow*>(g_window); }

void PlatformSetWindowTitle(const char* sjisTitle) {
  g_title = sjisTitle ? sjisTitle : "";
  if (g_window) SDL_SetWindowTitle(g_window, SjisToUtf8(g_title).c_str());
}

std::string PlatformWindowTitle() { return g_title; }

void PlatformShowWindow(bool show) {
  if (!g_window) return;
  if (show) {
    SDL_ShowWindow(g_window);
  } else {
    SDL_HideWindow(g_window);
  }
}

PlatformBorders PlatformWindowBorders() {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (!g_window || SDL_GetWindowBordersSize(g_window, &top, &left, &bottom, &right) != 0) return {0, 0, 0, 0};
  return {left, top, right, bottom};
}

void PlatformGetWindowPosition(int32_t* left, int32_t* top) {
  int x = 0, y = 0;
  if (g_window) SDL_GetWindowPosition(g_window, &x, &y);
  PlatformBorders b = PlatformWindowBorders();
  *left = x - b.left;
  *top = y - b.top;
}

void PlatformSetWindowPosition(int32_t left, int32_t top) {
  if (!g_window) return;
  PlatformBorders b = PlatformWindowBorders();
  SDL_SetWindowPosition(g_window, left + b.left, top + b.top);
}

void PlatformGetClientSize(int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (g_window) SDL_GetWindowSize(g_window, &w, &h);
  *width = w;
  *height = h;
}

bool PlatformSetFullScreen(bool fullScreen) {
  if (!g_window) return false;
  return SDL_SetWindowFullscreen(g_window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool PlatformIsFullScreen() {
  return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void PlatformPumpEvents() {
  if (!g_videoUp) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleSdlEvent(e);
  PlatformAnimateCursor();
}

bool PlatformTakeWindowEvent(PlatformEvent* out) {
  if (g_windowEvents.empty()) return false;
  *out = std::move(g_windowEvents.front());
  g_windowEvents.pop_front();
  return true;
}

bool PlatformTakeDeviceReset() {
  bool reset = g_deviceReset;
  g_deviceReset = false;
  return reset;
}

bool PlatformQuitRequested() {
  const uint32_t now = PlatformTicksMs();
  if (PlatformIsManualClock() || now - g_quitPollTime >= kQuitPollIntervalMs) {
    g_quitPollTime = now;
    PlatformPumpEvents();
  }
  for (const PlatformEvent& e : g_windowEvents) {
    switch (e.kind) {
      case PlatformEventKind::CloseBox:
      case PlatformEventKind::CloseRequest:
      case PlatformEventKind::AltF4:
      case PlatformEventKind::Quit: return true;
      default: break;
    }
  }
  return false;
}

void PlatformInjectQuitRequest() { PushWindowEvent(PlatformEventKind::CloseRequest); }

bool PlatformHasWindowEvent() { return !g_windowEvents.empty(); }
void PlatformPostWindowEvent(const PlatformEvent& event) { g_windowEvents.push_back(event); }
void PlatformClearWindowEvents() { g_windowEvents.clear(); }

void PlatformEnableTextInput(bool on) {
  if (!g_videoUp) return;
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

// ---- input buffers ----

int PlatformTakeKeyEdges(PlatformKeyEdge* out, int max) {
  int n = 0;
  while (g_edgeCount > 0 && n < max) {
    out[n++] = g_edges[g_edgeStart];
    g_edgeStart = (g_edgeStart + 1) % kPlatformKeyBuffer;
    --g_edgeCount;
  }
  return n;
}

bool PlatformKeyIsDown(uint8_t code) { return g_keyDown[code]; }

bool PlatformQueryKeyLatch(uint8_t code, bool* pressedSinceLast) {
  if (pressedSinceLast) *pressedSinceLast = g_keyLatch[code];
  g_keyLatch[code] = false;
  return g_keyDown[code];
}

PlatformMouse PlatformMouseState() { return g_mouse; }

uint32_t PlatformTakeMousePresses() {
  uint32_t p = g_mousePresses;
  g_mousePresses = 0;
  return p;
}

int32_t PlatformTakeWheel() {
  int32_t w = g_wheel;
  g_wheel = 0;
  return w;
}

void PlatformWarpMouse(int32_t x, int32_t y) {
  g_mouse.x = x;
  g_mouse.y = y;
  int wx = x, wy = y;
  if (g_window && PlatformPictureToWindow(x, y, &wx, &wy)) SDL_WarpMouseInWindow(g_window, wx, wy);
}

void PlatformResetInput() {
  memset(g_keyDown, 0, sizeof g_keyDown);
  memset(g_keyLatch, 0, sizeof g_keyLatch);
  g_edgeStart = g_edgeCount = 0;
  g_mouse.buttons = 0;
  g_mousePresses = 0;
  g_wheel = 0;
}

void PlatformInjectKey(uint8_t code, bool down) { PushEdge(code, down); }
void PlatformInjectMouseMove(int32_t x, int32_t y) {
  g_mouse.x = x;
  g_mouse.y = y;
  g_mouse.inside = true;
}
void PlatformInjectMouseButton(int button, bool down) {
  if (button >= 0 && button <= 4) SetMouseButton(button, down);
}
void PlatformInjectWheel(int32_t notches) { g_wheel += notches; }
