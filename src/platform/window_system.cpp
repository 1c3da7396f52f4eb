#include "platform/window_system.h"

#include <SDL_syswm.h>

bool PlatformSystemClientSize(SDL_Window* window, int* width, int* height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // Taken from the X library the video driver loaded: no link of our own.
  using GetGeometry = int (*)(Display*, Window, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
  static const GetGeometry getGeometry = [] {
    void* lib = SDL_LoadObject("libX11.so.6");
    return lib ? reinterpret_cast<GetGeometry>(SDL_LoadFunction(lib, "XGetGeometry")) : nullptr;
  }();
  if (!getGeometry) return false;
  Window root;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!getGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}
