// Moving the mouse cursor, which the menus ask of the shell: the one call
// of the input layer (shell/input.h) that lower layers make.
#pragma once
#include <cstdint>

// Puts the mouse at picture coordinates; MousePosition follows at the next
// input update. Returns 1.
int MoveCursorTo(int32_t x, int32_t y);
