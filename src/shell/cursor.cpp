#include "shell/cursor.h"

#include "base/sjis.h"
#include "platform/cursor.h"
#include "shell/shell_state.h"
#include "text/text_view.h"

char (&CursorFileName)[kCursorNameSize] = Shell.cursor.CursorFileName;
int32_t& CursorHandle = Shell.cursor.CursorHandle;
int32_t& CursorMode = Shell.cursor.CursorMode;
int32_t& CursorForceOn = Shell.cursor.CursorForceOn;

int LoadCursorFile(const char* name) {
  if (!name || !name[0]) {
    CursorFileName[0] = 0;
    CursorHandle = 0;
    return 0;
  }
  // The name is kept (display switches restore it); shapes are not read yet.
  CopySjisBounded(CursorFileName, sizeof CursorFileName, name);
  return 0;
}

int32_t UpdateCursorShape(int force) {
  CursorState& c = Shell.cursor;
  const bool visible = CursorHandle != 0 &&
                       (CursorForceOn || (CursorMode != 0 && (CursorHideWord & 0xFF) == 0 && MessageHideState == 0));
  const int32_t handle = visible ? CursorHandle : 0;
  if (!force && c.shapeSet && c.shapeVisible == (visible ? 1 : 0)) return handle;
  c.shapeSet = 1;
  c.shapeVisible = visible ? 1 : 0;
  PlatformSetCursor(handle);
  return handle;
}
