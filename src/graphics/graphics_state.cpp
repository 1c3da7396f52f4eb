#include "graphics/graphics_state.h"

#include <cstdlib>
#include <new>

GraphicsStateRecord Graphics;

void ResetGraphicsState() {
  for (SurfRecord*& rec : Graphics.SurfTable) {
    DXGLfreeSurf(rec);
    rec = nullptr;
  }
  for (SurfRecord*& rec : Graphics.BackupRecords) {
    if (rec) std::free(rec->backup);
    delete rec;
    rec = nullptr;
  }
  // In place: the record is too large for a temporary on the stack.
  Graphics.~GraphicsStateRecord();
  new (&Graphics) GraphicsStateRecord();
}
