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

// Settings of the display's libraries for this process, made before the
// video starts; each only where it changes nothing but the cost:
// - with no session bus and no dbus-launch to start one, the bus library is
//   told there is none, instead of trying to start one in a child process;
// - the compose table of the keyboard's locale, which the X library parses
//   at every start, is kept parsed in a cache folder of the user's (as the
//   library does where ~/.compose-cache exists; it keeps none for root).
void PlatformPrepareDisplayEnvironment();
