// Loaded into the engine by LD_PRELOAD for the real-window benchmark: counts
// the presents the engine makes to the system and notes when the first one
// came, in a small file the benchmark maps too. Each call is handed on to
// the library's own function.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "present_probe.h"

namespace {

ProbeCounters* Counters() {
  static ProbeCounters* counters = [] {
    const char* path = getenv(kProbeFileVariable);
    if (!path) return static_cast<ProbeCounters*>(nullptr);
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return static_cast<ProbeCounters*>(nullptr);
    void* p = mmap(nullptr, sizeof(ProbeCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<ProbeCounters*>(p);
  }();
  return counters;
}

void Count() {
  ProbeCounters* c = Counters();
  if (!c) return;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  int64_t expected = 0;
  __atomic_compare_exchange_n(&c->firstNs, &expected, int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec, false,
                              __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  __atomic_add_fetch(&c->presents, 1, __ATOMIC_SEQ_CST);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The library's presents, by their C names and signatures (pointers and ints).
extern "C" {
int SDL_UpdateWindowSurface(void* window) {
  static auto next = Next<int (*)(void*)>("SDL_UpdateWindowSurface");
  const int r = next(window);
  Count();
  return r;
}
int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
  static auto next = Next<int (*)(void*, const void*, int)>("SDL_UpdateWindowSurfaceRects");
  const int r = next(window, rects, count);
  Count();
  return r;
}
void SDL_RenderPresent(void* renderer) {
  static auto next = Next<void (*)(void*)>("SDL_RenderPresent");
  next(renderer);
  Count();
}
}
