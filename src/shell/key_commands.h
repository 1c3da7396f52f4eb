// The key and mouse commands: the scripts read and change this step's
// button masks, jump on a button, let the direction buttons drive the
// mouse, reset the input, and show, move and confine the mouse cursor.
#pragma once

struct OperandCursor;
void RunKeyJump(OperandCursor* cursor);
void RunKeyStsGet(OperandCursor* cursor);
void RunKeyStsSet(OperandCursor* cursor);
void RunKeyMouse(OperandCursor* cursor);
void RunKeyReset(OperandCursor* cursor);
void RunMouse(OperandCursor* cursor);
void RunMPos(OperandCursor* cursor);
void RunMClip(OperandCursor* cursor);
void RunMouseReset(OperandCursor* cursor);

// KeyStsGet's and KeyStsSet's kinds.
enum : int32_t {
  kKeyKindRepeat = 1,
  kKeyKindPressed = 2,
  kKeyKindReleased = 3,
  kKeyKindSlowRepeat = 4,
  kKeyKindRaw = 128,  // + 0 held, 1 repeat, 2 pressed, 3 released, 4 slow repeat: the masks before the conflict rules
};
// Mouse's modes that force the cursor on and off (any other value is the
// visibility setting).
inline constexpr int32_t kMouseForceOn = 255, kMouseForceOff = -255;
