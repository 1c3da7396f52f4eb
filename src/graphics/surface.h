// Surfaces: the SurfRecord, the SurfTable with its fixed ids, the three kinds
// of pixel store, cell tables, locks and device contexts, fills, the
// rectangle clipping every blitter shares, and the plain rectangle copies.
//
// Every store is 32 bits a pixel, bytes blue, green, red, alpha, rows
// top-down, and starts zeroed. The kinds differ as the scripts can see:
// - heap buffer (kSurfHeap): pixels always addressable, never backed up;
// - DIB section (kSurfDib, the default): pixels always addressable; a
//   display switch deletes and re-creates it (a fresh record with the old
//   pixels and cell table: its name, mode bits and key start afresh);
// - "DirectDraw" surface (kSurfDirect at creation, then removed from the
//   stored kind): pixels are published only while it is locked, and it alone
//   answers DXGLgetDC.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/graphics_numbers.h"

// {left, top, right, bottom}, right and bottom exclusive.
struct GfxRect {
  int32_t left, top, right, bottom;
};
inline bool GfxRectEmpty(const GfxRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// A source rectangle of a surface and the point of it placed at a sprite's position.
struct CellRect {
  int32_t x, y, width, height, anchorX, anchorY;
};
static_assert(sizeof(CellRect) == 24, "CellRect is 24 bytes");

inline constexpr size_t kSurfNameSize = 32;  // at most 31 bytes and the NUL
inline constexpr size_t kSurfFullNameSize = 260;  // a whole path of the data-file layer

struct SurfRecord {
  uint32_t kind;       // SurfKind bits as stored
  uint32_t modeBits;   // SMode's bits; nothing else reads them
  char name[kSurfNameSize];
  // The whole name: what the picture cache keys a copy by and what SChk
  // resolves (the 31 bytes of `name` are what stored records keep; two
  // long names alike in those bytes must not stand for each other).
  char fullName[kSurfFullNameSize];
  int32_t width, height;
  int32_t allocatedWidth, allocatedHeight;
  int32_t bitsPerPixel, bytesPerPixel;
  int32_t pitch;
  int64_t size;        // bytes: pitch x allocated height
  uint32_t colourKey;  // kNoColourKey
  uint32_t cellFlags;  // kCellTableOwned
  CellRect* cellTable;
  int32_t cellCount;   // cells in the table: a cell index is checked against it
  uint8_t* pixels;     // the first row; for a DirectDraw surface only while locked
  GfxRect lockRect;    // always empty: locks cover the whole surface
  uint8_t* store;      // the pixel store (null: a DIB section or DirectDraw surface that is gone)
  uint8_t* backup;     // the pixels during a display switch
  int32_t locked;      // a DirectDraw surface's lock
};

// Which store a record has.
enum class SurfStore { Heap, Dib, Direct };
SurfStore SurfStoreOf(const SurfRecord& rec);

// A device context of a DirectDraw surface: the place text drawing writes to.
struct SurfDC {
  uint8_t* pixels;
  int32_t pitch, width, height;
};

// Checked look-up: null for an id outside 0-1007 (logged) or without a surface.
SurfRecord* GetSurf(int64_t id);
// The page-id mapping of the copies and fills: 1001 is work page 1001 + the
// work-page index, 1002 the other page, 1004 means 1001 and 1005 means 1002.
int32_t MapPageId(int32_t id);

SurfRecord* DXGLallocSurfRecord();
// Destroys the surface at id and puts an empty record there; 1 when allocated.
int DXGLnewSurfRecord(int32_t id);
int DXGLsurfReady(int32_t id);
bool SurfReady(const SurfRecord* rec);

// A new surface of width x height (1 to kMaxSurfaceSide a side; others are
// refused) or null. A kind naming no store gets kSurfDib.
SurfRecord* DXGLmakeSurf(int32_t width, int32_t height, uint32_t kind);
// Destroys the surface at id, makes the new one and keeps the page-state
// records in step. 1 or 0 (no surface then at id). Ids 0 to 1007.
int DXGLcreateSurf(int32_t id, int32_t width, int32_t height, uint32_t kind);
int DXGLfreeSurf(SurfRecord* rec);
// 1 when there was a surface.
int DXGLdestroySurf(int32_t id);
// `name` cut to 31 bytes and `fullName` to 259, each on a whole Shift-JIS
// character. 1, or 0 without a surface.
int DXGLsetSurfName(int32_t id, const char* name);

int DXGLbackupSurf(int32_t id);
int DXGLrestoreSurf(int32_t id);

// Counts the cells from the start up to the first of width or height 0
// (at most `capacity`) and attaches a copy of them: the surface always owns
// its table, with its count. 0 when there is no surface, no cell, or no
// memory (the old table then stays). `copy` is accepted for the callers'
// sake; a borrowed table is never kept.
int DXGLsetCellTable(int32_t id, const CellRect* cells, int32_t capacity, int copy);
int DXGLfreeCellTable(int32_t id);
// Copies cell `cell` of the surface's table (surface < 0: the Chr's source
// surface) into the Chr's source rectangle and anchor; changed when shown and
// different. 0 when the Chr, the surface, its table or the cell is missing.
int SetChrCell(int64_t chrId, int64_t cell, int32_t surfaceId);

uint8_t* DXGLlockSurfRecord(SurfRecord* rec, int lock);
uint8_t* DXGLlockSurf(int32_t id, int lock);
int DXGLgetDC(int32_t id, SurfDC* out);
int DXGLreleaseDC(int32_t id, const SurfDC* dc);

// Fills the rectangle (null: the whole surface), cut to the surface, with the
// 32-bit colour. 1, or 0 when the surface is not ready.
int DXGLfillRect(int32_t id, const GfxRect* rect, uint32_t colour);

// Moves every edge of rect that lies outside bounds onto it and the same edge
// of partner by the same amount (bounds null: the work page). 1 when rect is
// not empty afterwards.
int ClipRectPair(GfxRect* partner, GfxRect* rect, const GfxRect* bounds);

// Copies the source rectangle to the destination's top-left corner with the
// colour key (kNoColourKey: none) through the BlitTable, cut to both
// surfaces. The Raw form takes no clip rectangle and no source bounds from
// the caller; the routine still keeps to both surfaces.
int DXGLcopyRect(int32_t src, const GfxRect* srcRect, int32_t dst, const GfxRect* dstRect, uint32_t key);
int DXGLcopyRectRaw(int32_t src, const GfxRect* srcRect, int32_t dst, const GfxRect* dstRect, uint32_t key);

// The pixel at (x, y) of a ready surface; 0 outside it.
uint32_t SurfPixelAt(const SurfRecord* rec, int64_t x, int64_t y);
