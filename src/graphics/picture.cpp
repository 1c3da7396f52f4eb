/*
 * Loads picture files into surfaces, either as a surface of their own or blended by alpha over one
 * that is already there. A plain load tries the picture cache, then the background loader if the
 * kind asks for it, and last reads and decodes the file itself while the loader is paused. The
 * composing loads decode into a temporary surface, blend it pixel by pixel in integers and free it
 * again. A finished load also adds a build step for a surface with a saved place, so the steps
 * follow the order in which its pixels were made.
 */
#include "graphics/picture.h"

#include <algorithm>
#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "graphics/graphics_state.h"
#include "graphics/picture_cache.h"
#include "progress/file_catalogue.h"
#include "progress/surf_build_log.h"
#include "resources/data_file.h"

namespace {

constexpr char kGraphCategory[] = "Graph";
constexpr size_t kPathSize = 260;
constexpr int kLoadTries = 4;
uint32_t NormaliseLoadKind(uint32_t kind) { return NormalisePictureKind(kind); }

// While DisplaySwitching is set every surface counts as unlisted, so loads made then leave the
// build steps alone. Callers take a negative place as "record nothing".
int SavedPlaceFor(int32_t id) { return Graphics.DisplaySwitching ? -1 : FindSavedSurfacePlace(id); }

// The bytes of one file and what its header said. The record owns image until FreePictureFile; bmp
// is filled only when png is false, while width and height hold for both formats.
struct PictureFile {
  uint8_t* image = nullptr;
  uint32_t size = 0;
  bool png = false;
  BmpPicture bmp = {};
  int32_t width = 0, height = 0;
};

void FreePictureFile(PictureFile* f) {
  FreeDataFile(f->image);
  f->image = nullptr;
}

// Reads the file (up to four tries, resolving again each time) and its
// header. `resolved` holds the name resolved in "Graph" on entry and the
// path read on success. False with the load-error line when nothing could be
// read or the file is neither a PNG nor a BMP the reader takes.
bool ReadPictureFile(char* resolved, const char* givenName, PictureFile* out) {
  const char* name = givenName ? givenName : "";
  // A name that fails to resolve uses up a try just as a failed read does, and the loop ends as
  // soon as an image is held.
  for (int attempt = 0; attempt < kLoadTries && !out->image; ++attempt) {
    uint32_t flags = 0;
    if (!ResolveDataPath(resolved, kPathSize, &flags, name, kGraphCategory, kResolveRequest)) continue;
    uint32_t size = 0;
    void* image = LoadDataFile(resolved, 1, 1, &size, 0, 0);
    if (image) {
      out->image = static_cast<uint8_t*>(image);
      out->size = size;
    }
  }
  if (!out->image) {
    DebugLog(0, kLogPicture, "DXGLloadSurf:Surface Load Error:[%s]\n", name);
    return false;
  }
  int32_t bits = 0;
  // PNG is tried first and BMP only when that header does not read. Both branches set width and
  // height, so callers can create the surface without asking for the format.
  if (DecodePngHeader(out->image, out->size, &bits, &out->width, &out->height)) {
    out->png = true;
    return true;
  }
  if (DecodeBmpHeader(out->image, out->size, &out->bmp)) {
    out->width = out->bmp.width;
    out->height = out->bmp.height;
    return true;
  }
  DebugLog(0, kLogPicture, "DXGLloadSurf:Surface Load Error:[%s]\n", name);
  // The bytes were read but fit neither format. Freeing them here means a caller has nothing to
  // release after false.
  FreePictureFile(out);
  return false;
}

// Fills a surface of the picture's size. A PNG that fails to decode leaves
// the surface cleared, never with undefined pixels.
bool FillPicture(SurfRecord* rec, const PictureFile& f) {
  // Argument 1 locks and yields the pixels, 0 unlocks. A null result returns before the unlock,
  // while a failed decode still runs through it.
  uint8_t* pixels = DXGLlockSurfRecord(rec, 1);
  if (!pixels) return false;
  bool ok = true;
  if (f.png) {
    if (!DecodePngRows(pixels, rec->bytesPerPixel, rec->pitch, f.image, f.size)) {
      std::memset(pixels, 0, static_cast<size_t>(rec->size));
      ok = false;
    }
  } else {
    ConvertBmpRows(f.bmp, f.image, f.size, pixels, rec->pitch);
  }
  DXGLlockSurfRecord(rec, 0);
  return ok;
}

// Records a picture step of a listed surface with the file's catalogue
// key; a file the catalogue does not hold leaves a cleared step and the
// count as it is.
void RecordPictureStep(int place, const char* resolved, const SurfBuildStep& step) {
  if (place < 0) return;
  // Key 0 stands for a file the catalogue does not hold; such a file cannot be named in a step.
  const int32_t key = CatalogueKeyOfFile(resolved, kCatalogueFileName);
  if (key != 0) {
    AppendSurfBuildStep(place, key, step);
  } else {
    ClearNextSurfBuildStep(place);
  }
}

// A picture loaded into a private surface that no script can name: the
// scratch of the compositions. Null on failure.
SurfRecord* LoadScratchPicture(const char* name, uint32_t kind) {
  // The caller owns the returned surface and must pass it to DXGLfreeSurf. The file's bytes are
  // released here on success and on failure alike.
  char resolved[kPathSize] = "";
  PictureFile f;
  if (!ReadPictureFile(resolved, name, &f)) return nullptr;
  // Loaded at once: a composition never waits for the loader.
  SurfRecord* rec = DXGLmakeSurf(f.width, f.height, NormaliseLoadKind(kind & ~kSurfBackground));
  if (!rec || !FillPicture(rec, f)) {
    DXGLfreeSurf(rec);
    FreePictureFile(&f);
    return nullptr;
  }
  FreePictureFile(&f);
  return rec;
}

// Four bytes a pixel: with a pitch of 3200, pixel (2, 1) is at byte 3208. There is no bounds
// check, so the loops must clip their ranges first.
inline uint8_t* PixelAt(const SurfRecord* rec, int64_t x, int64_t y) {
  return rec->store + y * rec->pitch + x * 4;
}

}  // namespace

// For example 0x40000800 loses the direct bit, is left with no store and becomes 0x20000800, while
// a kind that has the heap bit keeps it.
uint32_t NormalisePictureKind(uint32_t kind) {
  kind &= ~kSurfDirect;
  if (!(kind & (kSurfHeap | kSurfDib))) kind |= kSurfDib;
  return kind;
}

// The size sits in the low halves of the first two values, with the high halves 0. A composition's
// step uses the high halves for the size and the low ones for the position.
void RecordPictureLoadStep(int32_t id, const char* resolved, int32_t width, int32_t height, uint32_t kind) {
  RecordPictureStep(SavedPlaceFor(id), resolved,
                    SurfBuildStep{{width & 0xFFFF, height & 0xFFFF, static_cast<int32_t>(kind),
                                   static_cast<int32_t>(kNoColourKey), 0, 0}});
}

int DXGLloadSurf(int32_t id, const char* name, uint32_t kind, int32_t priority) {
  if (!CheckedAt(Graphics.SurfTable, id, "SurfTable")) return 0;
  char resolved[kPathSize] = "";
  uint32_t flags = 0;
  if (!ResolveDataPath(resolved, sizeof resolved, &flags, name ? name : "", kGraphCategory, kResolveRequest)) {
    // A background request that cannot start still ends: a script waiting
    // for it must not wait for ever.
    if (kind & kSurfBackground) MarkPictureRequestFailed(id);
    return 0;
  }
  const int place = SavedPlaceFor(id);
  // The lookup uses the resolved path, the same name the file branch gives the surface before
  // caching it.
  const int entry = DXGLfindCached(resolved);
  int32_t width = 0, height = 0;
  if (entry >= 0 && DXGLcachedSize(entry, &width, &height)) {
    kind = NormaliseLoadKind(kind);
    // The count is cleared before the creation, as the old steps describe pixels about to be
    // replaced, and again after it, so that the picture step appended below comes first whatever
    // the creation recorded.
    if (place >= 0) SetSurfBuildCount(place, 0);
    const int made = DXGLcreateSurf(id, width, height, kind);
    if (place >= 0) SetSurfBuildCount(place, 0);
    if (!made) return 0;
    DXGLcopyFromCache(id, entry, priority);
    if (kind & kSurfBackground) Graphics.SurfTable[id]->kind |= kSurfLoadDone;
  } else {
    // A queued load returns 1 before the picture exists, so 1 does not yet mean that the pixels
    // are there. If the queue refuses it, the load goes on here at once.
    if ((kind & kSurfBackground) && DXGLqueueLoad(id, name, kind, priority)) return 1;
    // The loader stays paused while the file is read and the surface made and cached. Each return
    // below has to resume it.
    DXGLpauseLoader(1);
    kind = NormaliseLoadKind(kind);
    PictureFile f;
    // The file is read before DXGLcreateSurf, so a bad file costs nothing of the surface now at
    // the id.
    if (!ReadPictureFile(resolved, name, &f)) {
      DXGLpauseLoader(0);
      return 0;
    }
    width = f.width;
    height = f.height;
    if (place >= 0) SetSurfBuildCount(place, 0);
    const int made = DXGLcreateSurf(id, width, height, kind);
    if (place >= 0) SetSurfBuildCount(place, 0);
    if (!made) {
      FreePictureFile(&f);
      DXGLpauseLoader(0);
      return 0;
    }
    SurfRecord* rec = Graphics.SurfTable[id];
    const bool filled = FillPicture(rec, f);
    FreePictureFile(&f);
    if (!filled) {
      // The surface exists but holds no picture; the failed bit ends the wait of whoever polls a
      // background load.
      if (kind & kSurfBackground) rec->kind |= kSurfLoadFailed;
      DXGLpauseLoader(0);
      return 0;
    }
    DXGLsetSurfName(id, resolved);  // the cache keys the copy by this name
    // The result is not needed: a picture the cache turns down is loaded all the same.
    DXGLcacheSurf(id, priority);
    if (kind & kSurfBackground) rec->kind |= kSurfLoadDone;
  }
  RecordPictureStep(place, resolved,
                    SurfBuildStep{{width & 0xFFFF, height & 0xFFFF, static_cast<int32_t>(kind),
                                   static_cast<int32_t>(kNoColourKey), 0, 0}});
  DXGLsetSurfName(id, resolved);
  DXGLpauseLoader(0);
  return 1;
}

int DXGLloadSurfAdd(int32_t id, int32_t x, int32_t y, const char* name, uint32_t kind, int32_t, int32_t priority) {
  if (!CheckedAt(Graphics.SurfTable, id, "SurfTable")) return 0;
  const int place = SavedPlaceFor(id);
  // A build count of 0 means there is no first step to add to, so the picture becomes the base.
  // The plain load takes no position, and x and y are dropped.
  if (!DXGLsurfReady(id) || (place >= 0 && GetSurfBuildCount(place) == 0))
    return DXGLloadSurf(id, name, kind, priority);
  char resolved[kPathSize] = "";
  uint32_t flags = 0;
  if (!ResolveDataPath(resolved, sizeof resolved, &flags, name ? name : "", kGraphCategory, kResolveRequest))
    return 0;
  // The scratch has a fixed kind; the caller's kind goes only into the build step.
  SurfRecord* pic = LoadScratchPicture(resolved, kSurfComposeScratch);
  if (!pic) return 0;
  SurfRecord* target = Graphics.SurfTable[id];
  DXGLlockSurfRecord(target, 1);
  // Only the part of the picture over the target.
  const int64_t c0 = x < 0 ? -static_cast<int64_t>(x) : 0, r0 = y < 0 ? -static_cast<int64_t>(y) : 0;
  // With x = -10, a picture 100 wide and a target 50 wide, c runs from 10 to 59 and lands on
  // target columns 0 to 49. A picture wholly outside gives an empty range. The 64-bit sums keep
  // extreme positions from overflowing.
  const int64_t c1 = std::min<int64_t>(pic->width, static_cast<int64_t>(target->width) - x);
  const int64_t r1 = std::min<int64_t>(pic->height, static_cast<int64_t>(target->height) - y);
  for (int64_t r = r0; r < r1; ++r) {
    for (int64_t c = c0; c < c1; ++c) {
      const uint8_t* p = PixelAt(pic, c, r);
      uint8_t* q = PixelAt(target, x + c, y + r);
      const int32_t da = q[3], sa = p[3];
      // For da = 128 and sa = 128 this gives 255 - 127 * 127 / 255 = 192. The weights below are
      // then 84 and 170, so a target byte of 100 under a picture byte of 200 becomes 166.
      const int32_t outAlpha = 255 - (255 - da) * (255 - sa) / 255;
      q[3] = static_cast<uint8_t>(outAlpha);
      // Zero comes out only when both alphas are 0. The colour then stays as it is, and the
      // divisions below are never by zero.
      if (outAlpha == 0) continue;
      const int32_t dw = (255 - sa) * da / outAlpha, sw = 255 * sa / outAlpha;
      for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>(std::min(255, (q[k] * dw + p[k] * sw) / 255));
    }
  }
  DXGLlockSurfRecord(target, 0);
  // The size is read before the scratch is freed, because the step needs it.
  const int32_t pw = pic->width, ph = pic->height;
  DXGLfreeSurf(pic);
  DXGLsetSurfName(id, "");
  // Size above, position below: a picture 64 wide at x = -1 is stored as 0x0040FFFF.
  RecordPictureStep(place, resolved,
                    SurfBuildStep{{static_cast<int32_t>((static_cast<uint32_t>(pw) << 16) | (x & 0xFFFF)),
                                   static_cast<int32_t>((static_cast<uint32_t>(ph) << 16) | (y & 0xFFFF)),
                                   static_cast<int32_t>(kind), static_cast<int32_t>(kNoColourKey), 0, 0}});
  return 1;
}

// Unlike DXGLloadSurfAdd this has no plain load to fall back on. The colour picture's own alpha
// byte is not used; both alphas come from the alpha surfaces.
int DXGLloadSurfAddA(int32_t id, int32_t alphaId, int32_t x, int32_t y, const char* name, const char* alphaName,
                     uint32_t kind, int32_t priority) {
  if (!DXGLsurfReady(id) || !DXGLsurfReady(alphaId)) return 0;
  char resolved[kPathSize] = "", alphaResolved[kPathSize] = "";
  uint32_t flags = 0;
  if (!ResolveDataPath(resolved, sizeof resolved, &flags, name ? name : "", kGraphCategory, kResolveRequest) ||
      !ResolveDataPath(alphaResolved, sizeof alphaResolved, &flags, alphaName ? alphaName : "", kGraphCategory,
                       kResolveRequest))
    return 0;
  SurfRecord* pic = LoadScratchPicture(resolved, kind);
  SurfRecord* alphaPic = pic ? LoadScratchPicture(alphaResolved, kind) : nullptr;
  // The alpha picture is tried only after the colour picture loaded, so the colour scratch is all
  // there can be to free.
  if (!pic || !alphaPic) {
    DXGLfreeSurf(pic);
    return 0;
  }
  (void)priority;
  SurfRecord* target = Graphics.SurfTable[id];
  SurfRecord* alphaTarget = Graphics.SurfTable[alphaId];
  DXGLlockSurfRecord(target, 1);
  DXGLlockSurfRecord(alphaTarget, 1);
  if (pic->bytesPerPixel == 3 || pic->bytesPerPixel == 4) {
    // Where both pictures and both targets overlap.
    const int64_t c0 = x < 0 ? -static_cast<int64_t>(x) : 0, r0 = y < 0 ? -static_cast<int64_t>(y) : 0;
    // One (x, y) serves both targets, so the range stops at the narrowest of four surfaces.
    const int64_t c1 = std::min<int64_t>({pic->width, alphaPic->width, static_cast<int64_t>(target->width) - x,
                                          static_cast<int64_t>(alphaTarget->width) - x});
    const int64_t r1 = std::min<int64_t>({pic->height, alphaPic->height, static_cast<int64_t>(target->height) - y,
                                          static_cast<int64_t>(alphaTarget->height) - y});
    for (int64_t r = r0; r < r1; ++r) {
      for (int64_t c = c0; c < c1; ++c) {
        const uint8_t* p = PixelAt(pic, c, r);
        const uint8_t* a = PixelAt(alphaPic, c, r);
        uint8_t* q = PixelAt(target, x + c, y + r);
        uint8_t* t = PixelAt(alphaTarget, x + c, y + r);
        const int32_t da = t[0], sa = a[0];
        const int32_t outAlpha = 255 - (255 - da) * (255 - sa) / 255;
        // Alpha is kept as grey, hence three equal bytes. A source alpha of 0 leaves da unchanged
        // and writes nothing.
        if (outAlpha != da) t[0] = t[1] = t[2] = static_cast<uint8_t>(outAlpha);
        if (outAlpha == 0) continue;
        const int32_t dw = (255 - sa) * da / outAlpha, sw = 255 * sa / outAlpha;
        for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>(std::min(255, (q[k] * dw + p[k] * sw) / 255));
      }
    }
  }
  DXGLlockSurfRecord(target, 0);
  DXGLlockSurfRecord(alphaTarget, 0);
  const int32_t pw = pic->width, ph = pic->height;
  DXGLfreeSurf(pic);
  DXGLfreeSurf(alphaPic);
  DXGLsetSurfName(id, "");
  const int place = SavedPlaceFor(id);
  const int alphaPlace = SavedPlaceFor(alphaId);
  // The step goes to the colour surface's list and carries the alpha surface's place and file key
  // in its last two values, so both places and both keys are needed.
  if (place >= 0 && alphaPlace >= 0) {
    const int32_t key = CatalogueKeyOfFile(resolved, kCatalogueFileName);
    const int32_t alphaKey = CatalogueKeyOfFile(alphaResolved, kCatalogueFileName);
    if (key != 0 && alphaKey != 0) {
      AppendSurfBuildStep(place, key,
                          SurfBuildStep{{static_cast<int32_t>((static_cast<uint32_t>(pw) << 16) | (x & 0xFFFF)),
                                         static_cast<int32_t>((static_cast<uint32_t>(ph) << 16) | (y & 0xFFFF)),
                                         static_cast<int32_t>(kind), static_cast<int32_t>(kNoColourKey), alphaPlace,
                                         alphaKey}});
    } else {
      ClearNextSurfBuildStep(place);
    }
  }
  return 1;
}
