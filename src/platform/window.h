// The main window (filled in by the window backend).
#pragma once
struct SDL_Window;

// The SDL window of the main window, or null when none is open.
SDL_Window* PlatformMainSdlWindow();
