/*
 * Carries out the script commands that make, load, compose, fill, copy and erase surfaces, build
 * cell tables and steer the picture cache. A handler reads its operands from the cursor in script
 * order into locals preset with defaults, checks ids and registers, then calls the surface, loader
 * or cache layer; many stop early when ReplayGuard answers true. Handlers share Graphics:
 * SurfTable holds the surfaces, and SurfNameTable is kept in step with them, so a command that
 * replaces or erases a picture also updates its names. Cell tables span several commands: CellTSet
 * calls a script label, CellI commands there fill the one CellBuilder, and the terminating CellI
 * attaches the table and returns.
 */
#include "graphics/surface_commands.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "graphics/graphics_state.h"
#include "graphics/picture.h"
#include "graphics/picture_cache.h"
#include "progress/surf_build_log.h"
#include "resources/data_file.h"
#include "script/handler_services.h"
#include "script/operands.h"

namespace {

constexpr char kGraphCategory[] = "Graph";
constexpr int32_t kLastInitSurface = 993;  // SInit destroys 0 to 993
// SMake's kinds 1 and 2 make the kind a composition's picture is loaded with.
constexpr int32_t kSMakeScratchKinds[] = {1, 2};
// SCopyRL clips to the screen first, as the work page's bounds.
constexpr GfxRect kScreenBounds = {0, 0, kScreenWidth, kScreenHeight};
// SCashCtrl's operations and its read items.
enum : int32_t { kCacheSetBudget = 0, kCacheRead = 256, kCacheFlush = 0xFFFF };
// Items 0 to 4 are indexes into CacheParameters; these two lie outside that range and read the
// cache's own record.
enum : int32_t { kCacheItemBudget = 256, kCacheItemBytesUsed = 257 };
// SAsyncCtrl's operations.
enum : int32_t { kAsyncAllow = 1, kAsyncFinished = 2 };
// SMode's operations.
enum : int32_t { kModeClear = 0, kModeToggle = 2, kModeRead = -1 };

bool InRegisterFile(int64_t r) { return r >= 0 && r < kRegisterCount; }

// Clamps to the 32-bit range instead of wrapping, so an edge computed in 64 bits keeps its sign.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
// Turns position and size into exclusive right and bottom edges. With x 2147483600 and w 100 the
// right edge becomes 2147483647, where a 32-bit sum would overflow. A negative size gives right
// below left, which counts as empty.
GfxRect RectOf(int32_t x, int32_t y, int32_t w, int32_t h) {
  return GfxRect{x, y, Saturate(static_cast<int64_t>(x) + w), Saturate(static_cast<int64_t>(y) + h)};
}

// A script may create, load and destroy only the script surfaces.
bool ScriptSurfaceId(int32_t id) {
  // The limit is lower than kSurfaceCount, so commands that only read, fill or copy accept ids
  // that this test refuses.
  if (id >= 0 && id < kScriptSurfaceLimit) return true;
  DebugLog(0, kLogPicture, "Surface %d is not a script surface\n", id);
  return false;
}

// The part after the last "\" or ":" (trail bytes of double-byte characters
// are no separators).
const char* FileNamePart(const char* path) {
  const char* part = path;
  for (const char* p = path; *p;) {
    // A Shift-JIS trail byte can equal 0x5C, the backslash, so both bytes are skipped together. A
    // lead byte directly before the NUL is stepped over singly, otherwise p would jump past the
    // end of the string.
    if (IsSjisLead(static_cast<uint8_t>(*p)) && p[1] != 0) {
      p += 2;
      continue;
    }
    // The result points into the caller's string, not to a copy: "bg\room.bmp" gives "room.bmp",
    // and a path ending in a separator gives an empty name. A forward slash does not separate
    // here.
    if (*p == '\\' || *p == ':') part = p + 1;
    ++p;
  }
  return part;
}

void ClearNameEntry(int32_t id) {
  if (SurfNameEntry* e = GetSurfNameEntry(id)) std::memset(e, 0, sizeof *e);
}

// Cuts the name to its file part and then to the field size on a character boundary. An id without
// an entry or a field outside 0 to 7 is ignored, so a ninth composition step leaves the entry as
// it was.
void StoreNameField(int32_t id, int field, const char* name) {
  SurfNameEntry* e = GetSurfNameEntry(id);
  if (!e || field < 0 || field >= kSurfNameFields) return;
  CopySjisBounded(e->field[field], kSurfNameFieldSize, FileNamePart(name));
}

// A composition's picture name: field count - 1 of a saved surface (none
// while its count is 0), field 0 of one that is not saved.
void StoreComposedName(int32_t id, const char* name) {
  // During a display switch the saved place is not looked up, and the name goes to field 0.
  const int place = Graphics.DisplaySwitching ? -1 : FindSavedSurfacePlace(id);
  if (place < 0) {
    StoreNameField(id, 0, name);
    return;
  }
  // The count already includes the step just made, so callers must compose first and store the
  // name afterwards. A count of 3 puts the name in field 2.
  const int32_t count = GetSurfBuildCount(place);
  if (count > 0) StoreNameField(id, count - 1, name);
}

// A background request still to come: neither ready nor finished.
bool RequestPending(PictureRequestState s) {
  // kRequestFinished counts as pending too, so SChk and the finished query of SAsyncCtrl still
  // answer 0 in that state.
  return s == kRequestQueued || s == kRequestLoading || s == kRequestFinished;
}

// Both names resolve in "Graph" to the same path (case not counted), both
// archived or both loose. How each was found does not count: a stored name
// is the path a load resolved and finds itself as it stands, where the name
// a script gives is found through the category's folder.
bool SamePicture(const char* stored, const char* given) {
  char a[kSurfFullNameSize], b[kSurfFullNameSize];
  uint32_t fa = 0, fb = 0;
  if (!ResolveDataPath(a, sizeof a, &fa, stored, kGraphCategory, kResolveRequest)) return false;
  if (!ResolveDataPath(b, sizeof b, &fb, given, kGraphCategory, kResolveRequest)) return false;
  // Masks out the one bit that tells how the path was found; the remaining flags must match
  // exactly.
  const uint32_t where = ~static_cast<uint32_t>(kResolveFromCategory);
  return (fa & where) == (fb & where) && SjisEqualNoCase(a, b);
}

}  // namespace

SurfNameEntry* GetSurfNameEntry(int64_t id) { return CheckedAt(Graphics.SurfNameTable, id, "SurfNameTable"); }
void StoreSurfLoadName(int32_t id, const char* name) { StoreNameField(id, 0, name ? name : ""); }
void StoreSurfComposedName(int32_t id, const char* name) { StoreComposedName(id, name ? name : ""); }
void ClearSurfNameEntry(int32_t id) { ClearNameEntry(id); }

// Puts 1 or 0 style results of the look-up into a register; with mode 1 a found file gives its
// resolve flags instead, and a file not found gives 0.
void RunFileExist(OperandCursor* cursor) {
  if (ReplayGuard()) return;
  int32_t reg = -1, mode = 0;
  char category[64] = "", name[kSurfFullNameSize] = "";
  GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &mode);
  GetStringParam(cursor, category, sizeof category);
  GetStringParam(cursor, name, sizeof name);
  // RegisterFile is indexed directly below, so a register outside the file must end the command
  // here.
  if (!InRegisterFile(reg)) return;
  char path[kSurfFullNameSize];
  uint32_t flags = 0;
  const int found = ResolveDataPath(path, sizeof path, &flags, name, category, kResolveRequest);
  RegisterFile[reg] = mode == 1 ? (found ? static_cast<int32_t>(flags) : 0) : found;
}

void RunSInit(OperandCursor*) {
  if (ReplayGuard()) return;
  // The bound is inclusive: ids from 994 up keep their surfaces, while the name table below is
  // cleared for every script surface. SErase with a negative id covers the whole script range.
  for (int32_t id = 0; id <= kLastInitSurface; ++id) DXGLdestroySurf(id);
  std::memset(Graphics.SurfNameTable, 0, sizeof Graphics.SurfNameTable);
}

// Answers whether a surface can be used yet, and, when a name is given, whether it holds that
// picture. Scripts can poll it while a background load runs.
void RunSChk(OperandCursor* cursor) {
  int32_t reg = -1, surface = -1;
  char name[kSurfFullNameSize] = "";
  GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &surface);
  // Must be tested before the string is read, because afterwards an omitted name and an empty one
  // look the same.
  const bool named = cursor->nextOperand < cursor->operandCount;
  GetStringParam(cursor, name, sizeof name);
  if (ReplayGuard() || reg < 0) return;
  int32_t ready = 0;
  const PictureRequestState request = GetPictureRequest(surface);
  if (request == kRequestFailed) {
    // A failed background load is over: a waiting script goes on.
    ready = 1;
  } else if (!RequestPending(request)) {
    const SurfRecord* rec = surface >= 0 && surface < kSurfaceCount ? Graphics.SurfTable[surface] : nullptr;
    // A surface without kSurfBackground is ready as soon as it exists. One with it must also show
    // done or failed, so a failed load cannot keep a script waiting.
    ready = rec && (!(rec->kind & kSurfBackground) || (rec->kind & (kSurfLoadDone | kSurfLoadFailed)));
    // Compares the whole stored name, not the 15-byte field of SurfNameTable, where long names
    // could look alike.
    if (ready && named) ready = SamePicture(rec->fullName, name);
  }
  SetRegister(reg, ready);
}

void RunSMake(OperandCursor* cursor) {
  int32_t surface = -1, width = 0, height = 0, kind = 0;
  GetNumberParam(cursor, &surface);
  GetNumberParam(cursor, &width);
  GetNumberParam(cursor, &height);
  GetNumberParam(cursor, &kind);
  if (ReplayGuard() || !ScriptSurfaceId(surface)) return;
  for (int32_t k : kSMakeScratchKinds)
    if (kind == k) kind = static_cast<int32_t>(kSurfComposeScratch);
  // Other kinds pass through unchanged. The old surface goes even when the new one is refused, so
  // clearing the name entry next is right in both cases.
  DXGLcreateSurf(surface, width, height, static_cast<uint32_t>(kind));
  ClearNameEntry(surface);
}

void RunLoadPic(OperandCursor* cursor) {
  int32_t surface = -1, kind = 0, priority = kDefaultCachePriority;
  char name[kSurfFullNameSize] = "";
  GetNumberParam(cursor, &surface);
  GetStringParam(cursor, name, sizeof name);
  GetNumberParam(cursor, &kind);
  GetNumberParam(cursor, &priority);
  NormalizeScriptPath(name);
  if (ReplayGuard() || !ScriptSurfaceId(surface)) return;
  // The name is recorded below without regard to how the load ends, and it is the normalised path
  // that both calls receive.
  DXGLloadSurf(surface, name, static_cast<uint32_t>(kind), priority);
  StoreNameField(surface, 0, name);
}

// Operation 1 sets the loader's allowance, operation 2 writes to a register whether a background
// load is over; other operations do nothing.
void RunSAsyncCtrl(OperandCursor* cursor) {
  int32_t op = 0;
  GetNumberParam(cursor, &op);
  if (ReplayGuard()) return;
  if (op == kAsyncAllow) {
    int32_t n = 0;
    GetNumberParam(cursor, &n);
    SetLoadAllowance(n);
  } else if (op == kAsyncFinished) {
    int32_t reg = -1, surface = -1;
    GetNumberParam(cursor, &reg);
    GetNumberParam(cursor, &surface);
    if (!InRegisterFile(reg)) return;
    int32_t finished = 0;
    const PictureRequestState request = GetPictureRequest(surface);
    if (request == kRequestFailed) {
      finished = 1;
    } else if (!RequestPending(request) && surface >= 0 && surface < kScriptSurfaceLimit) {
      const SurfRecord* rec = Graphics.SurfTable[surface];
      // Unlike SChk, this asks for kSurfBackground: a surface made or loaded without it answers 0
      // here although SChk calls it ready.
      finished = rec && (rec->kind & kSurfBackground) && (rec->kind & (kSurfLoadDone | kSurfLoadFailed));
    }
    RegisterFile[reg] = finished;
  }
}

void RunSSize(OperandCursor* cursor) {
  int32_t surface = -1, regW = -1, regH = -1;
  GetNumberParam(cursor, &surface);
  GetNumberParam(cursor, &regW);
  GetNumberParam(cursor, &regH);
  if (ReplayGuard()) return;
  const SurfRecord* rec = surface >= 0 && surface < kSurfaceCount ? Graphics.SurfTable[surface] : nullptr;
  // A negative register, also the default, skips that value. A missing surface reports 0 by 0.
  if (regW >= 0) SetRegister(regW, rec ? rec->width : 0);
  if (regH >= 0) SetRegister(regH, rec ? rec->height : 0);
}

void RunLoadPicAdd(OperandCursor* cursor) {
  int32_t surface = -1, x = 0, y = 0, ignored = static_cast<int32_t>(kNoColourKey), kind = 0;
  int32_t priority = kDefaultCachePriority;
  char name[kSurfFullNameSize] = "";
  GetNumberParam(cursor, &surface);
  GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &y);
  GetStringParam(cursor, name, sizeof name);
  GetNumberParam(cursor, &ignored);
  GetNumberParam(cursor, &kind);
  GetNumberParam(cursor, &priority);
  NormalizeScriptPath(name);
  if (ReplayGuard() || !ScriptSurfaceId(surface)) return;
  // The script gives `ignored` before the kind, but the call takes the kind first. Both are plain
  // integers, so a swapped pair could compile unnoticed.
  DXGLloadSurfAdd(surface, x, y, name, static_cast<uint32_t>(kind), ignored, priority);
  StoreComposedName(surface, name);
}

void RunLoadPicAddA(OperandCursor* cursor) {
  int32_t surface = -1, alphaSurface = -1, x = 0, y = 0, kind = 0, priority = kDefaultCachePriority;
  char name[kSurfFullNameSize] = "", alphaName[kSurfFullNameSize] = "";
  GetNumberParam(cursor, &surface);
  GetNumberParam(cursor, &alphaSurface);
  GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &y);
  GetStringParam(cursor, name, sizeof name);
  GetStringParam(cursor, alphaName, sizeof alphaName);
  GetNumberParam(cursor, &kind);
  GetNumberParam(cursor, &priority);
  NormalizeScriptPath(name);
  NormalizeScriptPath(alphaName);
  // Both ids must pass before anything is loaded, so a bad alpha surface also leaves the picture's
  // surface untouched.
  if (ReplayGuard() || !ScriptSurfaceId(surface) || !ScriptSurfaceId(alphaSurface)) return;
  DXGLloadSurfAddA(surface, alphaSurface, x, y, name, alphaName, static_cast<uint32_t>(kind), priority);
  StoreComposedName(surface, name);
  StoreComposedName(alphaSurface, alphaName);
}

// Changes or reads a surface's mode bits. With bits 5 stored and operand 6, clear leaves 1, toggle
// gives 3 and set gives 7. Any operation besides 0, 2 and -1 sets, as does the default of 1.
void RunSMode(OperandCursor* cursor) {
  int32_t surface = -1, bits = 0, op = 1;
  GetNumberParam(cursor, &surface);
  GetNumberParam(cursor, &bits);
  GetNumberParam(cursor, &op);
  SurfRecord* rec = surface >= 0 && surface < kSurfaceCount ? Graphics.SurfTable[surface] : nullptr;
  if (!rec) return;
  const uint32_t b = static_cast<uint32_t>(bits);
  switch (op) {
    case kModeClear: rec->modeBits &= ~b; break;
    case kModeToggle: rec->modeBits ^= b; break;
    // Here the second operand is not a bit mask but the number of the register that receives the
    // bits.
    case kModeRead: SetRegister(bits, static_cast<int32_t>(rec->modeBits)); break;
    default: rec->modeBits |= b; break;
  }
}

void RunSErase(OperandCursor* cursor) {
  int32_t surface = -1;
  GetNumberParam(cursor, &surface);
  if (ReplayGuard()) return;
  // The preset is -1, so a command whose operand leaves it unchanged erases all script surfaces.
  if (surface < 0) {
    for (int32_t id = 0; id < kScriptSurfaceLimit; ++id) DXGLdestroySurf(id);
    std::memset(Graphics.SurfNameTable, 0, sizeof Graphics.SurfNameTable);
    return;
  }
  if (!ScriptSurfaceId(surface)) return;
  DXGLdestroySurf(surface);
  ClearNameEntry(surface);
}

void RunSFillR(OperandCursor* cursor) {
  int32_t surface = -1, x = 0, y = 0, w = 0, h = 0, colour = 0;
  GetNumberParam(cursor, &surface);
  GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &y);
  GetNumberParam(cursor, &w);
  GetNumberParam(cursor, &h);
  GetNumberParam(cursor, &colour);
  if (ReplayGuard()) return;
  const SurfRecord* rec = surface >= 0 && surface < kSurfaceCount ? Graphics.SurfTable[surface] : nullptr;
  if (!rec) return;
  // Negative sizes reach to the surface's right and bottom edges.
  if (w < 0) w = Saturate(static_cast<int64_t>(rec->width) - x);
  // With height 480 and y 100, any negative h becomes 380 and the bottom edge 480. A y of 500
  // gives -20, which leaves the rectangle empty.
  if (h < 0) h = Saturate(static_cast<int64_t>(rec->height) - y);
  const GfxRect r = RectOf(x, y, w, h);
  DXGLfillRect(surface, &r, static_cast<uint32_t>(colour));
}

void RunSCopy(OperandCursor* cursor) {
  int32_t dst = -1, src = -1;
  GetNumberParam(cursor, &dst);
  GetNumberParam(cursor, &src);
  if (ReplayGuard()) return;
  const SurfRecord* d = GetSurf(dst);
  const SurfRecord* s = GetSurf(src);
  if (!d || !s) return;
  // One rectangle from the origin serves both sides, cut to the smaller surface: 100 x 50 into 80
  // x 60 copies 80 x 50.
  const GfxRect r = {0, 0, std::min(s->width, d->width), std::min(s->height, d->height)};
  DXGLcopyRectRaw(src, &r, dst, &r, kNoColourKey);
}

void RunSCopyR(OperandCursor* cursor) {
  // The order is destination, its x and y, source, its x and y, then width and height. The -1
  // presets keep a missing surface id from meaning surface 0.
  int32_t v[8] = {-1, 0, 0, -1, 0, 0, 0, 0};
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  if (ReplayGuard()) return;
  const GfxRect srcRect = RectOf(v[4], v[5], v[6], v[7]);
  const GfxRect dstRect = RectOf(v[1], v[2], v[6], v[7]);
  DXGLcopyRect(v[3], &srcRect, v[0], &dstRect, kNoColourKey);
}

// Copies one byte of each pixel into a chosen byte of the destination pixels and leaves their
// other three bytes alone. Source byte 2 with destination byte 3, for example, turns red into
// alpha.
void RunSCopyRL(OperandCursor* cursor) {
  int32_t dst = -1, db = 0, dx = 0, dy = 0, src = -1, sb = 0, sx = 0, sy = 0, w = 0, h = 0;
  GetNumberParam(cursor, &dst);
  GetNumberParam(cursor, &db);
  GetNumberParam(cursor, &dx);
  GetNumberParam(cursor, &dy);
  GetNumberParam(cursor, &src);
  GetNumberParam(cursor, &sb);
  GetNumberParam(cursor, &sx);
  GetNumberParam(cursor, &sy);
  GetNumberParam(cursor, &w);
  GetNumberParam(cursor, &h);
  if (ReplayGuard()) return;
  // The byte numbers are added to pixel offsets below; a value outside 0 to 3 would reach into a
  // neighbouring pixel or off the row.
  if (db < 0 || db > 3 || sb < 0 || sb > 3) {
    DebugLog(0, kLogPicture, "SCopyRL: byte %d or %d is not 0 to 3\n", db, sb);
    return;
  }
  SurfRecord* d = GetSurf(dst);
  SurfRecord* s = GetSurf(src);
  if (!d || !s) return;
  GfxRect a = RectOf(dx, dy, w, h), b = RectOf(sx, sy, w, h);
  // The screen's bounds, then both surfaces': nothing is read or written
  // outside either.
  const GfxRect dBounds = {0, 0, d->width, d->height}, sBounds = {0, 0, s->width, s->height};
  // Each call trims one rectangle and shifts the same edges of the other, so both stay equal in
  // size. With dx -10, sx 0 and w 50, the destination starts at 0 and the source at 10, 40 pixels
  // wide. The screen bound also applies to larger destinations, whose pixels beyond it stay
  // unchanged.
  if (!ClipRectPair(&b, &a, &kScreenBounds) || !ClipRectPair(&b, &a, &dBounds) || !ClipRectPair(&a, &b, &sBounds))
    return;
  // Locking is needed because a DirectDraw surface has no pixel address otherwise. Both locks are
  // taken before either pointer is tested, and both are released below whatever happened.
  uint8_t* sp = DXGLlockSurfRecord(s, 1);
  uint8_t* dp = DXGLlockSurfRecord(d, 1);
  if (sp && dp) {
    for (int32_t r = b.top; r < b.bottom; ++r) {
      // Clipping has made the row numbers non-negative, which the cast to size_t relies on. Rows
      // are stepped by each surface's own pitch, since the two may differ.
      const uint8_t* in = sp + static_cast<size_t>(r) * s->pitch;
      uint8_t* out = dp + static_cast<size_t>(a.top + r - b.top) * d->pitch;
      for (int32_t c = b.left; c < b.right; ++c) out[static_cast<size_t>(a.left + c - b.left) * 4 + db] = in[static_cast<size_t>(c) * 4 + sb];
    }
  }
  DXGLlockSurfRecord(s, 0);
  DXGLlockSurfRecord(d, 0);
}

// Starts a cell table: the target is noted, leftover cells are dropped and the script continues at
// the label. There is one builder, so a second CellTSet before the terminating CellI discards the
// first table's cells.
void RunCellTSet(OperandCursor* cursor) {
  int32_t surface = -1;
  char label[256] = "";
  GetNumberParam(cursor, &surface);
  GetStringParam(cursor, label, sizeof label);
  CellBuilderRecord& b = Graphics.CellBuilder;
  b.target = surface;
  b.cells.clear();
  CallRunningLabel(label);
}

// Adds one cell, or ends the table when width or height is 0. Since the record starts zeroed, a
// CellI without a size also ends it.
void RunCellI(OperandCursor* cursor) {
  CellRect c = {};
  GetNumberParam(cursor, &c.x);
  GetNumberParam(cursor, &c.y);
  GetNumberParam(cursor, &c.width);
  GetNumberParam(cursor, &c.height);
  GetNumberParam(cursor, &c.anchorX);
  GetNumberParam(cursor, &c.anchorY);
  CellBuilderRecord& b = Graphics.CellBuilder;
  if (c.width != 0 && c.height != 0) {
    // Cells past the limit are logged and dropped, but the terminating cell still gets through, so
    // the script always returns from the label.
    if (static_cast<int32_t>(b.cells.size()) < kCellBuilderMax) {
      b.cells.push_back(c);
    } else {
      DebugLog(0, kLogPicture, "CellI: more than %d cells\n", kCellBuilderMax);
    }
    return;
  }
  b.cells.push_back(CellRect{});  // the terminating cell
  // The passed size includes the terminating cell, which DXGLsetCellTable stops at and does not
  // count. Three cells and the end mark pass 4 and give a table of 3.
  DXGLsetCellTable(b.target, b.cells.data(), static_cast<int32_t>(b.cells.size()), 1);
  // Swapping with an empty vector gives the memory back, which clear() need not do. This is fine
  // because the surface keeps its own copy of the cells.
  std::vector<CellRect>().swap(b.cells);
  // Pairs with CallRunningLabel in CellTSet and must run once per table, so the return sits on the
  // terminating path alone.
  ReturnFromCall();
}

void RunCellTReset(OperandCursor* cursor) {
  int32_t surface = -1;
  GetNumberParam(cursor, &surface);
  if (ReplayGuard()) return;
  // Afterwards SetChrCell finds no table on this surface and answers 0 until a new one is
  // attached.
  DXGLfreeCellTable(surface);
}

void RunSCashCtrl(OperandCursor* cursor) {
  int32_t reg = -1, op = -1;
  GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &op);
  int32_t result = 0;
  switch (op) {
    case kCacheSetBudget: {
      int32_t p[5];
      for (int i = 0; i < 5; ++i) {
        // Starts from the current value, so a parameter that its operand does not overwrite goes
        // back to the cache unchanged.
        p[i] = Graphics.CacheParameters[i];
        GetNumberParam(cursor, &p[i]);
      }
      result = DXGLsetCacheBudget(p[0], p[1], p[2], p[3], p[4]);
      break;
    }
    case kCacheRead: {
      int32_t item = -1;
      GetNumberParam(cursor, &item);
      if (item >= 0 && item < 5) {
        result = Graphics.CacheParameters[item];
      } else if (item == kCacheItemBudget) {
        result = Graphics.PictureCache.CacheBudget;
      } else if (item == kCacheItemBytesUsed) {
        result = Saturate(Graphics.PictureCache.bytesUsed);
      } else {
        // An unknown item writes the register's own number into it.
        result = reg;
      }
      break;
    }
    case kCacheFlush: result = DXGLflushCache(); break;
    default: return;
  }
  // Reached for the three known operations; any other returned above and leaves the register as it
  // was. The operation itself takes effect even when the register number is out of range.
  if (InRegisterFile(reg)) RegisterFile[reg] = result;
}
