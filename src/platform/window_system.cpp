#include "platform/window_system.h"

#include <SDL_syswm.h>

namespace {
// Functions of the X library the video driver loaded: no link of our own.
template <typename F>
F XFunction(const char* name) {
  static void* lib = SDL_LoadObject("libX11.so.6");
  return lib ? reinterpret_cast<F>(SDL_LoadFunction(lib, name)) : nullptr;
}

Display* XDisplayOf(SDL_Window* window, Window* xwindow = nullptr) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  if (xwindow) *xwindow = info.info.x11.window;
  return info.info.x11.display;
}
}  // namespace

bool PlatformSystemClientSize(SDL_Window* window, int* width, int* height) {
  Window xwindow;
  Display* display = XDisplayOf(window, &xwindow);
  if (!display) return false;
  using GetGeometry = int (*)(Display*, Window, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
  static const GetGeometry getGeometry = XFunction<GetGeometry>("XGetGeometry");
  if (!getGeometry) return false;
  Window root;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!getGeometry(display, xwindow, &root, &x, &y, &w, &h, &border, &depth)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

int PlatformSystemEventFd(SDL_Window* window, bool* queued) {
  *queued = false;
  Display* display = XDisplayOf(window);
  if (!display) return -1;
  using ConnectionNumber = int (*)(Display*);
  using Flush = int (*)(Display*);
  using EventsQueued = int (*)(Display*, int);
  static const ConnectionNumber connectionNumber = XFunction<ConnectionNumber>("XConnectionNumber");
  static const Flush flush = XFunction<Flush>("XFlush");
  static const EventsQueued eventsQueued = XFunction<EventsQueued>("XEventsQueued");
  if (!connectionNumber || !flush || !eventsQueued) return -1;
  // What we asked of the server goes out before the wait; what it sent and
  // the library has read already is no reason to wait (0: QueuedAlready,
  // which reads nothing).
  flush(display);
  *queued = eventsQueued(display, 0) > 0;
  return connectionNumber(display);
}
