#include "platform/window.h"

namespace {
SDL_Window* g_window = nullptr;
}

SDL_Window* PlatformMainSdlWindow() { return g_window; }
