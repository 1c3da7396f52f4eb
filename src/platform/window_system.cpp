/*
 * Asks the X server for a window's size and for the descriptor its events arrive on, and prepares
 * environment variables before the video starts. Both queries take the display from SDL's window
 * information and call Xlib through pointers looked up at run time. On another windowing system,
 * or without that library, they report failure and the window module falls back to SDL's size or a
 * plain sleep.
 */
#include "platform/window_system.h"

#include <SDL_syswm.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {
// Functions of the X library the video driver loaded: no link of our own.
template <typename F>
F XFunction(const char* name) {
  // Never unloaded, because callers keep the looked-up pointers in statics for the life of the
  // process.
  static void* lib = SDL_LoadObject("libX11.so.6");
  return lib ? reinterpret_cast<F>(SDL_LoadFunction(lib, name)) : nullptr;
}

Display* XDisplayOf(SDL_Window* window, Window* xwindow = nullptr) {
  SDL_SysWMinfo info;
  // SDL compares this version with its own before it fills the structure, so it must be set first.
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
  // XGetGeometry returns 0 on failure; the caller's width and height then stay as they were.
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

namespace {
bool ProgramOnPath(const char* name) {
  const char* env = getenv("PATH");
  const std::string path = std::string("/usr/bin:") + (env ? env : "");
  size_t start = 0;
  // With PATH unset the string is "/usr/bin:", 9 characters long: the first pass takes 0 to 8, the
  // second starts at 9, skips the empty entry and moves start to 10, which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

void SkipHopelessBusLaunch() {
  if (getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && runtime[0] == '/' && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
    return;
  if (ProgramOnPath("dbus-launch")) return;
  // Nothing listens at /dev/null, so a connection fails at once and no launch is tried.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 0);
}

void UseComposeCache() {
  if (getenv("XCOMPOSECACHE") || geteuid() == 0) return;
  const char* home = getenv("HOME");
  const bool hasHome = home && home[0] == '/';
  struct stat st;
  if (hasHome && stat((std::string(home) + "/.compose-cache").c_str(), &st) == 0) return;
  const char* cache = getenv("XDG_CACHE_HOME");
  std::string base;
  if (cache && cache[0] == '/') {
    base = cache;
  } else if (hasHome) {
    base = std::string(home) + "/.cache";
  } else {
    return;
  }
  // EEXIST is the usual case after the first run. Just one level is made here, so a missing parent
  // folder ends the attempt and leaves the variable unset.
  if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return;
  const std::string folder = base + "/vorlane-compose";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  // A folder of the user's own that no one else may write, not a link.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
    return;
  // Set only after the checks above, since the X library will read and write its parsed tables
  // there.
  setenv("XCOMPOSECACHE", folder.c_str(), 0);
}
}  // namespace

void PlatformPrepareDisplayEnvironment() {
  SkipHopelessBusLaunch();
  UseComposeCache();
}
