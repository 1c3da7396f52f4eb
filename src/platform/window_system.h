// What the window module asks the windowing system itself, past the
// library: the platform's own modules include this.
#pragma once
#include <SDL.h>

// The window's client size as the windowing system has it (one round trip
// to the X server); false where the system cannot be asked, and the
// library's own size is then the truth.
bool PlatformSystemClientSize(SDL_Window* window, int* width, int* height);
// The descriptor on which the windowing system's events arrive, after
// sending what waits to go out; -1 where there is none to wait on. `queued`
// tells whether events have arrived already and wait in the library.
int PlatformSystemEventFd(SDL_Window* window, bool* queued);
