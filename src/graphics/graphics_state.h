// The state of the graphics layer: one record, one reset. Adding a global of
// this layer is adding a field here. The fields keep the names the layer's
// records and flags are known by. The Chr table alone keeps its storage in
// chr.cpp, since the interpreter reads it without the rest of this layer; the
// same reset empties it.
#pragma once
#include <cstdint>

#include "graphics/blit.h"
#include "graphics/chr.h"
#include "graphics/graphics_numbers.h"
#include "graphics/picture_cache.h"
#include "graphics/surface.h"
#include "graphics/surface_commands.h"

struct DisplayModeRecord {
  int32_t width, height, refreshRate, bitsPerPixel;
};

struct GraphicsDeviceRecord {
  int32_t created;  // DXGLcreateDevice ran and DXGLreleaseAll has not
  int32_t width, height;
  int32_t depth;    // as requested, also when a fallback depth was set
  int32_t modeDepth;  // the depth of the mode taken
  int32_t options;  // DeviceOptions
  uint32_t freeVideoMemory;
  int32_t primaryAttempts;  // tries the last primary creation took
};

struct ClipRectTableRecord {
  GfxRect rects[kClipRectMax];
  int32_t count;
};

struct RedrawListRecord {
  uint32_t dirtyMask;
  int32_t count;
  int32_t overlayCount;
  int32_t ids[1500];
};

struct DirtyRectListRecord {
  GfxRect rects[kDirtyRectMax];
  int32_t count;
};

struct CursorSaveUnderRecord {
  int32_t pictureSurface;
  GfxRect pictureRect;
  int32_t saveSurface;  // 0 = nothing saved
  GfxRect saveRect;
  int32_t pageSurface;
  GfxRect pageRect;
};

// Where each icon of the software cursor is in its animation.
// The icons the cursor overlay drew last, to tell a frame that would draw
// the same pixels again (count -1: unknown, the next frame presents).
struct CursorOverlayRecord {
  int32_t count;
  int32_t icons[2];
  GfxRect picture[2];
  GfxRect page[2];
};

struct CursorIconClock {
  int32_t elapsed;  // logic steps into the current frame
  int32_t frame;  // 0 to 15
};

// What the latest DrawChr handed its routine: kept for tests and tools.
struct DrawChrCall {
  int32_t slot;
  GfxRect dst, src, clip;
  int32_t weights[4], inverse[4], offsets[4];
  int32_t p0;
};

struct GraphicsStateRecord {
  // The device and presentation.
  GraphicsDeviceRecord GraphicsDevice = {};
  DisplayModeRecord DisplayModeTable[kDisplayModeMax] = {};
  int32_t DisplayModeCount = -1;  // -1: the enumeration found none
  int32_t WorkPageIndex = 0;
  int32_t DeviceLostFlag = 0;
  int32_t NoDrawFlag = 0;
  struct {
    int32_t dx, dy;
  } ScreenOffset = {0, 0};
  GfxRect ScreenClip = {0, 0, kScreenWidth, kScreenHeight};  // ScreenClip's rectangle, kept only
  int32_t SurfacesBackedUp = 0;
  int32_t DeviceRebuilding = 0;
  int32_t DisplaySwitching = 0;
  SurfRecord* BackupRecords[kBackupRecordCount] = {};

  // Surfaces.
  SurfRecord* SurfTable[kSurfaceCount] = {};
  int32_t CacheParameters[5] = {};

  // The picture loader and the picture cache.
  PictureLoaderRecord PictureLoader;
  PictureCacheRecord PictureCache;

  // The surface and cell commands.
  SurfNameEntry SurfNameTable[kScriptSurfaceLimit] = {};
  CellBuilderRecord CellBuilder;

  // Blitting and drawing one Chr.
  BlitPath ActiveBlitPath = kDefaultBlitPath;
  const ChrRecord* CurrentDrawChr = nullptr;
  ClipRectTableRecord ClipRectTable = {{{0, 0, kScreenWidth, kScreenHeight}}, 1};
  GfxRect LastDrawRect = {};
  DrawChrCall LastDrawCall = {};

  // Composition.
  RedrawListRecord RedrawList = {};
  DirtyRectListRecord DirtyRectList = {};
  int32_t OverlayOffFlag = 0;
  int32_t RedrawAllFlag = 0;
  CursorSaveUnderRecord CursorSaveUnder[8] = {};
  int32_t CursorDrawnFlag = 0;
  CursorIconClock CursorIconClocks[8] = {};
  CursorOverlayRecord LastCursorOverlay = {-1, {}, {}, {}};
  // Set by DrawCursorOverlay when nothing else was drawn and the icons are
  // the last frame's: the page is as presented, nothing to present.
  int32_t CursorOverlayUnchanged = 0;
};
extern GraphicsStateRecord Graphics;

// Frees every surface and puts the record back to its start values.
void ResetGraphicsState();
