// The event pump's side of the input method (platform/ime.h): only the
// platform's own modules include this.
#pragma once
#include <SDL.h>

#include "platform/window.h"

// Before the video starts: the hints the input method needs from the first.
void ImeVideoStarting();
// A text event of the system as the window event it becomes; false when it
// is dropped (text input is off). Frees what the event holds.
bool ImeTranslateEvent(const SDL_Event& e, PlatformEvent* out);
