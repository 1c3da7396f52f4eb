#include "graphics/graphics_state.h"

#include <cstdlib>

#include "base/reset.h"

GraphicsStateRecord Graphics;

void ResetGraphicsState() {
  // The loader goes first: nothing it holds may outlive the record.
  StopPictureLoader();
  DXGLflushCache();
  for (SurfRecord*& rec : Graphics.SurfTable) {
    DXGLfreeSurf(rec);
    rec = nullptr;
  }
  for (SurfRecord*& rec : Graphics.BackupRecords) {
    if (rec) std::free(rec->backup);
    delete rec;
    rec = nullptr;
  }
  ResetRecord(Graphics);
  ResetChrTable();
}
