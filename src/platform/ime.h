// The input method of the main window, on the system's text input. The
// system's input method (IBus, Fcitx, or plain keys without one) is reached
// only through text input: it runs exactly while the input method is both
// enabled and open, so that at any other time the game's keys are the
// game's. Its compositions and commits arrive as the window events
// TextEditing and TextInput (platform/window.h), UTF-8 text with the cursor
// and selection in characters.
//
// What the system gives no hold on is kept here and reported back: the
// conversion and sentence modes. Which conversion runs (Japanese or not) is
// the player's switch in the input method itself.
#pragma once
#include <cstdint>

#include "platform/window.h"

// Enabled, open: each change takes effect at once (text input starts or
// stops). Disabling closes the input method too; closing it (or disabling
// it) ends self-draw. Opening a disabled input method does nothing. Each
// returns true when the state is what was asked.
bool PlatformImeEnable(bool on);
bool PlatformImeEnabled();
bool PlatformImeSetOpen(bool on);
bool PlatformImeOpen();
// Self-draw: the input method draws its own composition and candidate list
// (the system's hints for internal editing and its own UI); otherwise the
// game draws the composition from the TextEditing events. A change while
// text input runs restarts it, so that the input method takes it up.
bool PlatformImeSetSelfDraw(bool on);
bool PlatformImeSelfDraw();
// The modes, stored only.
void PlatformImeSetConversion(int32_t conversion, int32_t sentence);
void PlatformImeGetConversion(int32_t* conversion, int32_t* sentence);
// Where the caret is, in picture coordinates: the system opens its
// candidate list beside it (the rectangle goes to the window's coordinates,
// through full screen's scale and bands).
void PlatformImeSetCaret(int32_t x, int32_t y, int32_t width, int32_t height);
// Whether the system's text input runs now.
bool PlatformImeTextInputOn();
// Everything back to a fresh layer: disabled, closed, text input off.
void PlatformImeReset();

// Test seam: what the layer did, and events injected through the real path
// (dropped, as the system drops them, while text input is off). A
// composition's start and length count characters, as the system gives them.
struct PlatformImeRecord {
  bool textInput;
  bool selfDraw;
  bool caretSet;
  PlatformRect caret;     // window coordinates, as handed to the system
  uint64_t starts, stops; // text input started and stopped
};
PlatformImeRecord PlatformImeRecorded();
void PlatformInjectComposition(const char* utf8, int32_t start, int32_t length);
void PlatformInjectCommit(const char* utf8);
