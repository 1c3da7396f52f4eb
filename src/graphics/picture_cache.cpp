#include "graphics/picture_cache.h"

#include "graphics/graphics_state.h"

int DXGLpauseLoader(int) { return 1; }

int DXGLqueueLoad(int32_t, const char*, uint32_t, int32_t) { return 0; }

int DXGLfindCached(const char*) { return -1; }

int DXGLcacheSurf(int32_t, int32_t) { return -1; }

int DXGLcopyFromCache(int32_t, int, int32_t) { return 0; }

int DXGLcachedSize(int, int32_t*, int32_t*) { return 0; }

int DXGLsetCacheBudget(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
  DXGLflushCache();
  const int32_t p[5] = {p0, p1, p2, p3, p4};
  for (int i = 0; i < 5; ++i) Graphics.CacheParameters[i] = p[i];
  return 1;
}

int DXGLflushCache() { return 1; }
