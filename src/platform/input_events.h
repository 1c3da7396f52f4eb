// The event pump's side of the input layer (platform/input.h): what the
// window module hands it while draining the system queue. Only the
// platform's own modules include this.
#pragma once
#include <SDL.h>

#include "platform/input.h"

// The pointer as the events left it (the pump takes a flood of motion
// straight into it).
extern PlatformMouse InputPointer;

// True when the event was an input event (taken here, nothing more to do).
bool InputTakeEvent(const SDL_Event& e);
// The window gained or lost the focus, as the pump sees it.
void InputFocusChanged(bool gained);
// The display closes: controllers and the system's joystick support go.
void InputVideoClosing();

// Whether the dummy drivers run (window.cpp).
bool PlatformUsingDummyDrivers();
