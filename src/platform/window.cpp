#include "platform/window.h"

#include <SDL.h>

#include <poll.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <deque>

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/ime.h"
#include "platform/ime_events.h"
#include "platform/input.h"
#include "platform/input_events.h"
#include "platform/present.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window_system.h"

namespace {

bool g_dummy = false;
bool g_videoUp = false;
SDL_Window* g_window = nullptr;
std::string g_title;
std::deque<PlatformEvent> g_windowEvents;

bool g_deviceReset = false;

// The client size the window really has, as the system reports it: the
// library's own idea can be the size it asked for (a full-screen request
// that no window manager carried out still reads as the display's size).
int g_clientWidth = 0, g_clientHeight = 0;
int g_windowedWidth = 0, g_windowedHeight = 0;  // the size the window was made with
bool g_shown = false;
bool g_fullScreen = false;  // asked for and, once shown, carried out
bool g_refuseResize = false;  // test seam: the system keeps the window's size
// How long a full-screen change may take the window manager.
constexpr uint32_t kResizeWaitMs = 250;

// Reads the size the window really has into g_clientWidth/Height.
void ReadClientSize() {
  if (!g_window || g_refuseResize) return;
  int w = 0, h = 0;
  if (!PlatformSystemClientSize(g_window, &w, &h)) SDL_GetWindowSize(g_window, &w, &h);
  if (w > 0 && h > 0) {
    g_clientWidth = w;
    g_clientHeight = h;
  }
}

bool CoversDisplay() {
  SDL_Rect d;
  const int display = SDL_GetWindowDisplayIndex(g_window);
  if (display < 0 || SDL_GetDisplayBounds(display, &d) != 0) return false;
  return g_clientWidth >= d.w && g_clientHeight >= d.h;
}

bool IsWindowedSize() { return g_clientWidth == g_windowedWidth && g_clientHeight == g_windowedHeight; }

// Waits (bounded) for the window manager to carry out a size change; the
// real clock only, where a window manager answers in its own time.
void AwaitClientSize(bool (*done)()) {
  ReadClientSize();
  if (done() || g_refuseResize || PlatformIsManualClock() || g_dummy) return;
  const uint32_t start = PlatformTicksMs();
  while (!done() && PlatformTicksMs() - start < kResizeWaitMs) {
    PlatformSleepMs(10);
    SDL_PumpEvents();
    ReadClientSize();
  }
}

// Shown in full screen: keeps it when the system carried it out, else goes
// back to the window (with the library told its windowed size again).
void ConfirmFullScreen() {
  AwaitClientSize(CoversDisplay);
  if (CoversDisplay()) return;
  g_fullScreen = false;
  SDL_SetWindowFullscreen(g_window, 0);
  SDL_SetWindowSize(g_window, g_windowedWidth, g_windowedHeight);
  AwaitClientSize(IsWindowedSize);
}
// When PlatformQuitRequested last read the system queue.
uint32_t g_quitPollTime = 0;
uint64_t g_systemReads = 0;
uint64_t g_systemEvents = 0;
constexpr uint32_t kQuitPollIntervalMs = 5;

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
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          InputFocusChanged(true);
          PushWindowEvent(PlatformEventKind::FocusGained);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          InputFocusChanged(false);
          PushWindowEvent(PlatformEventKind::FocusLost);
          break;
        case SDL_WINDOWEVENT_EXPOSED: PushWindowEvent(PlatformEventKind::Expose); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // The picture is placed anew in what the window really has, and
          // shown whole there.
          ReadClientSize();
          PushWindowEvent(PlatformEventKind::Expose);
          break;
        case SDL_WINDOWEVENT_MOVED: {
          PlatformBorders b = PlatformWindowBorders();
          PushWindowEvent(PlatformEventKind::Moved, e.window.data1 - b.left, e.window.data2 - b.top);
          break;
        }
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE: InputTakeEvent(e); break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
      if (!e.key.repeat && (e.key.keysym.mod & KMOD_ALT)) {
        // Either Enter key: the game knows both as the same key.
        SDL_Scancode sc = e.key.keysym.scancode;
        if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) PushWindowEvent(PlatformEventKind::AltEnter);
        if (sc == SDL_SCANCODE_F4) PushWindowEvent(PlatformEventKind::AltF4);
      }
      InputTakeEvent(e);
      break;
    case SDL_TEXTEDITING:
    case SDL_TEXTEDITING_EXT:
    case SDL_TEXTINPUT: {
      PlatformEvent ev;
      if (ImeTranslateEvent(e, &ev)) g_windowEvents.push_back(std::move(ev));
      break;
    }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: g_deviceReset = true; break;
    default: InputTakeEvent(e); break;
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
bool PlatformUsingDummyDrivers() { return g_dummy; }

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
  // The window's own surface, filled by our blitters: measured cheaper than
  // a 3D renderer's streaming texture where no GPU helps (software OpenGL
  // costs more than the whole composition). The variable in the
  // environment still chooses (SDL_FRAMEBUFFER_ACCELERATION=1).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  ImeVideoStarting();
  if (!g_dummy) PlatformPrepareDisplayEnvironment();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  // Without a display SDL falls back to a driver that shows nothing; a player
  // would get an invisible game, so that counts as no display unless the user
  // asked for such a driver by name.
  if (!g_dummy && !SDL_getenv("SDL_VIDEODRIVER")) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      return false;
    }
  }
  SDL_StopTextInput();
  g_videoUp = true;
  return true;
}

void PlatformVideoQuit() {
  InputVideoClosing();
  PlatformReleaseCursors();
  PlatformDestroyMainWindow();
  if (g_videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  g_videoUp = false;
  g_refuseResize = false;
  g_windowEvents.clear();
  PlatformResetInput();
  PlatformImeReset();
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
  g_clientWidth = g_windowedWidth = width;
  g_clientHeight = g_windowedHeight = height;
  g_shown = false;
  g_fullScreen = false;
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
  std::string title = sjisTitle ? sjisTitle : "";
  // Scripts may set the title every step: the system hears of changes only.
  if (g_window && title == g_title) return;
  g_title = std::move(title);
  if (g_window) SDL_SetWindowTitle(g_window, SjisToUtf8(g_title).c_str());
}

std::string PlatformWindowTitle() { return g_title; }

void PlatformShowWindow(bool show) {
  if (!g_window) return;
  if (show) {
    SDL_ShowWindow(g_window);
    const bool first = !g_shown;
    g_shown = true;
    // A full-screen request made while hidden is carried out now, or not.
    if (first && g_fullScreen) ConfirmFullScreen();
    ReadClientSize();
  } else {
    SDL_HideWindow(g_window);
    g_shown = false;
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
  *width = g_window ? g_clientWidth : 0;
  *height = g_window ? g_clientHeight : 0;
}

bool PlatformSetFullScreen(bool fullScreen) {
  if (!g_window) return false;
  if (fullScreen) {
    if (g_fullScreen) return true;
    if (SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    g_fullScreen = true;
    // Hidden, the request waits for the window to show.
    if (g_shown) ConfirmFullScreen();
    return true;
  }
  const bool was = g_fullScreen;
  g_fullScreen = false;
  if (SDL_SetWindowFullscreen(g_window, 0) != 0) return false;
  if (was || !IsWindowedSize()) {
    // The library may still hold the display's size as the window's.
    SDL_SetWindowSize(g_window, g_windowedWidth, g_windowedHeight);
    if (g_shown) AwaitClientSize(IsWindowedSize);
  }
  return true;
}

bool PlatformIsFullScreen() { return g_window && g_fullScreen; }

void PlatformRefuseWindowResize(bool refuse) {
  if (!refuse) {
    g_refuseResize = false;
    ReadClientSize();
    return;
  }
  g_refuseResize = true;
}

void PlatformPumpEvents() {
  // A hang-up closes the game from outside, as SIGTERM does (SDL's SDL_QUIT).
  if (PlatformTakeHangUp()) PushWindowEvent(PlatformEventKind::CloseRequest);
  if (!g_videoUp) return;
  // One read of the system, then the queue taken in batches: a flood of
  // mouse motion costs little more than copying it out.
  SDL_PumpEvents();
  ++g_systemReads;
  constexpr int kBatch = 128;
  SDL_Event batch[kBatch];
  for (;;) {
    int n = SDL_PeepEvents(batch, kBatch, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (n > 0) g_systemEvents += static_cast<uint64_t>(n);
    for (int i = 0; i < n; ++i) {
      const SDL_Event& e = batch[i];
      if (e.type == SDL_MOUSEMOTION) {
        InputPointer.x = e.motion.x;
        InputPointer.y = e.motion.y;
      } else {
        HandleSdlEvent(e);
      }
    }
    if (n < kBatch) break;
  }
  PlatformAnimateCursor();
}

uint64_t PlatformSystemQueueReads() { return g_systemReads; }
uint64_t PlatformSystemEventsTaken() { return g_systemEvents; }

bool PlatformCanWaitForEvents() {
  if (g_dummy || !g_window || PlatformIsManualClock()) return false;
  bool queued;
  return PlatformSystemEventFd(g_window, &queued) >= 0;
}

void PlatformWaitForEventsUntilTick(uint32_t tick) {
  if (g_dummy || !g_window || PlatformIsManualClock()) {
    PlatformSleepUntilTick(tick);
    return;
  }
  bool queued = false;
  const int fd = PlatformSystemEventFd(g_window, &queued);
  if (fd < 0) {
    PlatformSleepUntilTick(tick);
    return;
  }
  // Events read already, by the library or by us, end the wait at once.
  if (queued || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || !g_windowEvents.empty()) return;
  const int32_t ahead = static_cast<int32_t>(tick - PlatformTicksMs());
  if (ahead <= 0) return;
  // The tick on the steady clock the ticks come from, as the sleep takes it.
  const auto now = std::chrono::steady_clock::now();
  const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const auto until = std::chrono::steady_clock::time_point(std::chrono::milliseconds(nowMs + ahead));
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count();
  if (ns <= 0) return;
  struct pollfd p{fd, POLLIN, 0};
  const struct timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  // One wait: an event, a signal (EINTR) or the tick ends it.
  ppoll(&p, 1, &timeout, nullptr);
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

