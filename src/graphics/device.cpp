/*
 * Sets up and tears down the display device and puts finished frames on the screen. Setup is a
 * chain of steps: release what exists, fill the mode table, pick a mode, then make the primary
 * surface and the work pages, each step leaning on state the earlier ones left in Graphics. A mode
 * switch runs that chain between a backup and a restore, with DeviceRebuilding set so that the
 * release step spares the script surface records. Presenting compares a work page with the primary
 * surface, writes where they differ, blackens the bands an offset uncovers and hands the result to
 * the platform layer.
 */
#include "graphics/device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/frame_clock.h"
#include "effects/effects_view.h"
#include "graphics/graphics_state.h"
#include "graphics/picture_cache.h"
#include "platform/present.h"
#include "platform/window.h"

namespace {

// Null both for an id outside the table and for an empty slot, so callers need a single test.
SurfRecord* SurfAt(int32_t id) { return id >= 0 && id < kSurfaceCount ? Graphics.SurfTable[id] : nullptr; }

// Puts a record made here (not through DXGLcreateSurf: the device's own
// surfaces keep no page-state records) at a device id.
bool InstallDeviceSurface(int32_t id, int32_t width, int32_t height, uint32_t kind) {
  // Whatever held the id goes first; overwriting the table entry would lose the only pointer to
  // the old record.
  DXGLdestroySurf(id);
  Graphics.SurfTable[id] = DXGLmakeSurf(width, height, kind);
  return Graphics.SurfTable[id] != nullptr;
}

PlatformRect ToPlatform(const GfxRect& r) { return PlatformRect{r.left, r.top, r.right, r.bottom}; }

// Grows *into to the bounding box of both. Empty rectangles count as nothing, so a start value of
// {0, 0, 0, 0} does not drag the box to the origin: uniting it with {10, 20, 30, 21} gives {10,
// 20, 30, 21}, not {0, 0, 30, 21}.
void Unite(GfxRect* into, const GfxRect& r) {
  if (GfxRectEmpty(r)) return;
  if (GfxRectEmpty(*into)) {
    *into = r;
    return;
  }
  into->left = std::min(into->left, r.left);
  into->top = std::min(into->top, r.top);
  into->right = std::max(into->right, r.right);
  into->bottom = std::max(into->bottom, r.bottom);
}

// Copies a row of pixels where it differs from what the destination holds;
// the columns [*first, *last) it changed, or first == last when it was the
// same already. A frame that redraws the whole page mostly redraws the same
// pixels, and only what differs need go to the window. One pass over both
// rows, sixteen pixels at a time; only differing blocks are written, to the
// destination and, where the window's surface takes the rows at once, to
// the same place in it (also; it holds what the destination held).
template <bool Also>
void CopyChangedRowTo(uint32_t* dst, uint32_t* also, const uint32_t* src, int32_t n, int32_t* first,
                      int32_t* last) {
  // Starts as an inverted range, so a row without differences still has l >= r at the end. The
  // index only rises, which is why r is simply assigned while l goes through min.
  int32_t l = n, r = 0;
  int32_t i = 0;
#if defined(__SSE2__)
  // The loads and stores are the unaligned kind because a row may start at any column. Up to
  // fifteen pixels at the end are left for the scalar loop below.
  for (; i + 16 <= n; i += 16) {
    const __m128i* s = reinterpret_cast<const __m128i*>(src + i);
    __m128i* d = reinterpret_cast<__m128i*>(dst + i);
    const __m128i s0 = _mm_loadu_si128(s), s1 = _mm_loadu_si128(s + 1);
    const __m128i s2 = _mm_loadu_si128(s + 2), s3 = _mm_loadu_si128(s + 3);
    const __m128i e0 = _mm_cmpeq_epi32(s0, _mm_loadu_si128(d)), e1 = _mm_cmpeq_epi32(s1, _mm_loadu_si128(d + 1));
    const __m128i e2 = _mm_cmpeq_epi32(s2, _mm_loadu_si128(d + 2)), e3 = _mm_cmpeq_epi32(s3, _mm_loadu_si128(d + 3));
    // Sixteen set bits mean that all four compares matched in every lane. Past this test at least
    // one pixel differs, which the bit scans below need: __builtin_ctz and __builtin_clz are
    // undefined for 0.
    if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3))) == 0xFFFF) continue;
    _mm_storeu_si128(d, s0);
    _mm_storeu_si128(d + 1, s1);
    _mm_storeu_si128(d + 2, s2);
    _mm_storeu_si128(d + 3, s3);
    if (Also) {
      __m128i* a = reinterpret_cast<__m128i*>(also + i);
      _mm_storeu_si128(a, s0);
      _mm_storeu_si128(a + 1, s1);
      _mm_storeu_si128(a + 2, s2);
      _mm_storeu_si128(a + 3, s3);
    }
    // One bit per pixel that differed.
    const uint32_t same = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(e0))) |
                          static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(e1))) << 4 |
                          static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(e2))) << 8 |
                          static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(e3))) << 12;
    // With i = 32 and pixels 3 and 4 of the block different, differ is 0x18: ctz gives 3, so l
    // becomes 35, and clz gives 27, so r becomes 32 + 32 - 27 = 37, one past the last changed
    // column.
    const uint32_t differ = ~same & 0xFFFFu;
    l = std::min(l, i + __builtin_ctz(differ));
    r = i + 32 - __builtin_clz(differ);
  }
#endif
  for (; i < n; ++i) {
    if (dst[i] == src[i]) continue;
    dst[i] = src[i];
    if (Also) also[i] = src[i];
    l = std::min(l, i);
    r = i + 1;
  }
  if (l >= r) l = r = 0;
  *first = l;
  *last = r;
}

// Takes 64 bits so that sums of a page size and a screen offset are cut to the range before they
// are narrowed.
int32_t ClampTo(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v);
}

}  // namespace

uint32_t DXGLgetFreeVideoMemory() {
  // Everything lives in system memory here, as with emulation-only devices.
  return 0;
}

void DXGLenumModes() {
  PlatformDisplayMode modes[kDisplayModeMax];
  const int n = PlatformListDisplayModes(modes, kDisplayModeMax);
  for (int i = 0; i < n; ++i)
    Graphics.DisplayModeTable[i] =
        DisplayModeRecord{modes[i].width, modes[i].height, modes[i].refreshRate, modes[i].bitsPerPixel};
  // A count of -1 stands for an empty list; the loop of DXGLfindMode then never runs and every
  // search gives -2.
  Graphics.DisplayModeCount = n > 0 ? n : -1;
}

int DXGLfindMode(int32_t width, int32_t height, int32_t bits) {
  for (int i = 0; i < Graphics.DisplayModeCount; ++i) {
    const DisplayModeRecord& m = Graphics.DisplayModeTable[i];
    if (m.width == width && m.height == height && m.bitsPerPixel == bits) return i;
  }
  return -2;
}

int DXGLcreateDevice(int32_t options) {
  DXGLreleaseAll();
  // A fresh record drops the size, depths and attempt count of the earlier device, so the options
  // have to be written after it. DXGLsetMode reads them from here.
  Graphics.GraphicsDevice = GraphicsDeviceRecord{};
  Graphics.GraphicsDevice.options = options;
  DXGLenumModes();
  Graphics.GraphicsDevice.freeVideoMemory = DXGLgetFreeVideoMemory();
  const int32_t* p = Graphics.CacheParameters;
  DXGLsetCacheBudget(p[0], p[1], p[2], p[3], p[4]);
  Graphics.GraphicsDevice.created = 1;
  return 1;
}

int DXGLsetMode(int32_t width, int32_t height, int32_t depth) {
  // The requested depth is tried first, then the others from 32 down. If 16 is asked for and the
  // table has this size only at 32, depth is recorded as 16 and modeDepth as 32.
  const int32_t depths[] = {depth, 32, 24, 16, 15};
  int taken = -2;
  if (Graphics.GraphicsDevice.options & kDeviceFullScreen) {
    // A display that does not carry full screen out leaves the device
    // windowed rather than drawing for a size the window does not have.
    if (!PlatformSetFullScreen(true) || !PlatformIsFullScreen()) Graphics.GraphicsDevice.options &= ~kDeviceFullScreen;
  }
  // Tested again because the block above may have cleared the option, in which case the windowed
  // branch runs.
  if (Graphics.GraphicsDevice.options & kDeviceFullScreen) {
    for (int32_t d : depths) {
      taken = DXGLfindMode(width, height, d);
      if (taken >= 0) break;
    }
    if (taken < 0) {
      // Leaves full screen again before failing, since no listed mode has this size.
      PlatformSetFullScreen(false);
      return 0;
    }
  } else {
    // A windowed device needs its size in the mode table as well: an unlisted width and height
    // fail here too.
    if (!PlatformSetFullScreen(false)) return 0;
    for (int32_t d : depths) {
      taken = DXGLfindMode(width, height, d);
      if (taken >= 0) break;
    }
    if (taken < 0) return 0;
  }
  Graphics.GraphicsDevice.width = width;
  Graphics.GraphicsDevice.height = height;
  Graphics.GraphicsDevice.depth = depth;
  Graphics.GraphicsDevice.modeDepth = Graphics.DisplayModeTable[taken].bitsPerPixel;
  return 1;
}

int DXGLcreateWorkPages(int32_t width, int32_t height) {
  DXGLdestroySurf(kConversionSurface);
  DXGLdestroySurf(kWorkPage1);
  DXGLdestroySurf(kWorkPage0);
  DXGLcreateSurf(kWorkPage0, width, height, kSurfDib);
  DXGLcreateSurf(kWorkPage1, width, height, kSurfDib);
  if (!InstallDeviceSurface(kConversionSurface, width, height, kSurfDirect)) return 0;
  Graphics.GraphicsDevice.freeVideoMemory = DXGLgetFreeVideoMemory();
  return 1;
}

int DXGLcreatePrimary(int32_t width, int32_t height) {
  // A failure at any step starts over from PlatformPresentInit. primaryAttempts keeps the number
  // of the last try, so it reads 2 both after a late success and after two failures.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    Graphics.GraphicsDevice.primaryAttempts = attempt;
    // The presentable target, and the screen image it shows.
    if (!PlatformPresentInit(width, height)) continue;
    if (!InstallDeviceSurface(kPrimarySurface, width, height, kSurfDirect)) continue;
    if (!DXGLcreateWorkPages(width, height)) {
      // Pages already made are not undone here; DXGLcreateWorkPages destroys the old ones itself
      // when it runs again.
      DXGLdestroySurf(kPrimarySurface);
      continue;
    }
    Graphics.GraphicsDevice.freeVideoMemory = DXGLgetFreeVideoMemory();
    return 1;
  }
  return 0;
}

void DXGLreleaseAll() {
  DXGLflushCache();
  for (int32_t id = 0; id < kScriptSurfaceLimit; ++id) {
    if (!Graphics.DeviceRebuilding) {
      DXGLdestroySurf(id);
      continue;
    }
    // A re-creation keeps the records (with their backups and cell tables);
    // only the stores of DirectDraw surfaces go.
    SurfRecord* rec = SurfAt(id);
    // The store test matters because DXGLinit releases twice, once through DXGLrelease and once in
    // DXGLcreateDevice. On the second pass the pointer is null and the record is passed over.
    if (rec && SurfStoreOf(*rec) == SurfStore::Direct && rec->store) {
      DXGLlockSurfRecord(rec, 0);
      std::free(rec->store);
      rec->store = nullptr;
    }
  }
  // The device's own surfaces go even during a rebuild, records included. Their pixels get across
  // only through Graphics.BackupRecords.
  DXGLdestroySurf(kConversionSurface);
  DXGLdestroySurf(kWorkPage1);
  DXGLdestroySurf(kWorkPage0);
  DXGLdestroySurf(kPrimarySurface);
  PlatformPresentRelease();
  Graphics.GraphicsDevice.created = 0;
}

int DXGLfullScreenHeld() {
  GraphicsDeviceRecord& device = Graphics.GraphicsDevice;
  if (!(device.options & kDeviceFullScreen)) return 0;
  if (PlatformIsFullScreen()) return 1;
  // Once cleared, the option stays off until a device is created with it again, so later calls
  // return 0 without asking the platform.
  device.options &= ~kDeviceFullScreen;
  return 0;
}

int DXGLinit(int32_t width, int32_t height, int32_t depth, int32_t options) {
  DXGLrelease();
  // Must come before DXGLsetMode, which needs both the options and the mode table filled here. The
  // first step that fails ends the chain.
  if (!DXGLcreateDevice(options)) return 0;
  if (!DXGLsetMode(width, height, depth)) return 0;
  if (!DXGLcreatePrimary(width, height)) return 0;
  return 1;
}

int DXGLrelease() {
  DXGLreleaseAll();
  return 1;
}

int DXGLbackupAll() {
  // Protects the set already held: the second loop frees the old BackupRecords before it fills
  // them anew.
  if (Graphics.SurfacesBackedUp) return 0;
  // The loader stays paused until DXGLrestoreAll resumes it, so a backup has to be followed by a
  // restore.
  DXGLpauseLoader(1);
  // Script surfaces keep the backup in their own record, which outlives the rebuild. The device
  // surfaces below lose their records and need a separate holder.
  for (int32_t id = 0; id < kScriptSurfaceLimit; ++id) DXGLbackupSurf(id);
  for (int i = 0; i < kBackupRecordCount; ++i) {
    std::free(Graphics.BackupRecords[i] ? Graphics.BackupRecords[i]->backup : nullptr);
    delete Graphics.BackupRecords[i];
    Graphics.BackupRecords[i] = nullptr;
    const int32_t id = kDeviceSurfaceFirst + i;
    if (id != kWorkPage0 && id < kWorkPageAlias0) continue;  // 1000, 1002 and 1003 start empty
    SurfRecord* rec = SurfAt(id);
    if (!rec) continue;
    DXGLbackupSurf(id);
    SurfRecord* kept = DXGLallocSurfRecord();
    if (!kept) continue;
    *kept = *rec;
    // Only the backup travels; the cell table stays with the live record.
    kept->cellTable = nullptr;
    kept->cellFlags = 0;
    kept->store = nullptr;
    // After the copy both records point at the same buffer. Clearing it here leaves kept as the
    // sole owner, so destroying the live surface cannot take the pixels with it.
    rec->backup = nullptr;
    Graphics.BackupRecords[i] = kept;
  }
  Graphics.SurfacesBackedUp = 1;
  return 1;
}

int DXGLreinit(int32_t width, int32_t height, int32_t depth, int32_t options) {
  if (!Graphics.SurfacesBackedUp) return 0;
  // Held only around the rebuild. While it is set, DXGLreleaseAll keeps the script records whose
  // backups DXGLrestoreAll needs; at other times a release destroys them.
  Graphics.DeviceRebuilding = 1;
  DXGLinit(width, height, depth, options);
  ReapplyChipView();
  Graphics.DeviceRebuilding = 0;
  return 1;
}

int DXGLrestoreAll() {
  if (!Graphics.SurfacesBackedUp) return 0;
  for (int32_t id = 0; id < kScriptSurfaceLimit; ++id) DXGLrestoreSurf(id);
  for (int i = 0; i < kBackupRecordCount; ++i) {
    SurfRecord* kept = Graphics.BackupRecords[i];
    Graphics.BackupRecords[i] = nullptr;
    if (!kept) continue;
    const int32_t id = kDeviceSurfaceFirst + i;
    SurfRecord* rec = SurfAt(id);
    // The buffer moves to the re-created surface, replacing one it may already hold. If the
    // surface does not exist now, the buffer is freed below instead; after a move that free gets
    // null and does nothing.
    if (kept->backup && rec) {
      std::free(rec->backup);
      rec->backup = kept->backup;
      kept->backup = nullptr;
      DXGLrestoreSurf(id);
    }
    std::free(kept->backup);
    delete kept;
  }
  DXGLpauseLoader(0);
  Graphics.SurfacesBackedUp = 0;
  return 1;
}

int DXGLswitchMode(int32_t width, int32_t height, int32_t depth, int32_t options) {
  // When a backup is already held this does nothing, and the two calls below rebuild around that
  // earlier backup and restore it.
  DXGLbackupAll();
  DXGLreinit(width, height, depth, options);
  DXGLrestoreAll();
  return 1;
}

int DXGLpresent(int32_t page, const GfxRect* rects, int32_t count) {
  // Drawing switched off is not a lost device, so DeviceLostFlag is left alone.
  if (Graphics.NoDrawFlag) return 0;
  SurfRecord* screen = SurfAt(kPrimarySurface);
  // Any page other than 0 or 1 gives null and takes the same path as a missing surface.
  SurfRecord* work = (page == 0 || page == 1) ? SurfAt(kWorkPage0 + page) : nullptr;
  if (!SurfReady(screen) || !SurfReady(work)) {
    Graphics.DeviceLostFlag = 1;
    return 0;
  }
  DXGLlockSurfRecord(screen, 0);
  DXGLlockSurfRecord(work, 0);
  const int32_t w = work->width, h = work->height;
  GfxRect u{0, 0, w, h};
  if (rects) {
    u = rects[0];
    // Plain min and max, unlike Unite: an empty rectangle in the list still stretches the union to
    // its corners.
    for (int32_t i = 1; i < count; ++i) {
      u.left = std::min(u.left, rects[i].left);
      u.top = std::min(u.top, rects[i].top);
      u.right = std::max(u.right, rects[i].right);
      u.bottom = std::max(u.bottom, rects[i].bottom);
    }
  }
  // Widened so that negating the offset or adding it to the page size cannot overflow, even for
  // INT32_MIN.
  const int64_t dx = Graphics.ScreenOffset.dx, dy = Graphics.ScreenOffset.dy;
  GfxRect changed{0, 0, 0, 0};
  bool rowsWritten = false;

  // Captures by reference, so each exit hands over the values of changed and rowsWritten as they
  // stand at that moment. The platform is called even when no pixel changed.
  auto finish = [&]() {
    PlatformPresentFrame f{};
    f.pixels = reinterpret_cast<const uint32_t*>(screen->store);
    f.pitchBytes = screen->pitch;
    f.width = screen->width;
    f.height = screen->height;
    f.changed = ToPlatform(changed);
    f.hasUnion = rects != nullptr;
    f.unionRect = ToPlatform(u);
    f.count = count;
    f.offsetX = static_cast<int32_t>(dx);
    f.offsetY = static_cast<int32_t>(dy);
    f.vsync = VsyncWait != 0;
    f.rowsWritten = rowsWritten;
    if (!PlatformPresentScreen(f)) {
      Graphics.DeviceLostFlag = 1;
      return 0;
    }
    return 1;
  };
  // Both cuts of a rectangle and its partner to the union.
  auto cutToUnion = [&](GfxRect* dst, GfxRect* src) {
    return ClipRectPair(dst, src, &u) && ClipRectPair(src, dst, &u);
  };

  // The picture: source columns and rows that stay on the screen after the
  // offset (an offset beyond the page leaves none).
  GfxRect s{ClampTo(std::max<int64_t>(-dx, 0), 0, w), ClampTo(std::max<int64_t>(-dy, 0), 0, h),
            ClampTo(w - std::max<int64_t>(dx, 0), 0, w), ClampTo(h - std::max<int64_t>(dy, 0), 0, h)};
  if (!GfxRectEmpty(s)) {
    // With w = 800 and dx = 100, s covers columns 0 to 700 and d starts at 100. With dx = -100, s
    // covers 100 to 800 and d starts at 0.
    GfxRect d{static_cast<int32_t>(s.left + std::max<int64_t>(dx, 0) - std::max<int64_t>(-dx, 0)),
              static_cast<int32_t>(s.top + std::max<int64_t>(dy, 0) - std::max<int64_t>(-dy, 0)), 0, 0};
    d.right = d.left + (s.right - s.left);
    d.bottom = d.top + (s.bottom - s.top);
    if (rects && !cutToUnion(&d, &s)) return finish();
    // The conversion surface is only checked for; the copy below goes straight from the work page
    // to the screen image.
    if (!SurfReady(SurfAt(kConversionSurface))) {
      Graphics.DeviceLostFlag = 1;
      return 0;
    }
    // The screen image takes the page; what it changed is presented. Where
    // the window's surface shows the screen image as it is (no offset, no
    // scaling), the changed pixels go into it in the same pass.
    int32_t windowPitch = 0;
    uint32_t* window =
        dx == 0 && dy == 0 ? PlatformPresentDirectRows(screen->width, screen->height, &windowPitch) : nullptr;
    const int32_t n = s.right - s.left;
    for (int32_t y = 0; y < s.bottom - s.top; ++y) {
      int32_t first, last;
      // The pitch counts bytes, so the row offset is added before the cast, and the left column,
      // which counts pixels, after it.
      uint32_t* screenRow =
          reinterpret_cast<uint32_t*>(screen->store + static_cast<size_t>(d.top + y) * screen->pitch) + d.left;
      const uint32_t* pageRow =
          reinterpret_cast<const uint32_t*>(work->store + static_cast<size_t>(s.top + y) * work->pitch) + s.left;
      if (window) {
        uint32_t* windowRow =
            reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(window) +
                                        static_cast<size_t>(d.top + y) * static_cast<size_t>(windowPitch)) +
            d.left;
        CopyChangedRowTo<true>(screenRow, windowRow, pageRow, n, &first, &last);
      } else {
        CopyChangedRowTo<false>(screenRow, nullptr, pageRow, n, &first, &last);
      }
      // first and last count from d.left: with d.left = 100, first = 5 and last = 9, the changed
      // columns are 105 up to but not including 109.
      if (first < last) Unite(&changed, GfxRect{d.left + first, d.top + y, d.left + last, d.top + y + 1});
    }
    // Tells the platform that the window already has these rows. The bands below never reach the
    // window this way, but a window pointer is only asked for when both offsets are 0, and then no
    // band is present.
    rowsWritten = window != nullptr;
  }

  // The bands the picture leaves uncovered, black; cut to the page.
  const int32_t bandRowsTop = ClampTo(std::max<int64_t>(dy, 0), 0, h);
  const int32_t bandRowsBottom = ClampTo(h + std::min<int64_t>(dy, 0), 0, h);
  const int32_t bandColsLeft = ClampTo(std::max<int64_t>(dx, 0), 0, w);
  const int32_t bandColsRight = ClampTo(w + std::min<int64_t>(dx, 0), 0, w);
  // The band lies on the side the picture moved away from: the left for a positive dx, the right
  // for a negative one.
  const GfxRect verticalCols = dx > 0 ? GfxRect{0, 0, ClampTo(dx, 0, w), 0}
                                      : GfxRect{ClampTo(w + dx, 0, w), 0, w, 0};
  const GfxRect horizontalRows = dy > 0 ? GfxRect{0, 0, 0, ClampTo(dy, 0, h)}
                                        : GfxRect{0, ClampTo(h + dy, 0, h), 0, h};
  struct Band {
    bool present;
    GfxRect rect;
    int32_t backX, backY;  // the partner: the band moved back by the offset along it
  };
  // The three never overlap. For an 800 x 600 page moved by dx = 100, dy = -50 they are {0, 0,
  // 100, 550}, {100, 550, 800, 600} and the corner {0, 550, 100, 600}.
  const Band bands[3] = {
      {dx != 0, GfxRect{verticalCols.left, bandRowsTop, verticalCols.right, bandRowsBottom}, 0,
       static_cast<int32_t>(-dy)},
      {dy != 0, GfxRect{bandColsLeft, horizontalRows.top, bandColsRight, horizontalRows.bottom},
       static_cast<int32_t>(-dx), 0},
      {dx != 0 && dy != 0, GfxRect{verticalCols.left, horizontalRows.top, verticalCols.right, horizontalRows.bottom},
       0, 0},
  };
  for (const Band& b : bands) {
    if (!b.present) continue;
    GfxRect band = b.rect;
    if (rects) {
      GfxRect partner{band.left + b.backX, band.top + b.backY, band.right + b.backX, band.bottom + b.backY};
      if (!ClipRectPair(&band, &partner, &u) || !ClipRectPair(&partner, &band, &u)) return finish();
    }
    // Happens when an offset covers a whole side: dx = 900 on a page 800 wide leaves the
    // horizontal band running from column 800 to 800.
    if (GfxRectEmpty(band)) continue;
    DXGLfillRect(kPrimarySurface, &band, 0);
    // The band counts as changed in full, even where it was black already, because the fill does
    // not compare.
    Unite(&changed, band);
  }
  return finish();
}
