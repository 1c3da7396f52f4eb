// The picture loader thread and the picture cache, as the picture loads call
// them. Until the loader and the cache are built, every request is answered
// "not queued" and "not cached", so loads run synchronously and copy
// nothing; the budget parameters are kept.
#pragma once
#include <cstdint>

// 1: pause the loader and wait until it has stopped; 0: let it run. Returns 1.
int DXGLpauseLoader(int pause);
// Queues a background load of the picture for the surface; 1 when queued
// (the caller then does nothing more), 0 when the caller must load it now.
int DXGLqueueLoad(int32_t id, const char* name, uint32_t kind, int32_t priority);
// The entry holding a copy of the resolved name, or -1.
int DXGLfindCached(const char* resolvedName);
// Copies the surface into the cache; its entry, or -1 when not cached.
int DXGLcacheSurf(int32_t id, int32_t priority);
// Copies an entry's picture and name into the surface; 1, or 0 when the
// surface or the entry is missing. The surface must have the entry's size.
int DXGLcopyFromCache(int32_t id, int entry, int32_t priority);
// The cached picture's size; 0 for a missing entry.
int DXGLcachedSize(int entry, int32_t* width, int32_t* height);
int DXGLsetCacheBudget(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4);
int DXGLflushCache();
