// The picture cache: copies of decoded pictures under their whole names,
// within a budget from the machine's free memory. Main thread only.
#include "graphics/picture_cache.h"

#include <cstring>

#include "base/sjis.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "platform/process.h"

namespace {

PictureCacheRecord& Cache() { return Graphics.PictureCache; }

// Gives null for an index outside the table, including the -1 of a failed DXGLfindCached.
PictureCacheEntry* EntryAt(int entry) {
  return entry >= 0 && entry < kPictureCacheEntries ? &Cache().entries[entry] : nullptr;
}

// Block copy of a surface's pixels into another of the same size.
bool CopyPixels(SurfRecord* to, SurfRecord* from) {
  // One block copy is right only when both surfaces lay out their rows alike. Comparing the byte
  // size as well as the sides refuses a different depth.
  if (to->width != from->width || to->height != from->height || to->size != from->size) return false;
  uint8_t* dst = DXGLlockSurfRecord(to, 1);
  uint8_t* src = DXGLlockSurfRecord(from, 1);
  if (dst && src) std::memcpy(dst, src, static_cast<size_t>(from->size));
  DXGLlockSurfRecord(from, 0);
  DXGLlockSurfRecord(to, 0);
  return dst && src;
}

// The caller must pass an empty entry and have checked the budget. The entry and bytesUsed change
// only once the pixels are copied, so a failure leaves the cache as it was.
int Insert(int entry, SurfRecord* surface, int32_t priority) {
  SurfRecord* copy = DXGLmakeSurf(surface->width, surface->height, surface->kind);
  if (!copy) return -1;
  std::memcpy(copy->name, surface->name, sizeof copy->name);
  std::memcpy(copy->fullName, surface->fullName, sizeof copy->fullName);
  if (!CopyPixels(copy, surface)) {
    DXGLfreeSurf(copy);
    return -1;
  }
  Cache().entries[entry].copy = copy;
  Cache().bytesUsed += copy->size;
  DXGLageCache(entry, priority);
  return entry;
}

}  // namespace

// Compares the full name without regard to case and returns the first match.
int DXGLfindCached(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kPictureCacheEntries; ++i) {
    const SurfRecord* copy = Cache().entries[i].copy;
    if (copy && SjisEqualNoCase(copy->fullName, name)) return i;
  }
  return -1;
}

// Marks an entry as just used. Every other filled entry ages by its own priority, so a larger
// number means earlier eviction: after three uses of other entries, priority 5 has aged by 15 and
// priority 1 by 3, while priority 0 does not age.
int DXGLageCache(int entry, int32_t priority) {
  PictureCacheEntry* e = EntryAt(entry);
  if (!e) return 0;
  for (int i = 0; i < kPictureCacheEntries; ++i) {
    PictureCacheEntry& other = Cache().entries[i];
    if (i == entry || !other.copy) continue;
    const int64_t aged = static_cast<int64_t>(other.age) + other.priority;
    // An age that would leave the int32 range or fall below 0 keeps its last value.
    if (aged >= 0 && aged <= INT32_MAX) other.age = static_cast<int32_t>(aged);
  }
  e->age = 0;
  e->priority = priority;
  return 1;
}

int DXGLevictCached(int entry) {
  PictureCacheEntry* e = EntryAt(entry);
  if (!e || !e->copy) return 0;
  // The size is taken off first, since it is read from the copy that the next line frees.
  Cache().bytesUsed -= e->copy->size;
  DXGLfreeSurf(e->copy);
  *e = PictureCacheEntry{};
  return 1;
}

int DXGLcacheSurf(int32_t id, int32_t priority) {
  SurfRecord* surface = GetSurf(id);
  // A budget of 0 switches caching off, and a negative priority keeps this one picture out.
  if (Cache().CacheBudget <= 0 || !surface || priority < 0) return -1;
  const int64_t budget = Cache().CacheBudget;
  int free = -1;
  for (;;) {
    // From the second pass on a free entry is known, so the room is tested before another scan.
    // The total must stay below the budget: with 90 of 100 used, a picture of 20 needs more than
    // 10 evicted.
    if (free >= 0 && Cache().bytesUsed + surface->size < budget) return Insert(free, surface, priority);
    int oldest = -1;
    for (int i = 0; i < kPictureCacheEntries; ++i) {
      const PictureCacheEntry& e = Cache().entries[i];
      if (!e.copy) {
        if (free < 0) free = i;
      } else if (oldest < 0 || e.age > Cache().entries[oldest].age) {
        // On equal ages the lower index stays the candidate.
        oldest = i;
      }
    }
    if (free >= 0 && Cache().bytesUsed + surface->size < budget) return Insert(free, surface, priority);
    // Nothing left to evict: the picture does not fit even an empty cache.
    if (oldest < 0) return -1;
    // Each pass empties one entry, so the loop must end in an insert or in an empty table.
    DXGLevictCached(oldest);
    if (free < 0) free = oldest;
  }
}

// The surface must already have the size DXGLcachedSize reports, or the copy is refused with its
// names unchanged. A hit also makes the entry the youngest.
int DXGLcopyFromCache(int32_t id, int entry, int32_t priority) {
  SurfRecord* surface = GetSurf(id);
  PictureCacheEntry* e = EntryAt(entry);
  if (!surface || !e || !e->copy) return 0;
  if (!CopyPixels(surface, e->copy)) return 0;
  std::memcpy(surface->name, e->copy->name, sizeof surface->name);
  std::memcpy(surface->fullName, e->copy->fullName, sizeof surface->fullName);
  DXGLageCache(entry, priority);
  return 1;
}

int DXGLcachedSize(int entry, int32_t* width, int32_t* height) {
  PictureCacheEntry* e = EntryAt(entry);
  if (!e || !e->copy) return 0;
  if (width) *width = e->copy->width;
  if (height) *height = e->copy->height;
  return 1;
}

// The budget is kept, so caching goes on afterwards with an empty table.
int DXGLflushCache() {
  for (PictureCacheEntry& e : Cache().entries) {
    DXGLfreeSurf(e.copy);
    e = PictureCacheEntry{};
  }
  Cache().bytesUsed = 0;
  return 1;
}

// p0 and p1 are percentages of free physical and free virtual memory, p2 is the minimum and p4 the
// maximum in bytes; p3 is only stored. Shares of 100 and 80 MB give 100, a minimum of 120 raises
// that to 120, and a maximum of 64 brings it to 64.
int DXGLsetCacheBudget(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
  DXGLflushCache();
  const int32_t p[5] = {p0, p1, p2, p3, p4};
  for (int i = 0; i < 5; ++i) Graphics.CacheParameters[i] = p[i];
  const PlatformMemoryStatus memory = PlatformReadMemoryStatus();
  // Unsigned 64-bit arithmetic with the parameters sign-extended: a negative
  // minimum makes the budget the maximum, a negative maximum caps nothing.
  auto wide = [](int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); };
  uint64_t budget = memory.availablePhysical * wide(p0) / 100u;
  const uint64_t fromVirtual = memory.availableVirtual * wide(p1) / 100u;
  if (fromVirtual > budget) budget = fromVirtual;
  if (wide(p2) > budget) budget = wide(p2);
  // The maximum comes after the minimum, so it wins when the two conflict.
  if (wide(p4) < budget) budget = wide(p4);
  // Stored whole as an int32 a budget of 2 to 4 GiB would turn negative and
  // switch the cache off: it is clamped instead.
  if (budget > static_cast<uint64_t>(kCacheBudgetLimit)) budget = kCacheBudgetLimit;
  Cache().CacheBudget = static_cast<int32_t>(budget);
  return 1;
}
