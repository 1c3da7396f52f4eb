// Whether the input method is open, for the layers below the shell (the
// widget menus read the mouse buttons directly while it is open). The shell's
// input method (shell/ime.h) keeps the word in the input state.
#pragma once
#include "base/input_state.h"

// 1 when the input method is open, else 0 (also without one).
inline int IsImeOpen() { return InputLayer.ImeOpenStatus != 0 ? 1 : 0; }
