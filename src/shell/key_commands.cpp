/*
 * Script commands that read or change the button masks, the mouse cursor and the input copy the
 * widgets use. Each takes its operands in order, every GetNumberParam call passing on the cursor
 * for the next. Most then return early if ReplayGuard() says so, before they touch shared state;
 * RunKeyJump and RunMouseReset act without that test.
 */
#include "shell/key_commands.h"

#include <cstring>

#include "base/debug_log.h"
#include "menus/widget_input.h"
#include "script/flow.h"
#include "script/operands.h"
#include "shell/cursor.h"
#include "shell/input.h"
#include "shell/main_window.h"

namespace {

// The mask a kind names (any kind not listed: the held mask).
uint32_t* MaskOfKind(int32_t kind) {
  switch (kind) {
    case kKeyKindRepeat: return &LogicalButtons[kButtonsRepeat];
    case kKeyKindPressed: return &LogicalButtons[kButtonsPressed];
    case kKeyKindReleased: return &LogicalButtons[kButtonsReleased];
    case kKeyKindSlowRepeat: return &LogicalButtons[kButtonsSlowRepeat];
    default: return &LogicalButtons[kButtonsHeld];
  }
}

// The raw masks can only be read: kind 130 (128 + 2) gives the raw pressed mask, while kind 2
// falls through to MaskOfKind and gives the logical one.
uint32_t ReadMaskOfKind(int32_t kind) {
  switch (kind) {
    case kKeyKindRaw + 0: return RawButtonMasks[kButtonsHeld];
    case kKeyKindRaw + 1: return RawButtonMasks[kButtonsRepeat];
    case kKeyKindRaw + 2: return RawButtonMasks[kButtonsPressed];
    case kKeyKindRaw + 3: return RawButtonMasks[kButtonsReleased];
    case kKeyKindRaw + 4: return RawButtonMasks[kButtonsSlowRepeat];
    default: return *MaskOfKind(kind);
  }
}

}  // namespace

void RunKeyJump(OperandCursor* cursor) {
  int32_t mask = 0, kind = 0;
  cursor = GetNumberParam(cursor, &mask);
  cursor = GetNumberParam(cursor, &kind);
  // No replay guard: the backlog's replay jumps on buttons too.
  const uint32_t m = kind == 0 ? LogicalButtons[kButtonsPressed] : LogicalButtons[kButtonsHeld];
  // One shared bit is enough: a mask of 5 jumps if bit 0 or bit 2 is set. Without a match the
  // label operand is left unread.
  if (m & static_cast<uint32_t>(mask)) RunJump(cursor);  // the label is the next operand, as Jump takes it
}

void RunKeyStsGet(OperandCursor* cursor) {
  int32_t kind = 0, reg = -1;
  cursor = GetNumberParam(cursor, &kind);
  GetNumberParam(cursor, &reg);
  if (ReplayGuard()) return;
  SetRegister(reg, static_cast<int32_t>(ReadMaskOfKind(kind)));
}

void RunKeyStsSet(OperandCursor* cursor) {
  int32_t kind = 0, value = 0, op = 0;
  cursor = GetNumberParam(cursor, &kind);
  cursor = GetNumberParam(cursor, &value);
  GetNumberParam(cursor, &op);
  if (ReplayGuard()) return;
  uint32_t* mask = MaskOfKind(kind);
  // With a mask of 6 and a value of 3, op 1 sets bits and gives 7, op 2 clears bits and gives 4,
  // and any other op stores 3.
  const uint32_t v = static_cast<uint32_t>(value);
  *mask = op == 1 ? (*mask | v) : op == 2 ? (*mask & ~v) : v;
}

void RunKeyMouse(OperandCursor* cursor) {
  int32_t on = 0;
  GetNumberParam(cursor, &on);
  if (ReplayGuard()) return;
  KeyMouseFlag = on;
}

void RunKeyReset(OperandCursor*) {
  if (ReplayGuard()) return;
  ResetKeyRepeat();
  // Must come before the copying below, or the widgets' copy would keep the input from before the
  // reset.
  ClearInputMasks(1, 1, 1, 1);
  WidgetInputCopyRecord& copy = WidgetInputCopy;
  // While this flag is set the copy is zeroed instead of being filled from the live input.
  if (ScriptedInputFlag) {
    memset(&copy, 0, sizeof copy);
    return;
  }
  memcpy(copy.current, InputState.current, sizeof copy.current);
  memcpy(copy.pressed, InputState.pressed, sizeof copy.pressed);
  memcpy(copy.released, InputState.released, sizeof copy.released);
  memcpy(copy.MouseButtonMasks, MouseButtonMasks, sizeof copy.MouseButtonMasks);
  memcpy(copy.LogicalButtons, LogicalButtons, sizeof copy.LogicalButtons);
}

void RunMouse(OperandCursor* cursor) {
  int32_t mode = 0;
  char file[kCursorNameSize] = "";
  cursor = GetNumberParam(cursor, &mode);
  GetStringParam(cursor, file, sizeof file);
  if (ReplayGuard()) return;
  // The two force modes change only CursorForceOn, so the visibility setting in CursorMode
  // survives them.
  if (mode == kMouseForceOn) {
    CursorForceOn = 1;
  } else if (mode == kMouseForceOff) {
    CursorForceOn = 0;
  } else {
    CursorMode = mode;
  }
  // An empty name keeps the cursor that is loaded. The shape is updated last, when both the mode
  // and the file are in place.
  if (file[0]) LoadCursorFile(file);
  UpdateCursorShape(0);
}

void RunMPos(OperandCursor* cursor) {
  int32_t x = 0, y = 0;
  cursor = GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &y);
  if (ReplayGuard()) return;
  MoveCursorTo(x, y);
}

void RunMClip(OperandCursor* cursor) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  cursor = GetNumberParam(cursor, &x);
  cursor = GetNumberParam(cursor, &y);
  cursor = GetNumberParam(cursor, &w);
  GetNumberParam(cursor, &h);
  if (ReplayGuard()) return;
  // An empty rectangle would turn the clamp inside out.
  if (w <= 0 || h <= 0) {
    DebugLog(0, kLogScript, "MClip: the rectangle (%d, %d, %d, %d) is empty; ignored\n", x, y, w, h);
    return;
  }
  // Outside full screen the command neither confines nor moves the pointer.
  if (!FullScreen) return;  // a window leaves the mouse free
  const CursorClipRecord clip{x, y, w, h, 1};
  SetCursorClip(&clip, 1);
  // Puts the pointer at the middle of the width, 8 below the top edge: x 100, y 50, w 640 gives
  // (420, 58). The sums are made in 64 bits because large operands could overflow 32.
  MoveCursorTo(static_cast<int32_t>(static_cast<int64_t>(x) + w / 2), static_cast<int32_t>(static_cast<int64_t>(y) + 8));
}

void RunMouseReset(OperandCursor*) {
  // No replay guard. The loaded cursor goes (with its file name), and no
  // cursor is shown over the window from here on.
  DropSystemCursor();
}
