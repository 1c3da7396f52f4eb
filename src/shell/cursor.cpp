#include "shell/cursor.h"

#include "base/sjis.h"
#include "shell/shell_state.h"

char (&CursorFileName)[kCursorNameSize] = Shell.cursor.CursorFileName;
int32_t& CursorHandle = Shell.cursor.CursorHandle;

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

void UpdateCursorShape(int) {}
