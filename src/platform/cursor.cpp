#include "platform/cursor.h"

#include <SDL.h>

namespace {

constexpr int32_t kArrowHandle = 1;

SDL_Cursor* g_arrow = nullptr;
PlatformCursorShape g_shown = {};

}  // namespace

int32_t PlatformArrowCursor() { return kArrowHandle; }

void PlatformSetCursor(int32_t handle) {
  ++g_shown.sets;
  const bool arrow = handle == kArrowHandle;
  g_shown.handle = arrow ? handle : 0;
  g_shown.arrow = arrow;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (arrow) {
    if (!g_arrow) g_arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (g_arrow) SDL_SetCursor(g_arrow);
    SDL_ShowCursor(SDL_ENABLE);
  } else {
    SDL_ShowCursor(SDL_DISABLE);
  }
}

void PlatformReleaseCursors() {
  if (g_arrow) SDL_FreeCursor(g_arrow);
  g_arrow = nullptr;
}

PlatformCursorShape PlatformCursorShown() { return g_shown; }
