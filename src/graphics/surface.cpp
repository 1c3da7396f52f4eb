/*
 * Makes, frees, backs up, locks, fills and copies the surfaces that Graphics.SurfTable holds by
 * id. DXGLcreateSurf replaces what is at an id with a zeroed surface, and DXGLdestroySurf frees it
 * and empties the slot; both also keep the build log of a listed surface in step, except during a
 * display switch. The kind bits name one of three stores, and a Direct surface shows its pixels
 * only between lock and unlock, so code here that needs them at other times reads store. Rectangle
 * copies go through BlitTable with a plain-copy record set as the current one for the length of
 * the call.
 */
#include "graphics/surface.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "graphics/blit.h"
#include "graphics/graphics_state.h"
#include "progress/surf_build_log.h"

namespace {

// A plain copy: draw-mode bits 0x10003, tone 255, alpha 255, blend mode 0.
ChrRecord MakePlainCopyRecord() {
  ChrRecord r{};
  r.drawModeBits = kDrawModeDefault;
  r.tone = kUntoned;
  r.alpha = 255;
  r.blendMode = kBlendCopy;
  r.toneColour = 0;
  r.colourKey = kNoColourKey;
  return r;
}
const ChrRecord kPlainCopyRecord = MakePlainCopyRecord();

// Gives null for an id out of range as for an empty slot, without going through CheckedAt as
// GetSurf does.
SurfRecord* SurfAt(int32_t id) { return id >= 0 && id < kSurfaceCount ? Graphics.SurfTable[id] : nullptr; }

// The place of a listed script surface whose page-state records this
// operation keeps, or -1.
int SavedPlaceFor(int32_t id) {
  // During a display switch no place is found, so surfaces destroyed and made again then leave
  // their build logs as they were.
  if (Graphics.DisplaySwitching) return -1;
  return FindSavedSurfacePlace(id);
}

// The pixels come zeroed and belong to the caller, who releases them with free; a size of 0 or
// less gives null.
uint8_t* AllocPixels(int64_t size) {
  if (size <= 0) return nullptr;
  return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
}

// Goes row by row because the two pitches may differ; bytes past rowBytes in a row are left alone.
void CopyRows(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t rowBytes,
              int32_t rows) {
  for (int32_t r = 0; r < rows; ++r)
    std::memcpy(dst + static_cast<size_t>(r) * dstPitch, src + static_cast<size_t>(r) * srcPitch,
                static_cast<size_t>(rowBytes));
}

GfxRect BoundsOf(const SurfRecord* s) { return GfxRect{0, 0, s->width, s->height}; }

}  // namespace

// Heap wins when both store bits are set. Neither bit means Direct, which is why DXGLmakeSurf
// clears both for such a surface.
SurfStore SurfStoreOf(const SurfRecord& rec) {
  if (rec.kind & kSurfHeap) return SurfStore::Heap;
  if (rec.kind & kSurfDib) return SurfStore::Dib;
  return SurfStore::Direct;
}

SurfRecord* GetSurf(int64_t id) {
  SurfRecord** entry = CheckedAt(Graphics.SurfTable, id, "SurfTable");
  return entry ? *entry : nullptr;
}

// With an odd WorkPageIndex, kWorkPage0 gives the id one above it and kWorkPage1 the id one below
// it; with an even one both stay. The alias ids name the fixed pages whatever the index is.
int32_t MapPageId(int32_t id) {
  const int32_t index = Graphics.WorkPageIndex & 1;
  switch (id) {
    case kWorkPage0: return kWorkPage0 + index;
    case kWorkPage1: return kWorkPage1 - index;
    case kWorkPageAlias0: return kWorkPage0;
    case kWorkPageAlias1: return kWorkPage1;
    default: return id;
  }
}

SurfRecord* DXGLallocSurfRecord() {
  SurfRecord* rec = new (std::nothrow) SurfRecord();
  if (rec) rec->colourKey = kNoColourKey;
  return rec;
}

// Leaves a record without a pixel store at the id. The old surface is gone even when the new
// record cannot be allocated.
int DXGLnewSurfRecord(int32_t id) {
  if (!CheckedAt(Graphics.SurfTable, id, "SurfTable")) return 0;
  DXGLdestroySurf(id);
  Graphics.SurfTable[id] = DXGLallocSurfRecord();
  return Graphics.SurfTable[id] ? 1 : 0;
}

// A Direct surface is judged by its store alone, since its pixels pointer is null whenever it is
// not locked.
bool SurfReady(const SurfRecord* rec) {
  if (!rec) return false;
  switch (SurfStoreOf(*rec)) {
    case SurfStore::Heap: return rec->pixels != nullptr;
    case SurfStore::Dib: return rec->pixels != nullptr && rec->store != nullptr;
    case SurfStore::Direct: return rec->store != nullptr;
  }
  return false;
}

int DXGLsurfReady(int32_t id) { return SurfReady(SurfAt(id)) ? 1 : 0; }

// Makes a record that is in no table yet; the caller owns it. A surface of 100 x 50 gets pitch 400
// and size 20000, and the width and height limits are checked before either is worked out.
SurfRecord* DXGLmakeSurf(int32_t width, int32_t height, uint32_t kind) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    DebugLog(0, kLogScript, "DXGLmakeSurf: size %d x %d refused\n", width, height);
    return nullptr;
  }
  // kSurfDirect is only a request: it overrides the store bits and is taken out of the kind, so
  // the finished record is known as Direct by having no store bit.
  bool direct = (kind & kSurfDirect) != 0;
  if (direct) {
    kind &= ~kSurfDirect;
    // A DirectDraw surface keeps neither store bit.
    kind &= ~(kSurfHeap | kSurfDib);
  } else if (!(kind & (kSurfHeap | kSurfDib))) {
    kind |= kSurfDib;
  }
  SurfRecord* rec = DXGLallocSurfRecord();
  if (!rec) return nullptr;
  rec->kind = kind;
  rec->width = rec->allocatedWidth = width;
  rec->height = rec->allocatedHeight = height;
  rec->bitsPerPixel = 32;
  rec->bytesPerPixel = 4;
  rec->pitch = 4 * width;
  rec->size = static_cast<int64_t>(rec->pitch) * height;
  rec->colourKey = kNoColourKey;
  rec->store = AllocPixels(rec->size);
  if (!rec->store) {
    delete rec;
    return nullptr;
  }
  // A DirectDraw surface publishes its pixels only while locked.
  rec->pixels = direct ? nullptr : rec->store;
  return rec;
}

int DXGLcreateSurf(int32_t id, int32_t width, int32_t height, uint32_t kind) {
  if (!CheckedAt(Graphics.SurfTable, id, "SurfTable")) return 0;
  // The old surface goes first, so a failed creation leaves the slot empty. Destroying also resets
  // the build log, which must happen before the new step is appended below.
  DXGLdestroySurf(id);
  SurfRecord* rec = DXGLmakeSurf(width, height, kind);
  Graphics.SurfTable[id] = rec;
  if (!rec) return 0;
  int place = SavedPlaceFor(id);
  if (place >= 0) {
    // Records the kind as the surface keeps it, after DXGLmakeSurf has settled the store bits, not
    // as the caller passed it.
    SurfBuildStep step{{width & 0xFFFF, height & 0xFFFF, static_cast<int32_t>(rec->kind),
                        static_cast<int32_t>(kNoColourKey), 0, 0}};
    AppendSurfBuildStep(place, 0, step);
  }
  return 1;
}

// Frees the record and what it owns but touches no table: a caller whose record is in SurfTable
// must clear the slot, as DXGLdestroySurf does. A cell table without kCellTableOwned is left to
// its owner.
int DXGLfreeSurf(SurfRecord* rec) {
  if (!rec) return 0;
  DXGLlockSurfRecord(rec, 0);
  std::free(rec->store);
  if (rec->cellFlags & kCellTableOwned) std::free(rec->cellTable);
  std::free(rec->backup);
  delete rec;
  return 1;
}

int DXGLdestroySurf(int32_t id) {
  SurfRecord* rec = SurfAt(id);
  if (!rec) return 0;
  DXGLfreeSurf(rec);
  Graphics.SurfTable[id] = nullptr;
  ForgetFinishedPictureRequest(id);
  int place = SavedPlaceFor(id);
  if (place >= 0) ResetSurfBuildLogEntry(place);
  return 1;
}

// Stores the name twice, each copy cut to its own field. Both fields are cleared first, so nothing
// of a longer old name stays behind the new one; a null name empties them.
int DXGLsetSurfName(int32_t id, const char* name) {
  SurfRecord* rec = GetSurf(id);
  if (!rec) return 0;
  std::memset(rec->name, 0, sizeof rec->name);
  std::memset(rec->fullName, 0, sizeof rec->fullName);
  CopySjisBounded(rec->name, sizeof rec->name, name ? name : "");
  CopySjisBounded(rec->fullName, sizeof rec->fullName, name ? name : "");
  return 1;
}

// Moves the pixels into a private copy and gives up the store. A Heap surface keeps its store and
// counts as done. A second call before the restore returns 0, because the surface is no longer
// ready.
int DXGLbackupSurf(int32_t id) {
  SurfRecord* rec = SurfAt(id);
  if (!SurfReady(rec)) return 0;
  SurfStore store = SurfStoreOf(*rec);
  if (store == SurfStore::Heap) return 1;
  const int32_t rowBytes = rec->bytesPerPixel * rec->width;
  uint8_t* backup = AllocPixels(static_cast<int64_t>(rowBytes) * rec->height);
  if (!backup) return 0;
  // The backup is packed without gaps, its pitch being rowBytes; DXGLrestoreSurf reads it back the
  // same way.
  CopyRows(backup, rowBytes, rec->store, rec->pitch, rowBytes, rec->height);
  // The older backup is let go only now that the new one is complete, so a failed allocation loses
  // nothing.
  std::free(rec->backup);
  rec->backup = backup;
  // The store is gone until the restore; so is every pointer into it.
  DXGLlockSurfRecord(rec, 0);
  std::free(rec->store);
  rec->store = nullptr;
  rec->pixels = nullptr;
  return 1;
}

// Heap surfaces need nothing. A Direct surface that still has its store gets the pixels copied
// back in place; the others are made anew through DXGLcreateSurf, which replaces the record, so
// pointers to the old one end here.
int DXGLrestoreSurf(int32_t id) {
  SurfRecord* rec = SurfAt(id);
  if (!rec) return 0;
  SurfStore store = SurfStoreOf(*rec);
  if (store == SurfStore::Heap) return 1;
  if (!rec->backup) return 0;
  if (store == SurfStore::Direct && rec->store) {
    // The store survived: the pixels go back into it.
    uint8_t* p = DXGLlockSurfRecord(rec, 1);
    if (!p) return 0;
    const int32_t rowBytes = rec->bytesPerPixel * rec->width;
    CopyRows(p, rec->pitch, rec->backup, rowBytes, rowBytes, rec->height);
    DXGLlockSurfRecord(rec, 0);
    std::free(rec->backup);
    rec->backup = nullptr;
    return 1;
  }
  // Remember what the fresh record must take over, then make it.
  const int32_t width = rec->width, height = rec->height;
  const uint32_t kind = rec->kind;
  const uint32_t key = rec->colourKey;
  uint8_t* backup = rec->backup;
  CellRect* cells = rec->cellTable;
  const int32_t cellCount = rec->cellCount;
  const uint32_t cellFlags = rec->cellFlags;
  // Detached from the old record, because DXGLcreateSurf destroys it and would free the backup and
  // an owned cell table with it.
  rec->backup = nullptr;
  rec->cellTable = nullptr;
  rec->cellFlags = 0;
  rec->cellCount = 0;
  // A DirectDraw surface comes back as one (its stored kind names no store).
  const uint32_t makeKind = store == SurfStore::Direct ? (kind | kSurfDirect) : kind;
  if (!DXGLcreateSurf(id, width, height, makeKind)) {
    // The old record is already gone, so these locals are the last hold on the memory.
    std::free(backup);
    if (cellFlags & kCellTableOwned) std::free(cells);
    return 0;
  }
  SurfRecord* fresh = Graphics.SurfTable[id];
  uint8_t* p = DXGLlockSurfRecord(fresh, 1);
  const int32_t rowBytes = fresh->bytesPerPixel * width;
  if (p) CopyRows(p, fresh->pitch, backup, rowBytes, rowBytes, height);
  if (store == SurfStore::Direct) {
    DXGLlockSurfRecord(fresh, 0);
    fresh->colourKey = key;
  }
  std::free(backup);
  // The ownership flag travels with the table, so the fresh record frees it only if the old one
  // would have.
  fresh->cellTable = cells;
  fresh->cellCount = cellCount;
  fresh->cellFlags = cellFlags;
  return 1;
}

// Copies the cells up to the first with zero width or height, or up to capacity. Widths 32, 32, 0
// with capacity 8 give two cells; an end mark in the first place gives 0 and keeps the old table.
int DXGLsetCellTable(int32_t id, const CellRect* cells, int32_t capacity, int) {
  SurfRecord* rec = GetSurf(id);
  if (!rec || !cells || capacity <= 0) return 0;
  int32_t n = 0;
  while (n < capacity && cells[n].width != 0 && cells[n].height != 0) ++n;
  if (n == 0) return 0;
  CellRect* copy = static_cast<CellRect*>(std::calloc(static_cast<size_t>(n), sizeof(CellRect)));
  if (!copy) return 0;
  std::memcpy(copy, cells, static_cast<size_t>(n) * sizeof(CellRect));
  // Freed after the copy is made, so a failed allocation keeps the old table and cells may even
  // point into it.
  DXGLfreeCellTable(id);
  rec->cellTable = copy;
  rec->cellCount = n;
  rec->cellFlags |= kCellTableOwned;
  return 1;
}

int DXGLfreeCellTable(int32_t id) {
  SurfRecord* rec = GetSurf(id);
  if (!rec) return 0;
  if (rec->cellFlags & kCellTableOwned) std::free(rec->cellTable);
  rec->cellFlags &= ~kCellTableOwned;
  rec->cellTable = nullptr;
  rec->cellCount = 0;
  return 1;
}

// Points a character's source rectangle and anchor at one cell; a negative surfaceId means the
// surface the character already uses. Setting the same cell again returns 1 without raising
// changed.
int SetChrCell(int64_t chrId, int64_t cell, int32_t surfaceId) {
  ChrRecord* chr = GetChr(chrId);
  if (!chr) return 0;
  SurfRecord* rec = GetSurf(surfaceId < 0 ? chr->sourceSurface : surfaceId);
  if (!rec || !rec->cellTable) return 0;
  if (cell < 0 || cell >= rec->cellCount) {
    LogBadIndex("cell table", cell, static_cast<size_t>(rec->cellCount));
    return 0;
  }
  const CellRect& c = rec->cellTable[cell];
  if (chr->sourceX == c.x && chr->sourceY == c.y && chr->sourceWidth == c.width && chr->sourceHeight == c.height &&
      chr->anchorX == c.anchorX && chr->anchorY == c.anchorY)
    return 1;
  chr->sourceX = c.x;
  chr->sourceY = c.y;
  chr->sourceWidth = c.width;
  chr->sourceHeight = c.height;
  chr->anchorX = c.anchorX;
  chr->anchorY = c.anchorY;
  if (chr->shown) chr->changed = 1;
  return 1;
}

// Heap and Dib surfaces return their pixels whatever lock says. Direct locks are not counted: a
// second lock returns the same pointer, and one unlock ends them all and returns null.
uint8_t* DXGLlockSurfRecord(SurfRecord* rec, int lock) {
  if (!rec) return nullptr;
  if (SurfStoreOf(*rec) != SurfStore::Direct) return rec->pixels;
  if (lock) {
    if (rec->locked) return rec->pixels;
    // There is no store between a backup and its restore.
    if (!rec->store) return nullptr;
    rec->pixels = rec->store;
    rec->locked = 1;
    rec->lockRect = GfxRect{};
    return rec->pixels;
  }
  if (!rec->locked) return nullptr;
  rec->locked = 0;
  rec->pixels = nullptr;
  rec->lockRect = GfxRect{};
  return nullptr;
}

uint8_t* DXGLlockSurf(int32_t id, int lock) { return DXGLlockSurfRecord(SurfAt(id), lock); }

int DXGLgetDC(int32_t id, SurfDC* out) {
  SurfRecord* rec = SurfAt(MapPageId(id));
  if (!rec || SurfStoreOf(*rec) != SurfStore::Direct || !rec->store || !out) return 0;
  // Ends a lock still held, since the caller now gets at the store directly through out.
  DXGLlockSurfRecord(rec, 0);
  *out = SurfDC{rec->store, rec->pitch, rec->width, rec->height};
  return 1;
}

int DXGLreleaseDC(int32_t id, const SurfDC* dc) {
  SurfRecord* rec = SurfAt(MapPageId(id));
  if (!rec || SurfStoreOf(*rec) != SurfStore::Direct || !rec->store || !dc) return 0;
  DXGLlockSurfRecord(rec, 0);
  // Tells whether dc still names the present store; one taken before the store was replaced gives
  // 0.
  return dc->pixels == rec->store ? 1 : 0;
}

// A null rect means the whole surface. The result is 0 only when the surface is not ready; a
// rectangle that is empty after the cut returns 1 with nothing drawn.
int DXGLfillRect(int32_t id, const GfxRect* rect, uint32_t colour) {
  SurfRecord* rec = SurfAt(MapPageId(id));
  if (!SurfReady(rec)) return 0;
  if (rec->bytesPerPixel != 4) return 1;
  GfxRect r = rect ? *rect : BoundsOf(rec);
  // Cut to the surface: a rectangle from a script never writes outside it.
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > rec->width) r.right = rec->width;
  if (r.bottom > rec->height) r.bottom = rec->height;
  if (GfxRectEmpty(r)) return 1;
  uint8_t* base = rec->store;  // a DirectDraw fill goes to the store, locked or not
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // row already starts at the left edge, so x counts from 0 to the width of the cut rectangle.
    uint32_t* row = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * rec->pitch) + r.left;
    for (int32_t x = 0; x < r.right - r.left; ++x) row[x] = colour;
  }
  return 1;
}

// Cuts rect to the bounds and moves the same edges of partner by the same amounts, without
// scaling, so the two must be of equal size. With rect->left -10, bounds left 0 and partner->left
// 100, they become 0 and 110. Both may be changed even when the result is 0, for nothing left.
int ClipRectPair(GfxRect* partner, GfxRect* rect, const GfxRect* bounds) {
  GfxRect b;
  if (bounds) {
    b = *bounds;
  } else {
    const SurfRecord* page = SurfAt(kWorkPage0);
    b = page ? BoundsOf(page) : GfxRect{0, 0, kScreenWidth, kScreenHeight};
  }
  // 64-bit steps: an edge far outside must not overflow the partner.
  auto move = [](int32_t& edge, int64_t by) { edge = static_cast<int32_t>(static_cast<int64_t>(edge) + by); };
  if (rect->left < b.left) {
    move(partner->left, static_cast<int64_t>(b.left) - rect->left);
    rect->left = b.left;
  }
  if (rect->top < b.top) {
    move(partner->top, static_cast<int64_t>(b.top) - rect->top);
    rect->top = b.top;
  }
  if (rect->right > b.right) {
    // The step is negative here: a right edge of 700 against 640 moves the partner's by -60.
    move(partner->right, static_cast<int64_t>(b.right) - rect->right);
    rect->right = b.right;
  }
  if (rect->bottom > b.bottom) {
    move(partner->bottom, static_cast<int64_t>(b.bottom) - rect->bottom);
    rect->bottom = b.bottom;
  }
  return rect->right > rect->left && rect->bottom > rect->top ? 1 : 0;
}

namespace {

// Page ids are mapped first, so the bounds are those of the pages really used. The key chooses the
// blitter: slot 1 with a colour key, slot 0 without.
int CopyThroughBlitter(int32_t srcId, const GfxRect* srcRect, int32_t dstId, const GfxRect* dstRect, uint32_t key,
                       bool clipped) {
  srcId = MapPageId(srcId);
  dstId = MapPageId(dstId);
  SurfRecord* src = SurfAt(srcId);
  SurfRecord* dst = SurfAt(dstId);
  if (!src || !dst || !srcRect || !dstRect) return 0;
  const GfxRect srcBounds = BoundsOf(src);
  const GfxRect dstBounds = BoundsOf(dst);
  if (clipped) {
    // Cut on copies only to see whether anything is left to draw. The blitter gets the uncut
    // rectangles together with the bounds.
    GfxRect s = *srcRect, d = *dstRect;
    if (!ClipRectPair(&d, &s, &srcBounds)) return 0;
    if (!ClipRectPair(&s, &d, &dstBounds)) return 0;
  }
  // Put back after the call, so a copy made in the middle of another draw leaves that draw's
  // record in place.
  const ChrRecord* previous = Graphics.CurrentDrawChr;
  Graphics.CurrentDrawChr = &kPlainCopyRecord;
  static const int32_t kZeroOffsets[4] = {0, 0, 0, 0};
  const int slot = key != kNoColourKey ? 1 : 0;
  int result = BlitTable[slot](dstId, dstRect, clipped ? &dstBounds : nullptr, nullptr, srcId, srcRect,
                               clipped ? &srcBounds : nullptr, nullptr, 0, 0, 0, nullptr, kZeroOffsets, 0,
                               key != kNoColourKey ? key : kNoColourKey);
  Graphics.CurrentDrawChr = previous;
  return result;
}

}  // namespace

int DXGLcopyRect(int32_t src, const GfxRect* srcRect, int32_t dst, const GfxRect* dstRect, uint32_t key) {
  return CopyThroughBlitter(src, srcRect, dst, dstRect, key, true);
}

// Passes no bounds to the blitter, so the caller must keep both rectangles inside their surfaces.
int DXGLcopyRectRaw(int32_t src, const GfxRect* srcRect, int32_t dst, const GfxRect* dstRect, uint32_t key) {
  return CopyThroughBlitter(src, srcRect, dst, dstRect, key, false);
}

// Reads the store, so a Direct surface need not be locked. The 0 for a point outside looks the
// same as a pixel of value 0.
uint32_t SurfPixelAt(const SurfRecord* rec, int64_t x, int64_t y) {
  if (!rec || !rec->store || x < 0 || y < 0 || x >= rec->width || y >= rec->height) return 0;
  uint32_t v;
  std::memcpy(&v, rec->store + static_cast<size_t>(y) * rec->pitch + static_cast<size_t>(x) * 4, 4);
  return v;
}
