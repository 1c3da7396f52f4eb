// The picture loader thread: background requests decoded into private
// buffers, installed by the main thread at the start of a logic step.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "base/debug_log.h"
#include "base/sjis.h"
#include "graphics/graphics_state.h"
#include "graphics/picture.h"
#include "graphics/picture_cache.h"
#include "graphics/surface.h"
#include "progress/surf_build_log.h"
#include "resources/data_file.h"

namespace {

constexpr char kGraphCategory[] = "Graph";
constexpr int kLoadTries = 4;
// Bounds of the waits. A wait that runs out is logged and the caller goes
// on: the loader touches nothing of the main thread's, so going on is safe.
constexpr auto kPauseWaitBound = std::chrono::milliseconds(5000);
constexpr auto kInstallWaitBound = std::chrono::milliseconds(10000);
// The loader's idle wait wakes at least this often to look again.
constexpr auto kIdleWake = std::chrono::milliseconds(1000);

PictureLoaderRecord& L() { return Graphics.PictureLoader; }

bool Started() { return L().thread.joinable(); }

// The lowest queued id, or -1. Under the lock.
int32_t LowestQueued() {
  for (int32_t id = 0; id < kSurfaceCount; ++id)
    if (L().PictureLoadQueue[id].kind & kSurfBackground) return id;
  return -1;
}

// The loader may take its next turn. Under the lock.
bool MayWork() {
  const PictureLoaderRecord& r = L();
  if (r.stop || r.LoaderPauseState.load() != 0) return false;
  if (r.waitsAtInstall && !r.gateOpen) return false;
  return r.PendingLoads > 0 && r.LoadAllowance > 0;
}

// Work the loader has now or may take without the main thread: what a
// headless install waits for. Under the lock.
bool WorkOutstanding() {
  const PictureLoaderRecord& r = L();
  if (r.inFlight >= 0) return true;
  return !r.stop && r.LoaderPauseState.load() == 0 && r.PendingLoads > 0 && r.LoadAllowance > 0;
}

// Reads and decodes one request. Touches only the data-file layer (without
// its open-error box) and the result.
void Decode(FinishedPictureLoad* out) {
  uint8_t* image = nullptr;
  uint32_t size = 0;
  for (int attempt = 0; attempt < kLoadTries && !image; ++attempt) {
    uint32_t flags = 0;
    if (!ResolveDataPath(out->resolved, sizeof out->resolved, &flags, out->name, kGraphCategory, kResolveRequest))
      continue;
    image = static_cast<uint8_t*>(LoadDataFile(out->resolved, 1, 0, &size, 0, 0));
  }
  if (!image) {
    out->outcome = LoadOutcome::FileMissing;
    return;
  }
  DecodePictureImage(image, size, out);
  FreeDataFile(image);
}

void LoaderMain() {
  PictureLoaderRecord& r = L();
  std::unique_lock<std::mutex> lock(r.lock);
  for (;;) {
    if (r.stop) break;
    // The pause is looked at only here, between requests: "paused" is
    // published after the picture in hand is finished.
    if (r.LoaderPauseState.load() == 1) {
      r.LoaderPauseState = 2;
      r.wake.notify_all();
    }
    if (!MayWork()) {
      r.wake.wait_for(lock, kIdleWake);
      continue;
    }
    const int32_t id = LowestQueued();
    if (id < 0) {
      // Counted requests whose slots were queued over: none is left.
      r.PendingLoads = 0;
      r.wake.notify_all();
      continue;
    }
    FinishedPictureLoad job = {};
    job.id = id;
    PictureLoadSlot& slot = r.PictureLoadQueue[id];
    std::memcpy(job.name, slot.name, sizeof job.name);
    job.kind = slot.kind;
    job.priority = slot.priority;
    slot = PictureLoadSlot{};
    r.requestState[id] = kRequestLoading;
    r.inFlight = id;
    const uint32_t generation = r.dropGeneration;
    --r.PendingLoads;
    --r.LoadAllowance;
    const PictureLoaderHook hook = r.hook;
    void* const hookContext = r.hookContext;
    lock.unlock();
    if (hook) hook(id, hookContext);
    Decode(&job);
    lock.lock();
    if (generation != r.dropGeneration) {
      std::free(job.pixels);  // dropped while in hand
    } else {
      r.finished.push_back(job);
      // A newer request for the id stays queued.
      if (r.requestState[id] == kRequestLoading) r.requestState[id] = kRequestFinished;
    }
    r.inFlight = -1;
    r.wake.notify_all();
  }
}

void FreeFinished(std::vector<FinishedPictureLoad>* list) {
  for (FinishedPictureLoad& f : *list) std::free(f.pixels);
  list->clear();
}

int SavedPlaceFor(int32_t id) { return Graphics.DisplaySwitching ? -1 : FindSavedSurfacePlace(id); }

// The main thread's half of a request, as a synchronous load finishes it.
PictureRequestState Install(FinishedPictureLoad& f) {
  if (f.outcome == LoadOutcome::FileMissing) {
    DebugLog(0, kLogPicture, "DXGLloadSurf:Surface Load Error:[%s]\n", f.name);
    return kRequestFailed;
  }
  if (f.outcome == LoadOutcome::NoSurface) return kRequestFailed;
  const int place = SavedPlaceFor(f.id);
  if (place >= 0) SetSurfBuildCount(place, 0);
  const int made = DXGLcreateSurf(f.id, f.width, f.height, f.kind);
  if (place >= 0) SetSurfBuildCount(place, 0);
  if (!made) return kRequestFailed;
  SurfRecord* rec = Graphics.SurfTable[f.id];
  if (f.outcome == LoadOutcome::DecodeFailed) {
    // The surface is made, cleared, and marked failed.
    rec->kind |= kSurfLoadFailed;
    return kRequestFailed;
  }
  // The decoded buffer becomes the surface's store (a load never makes a
  // DirectDraw surface, so the pixels are the store).
  std::free(rec->store);
  rec->store = rec->pixels = f.pixels;
  f.pixels = nullptr;
  DXGLsetSurfName(f.id, f.name);
  DXGLcacheSurf(f.id, f.priority);
  RecordPictureLoadStep(f.id, f.resolved, f.width, f.height, f.kind);
  rec->kind |= kSurfLoadDone;
  return kRequestDone;
}

}  // namespace

void DecodePictureImage(const uint8_t* image, size_t size, FinishedPictureLoad* out) {
  bool png = false;
  BmpPicture bmp = {};
  int32_t bits = 0;
  out->pixels = nullptr;
  if (DecodePngHeader(image, size, &bits, &out->width, &out->height)) {
    png = true;
  } else if (DecodeBmpHeader(image, size, &bmp)) {
    out->width = bmp.width;
    out->height = bmp.height;
  } else {
    // Neither picture kind: as unreadable as a missing file.
    out->outcome = LoadOutcome::FileMissing;
    return;
  }
  const int32_t pitch = out->width * 4;
  if (out->width > 0 && out->height > 0 && out->width <= kMaxSurfaceSide && out->height <= kMaxSurfaceSide)
    out->pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pitch) * out->height, 1));
  if (!out->pixels) {
    out->outcome = LoadOutcome::NoSurface;
    return;
  }
  if (png) {
    out->outcome = DecodePngRows(out->pixels, 4, pitch, image, size) ? LoadOutcome::Decoded : LoadOutcome::DecodeFailed;
  } else {
    // Other depths keep the cleared pixels and still load.
    ConvertBmpRows(bmp, image, size, out->pixels, pitch);
    out->outcome = LoadOutcome::Decoded;
  }
}

void RequestLoaderPause() {
  if (!Started()) return;
  std::lock_guard<std::mutex> lock(L().lock);
  if (L().LoaderPauseState.load() != 2) L().LoaderPauseState = 1;
  L().wake.notify_all();
}

bool WaitLoaderPaused(int32_t boundMs) {
  if (!Started()) return true;
  std::unique_lock<std::mutex> lock(L().lock);
  return L().wake.wait_for(lock, std::chrono::milliseconds(boundMs < 0 ? 0 : boundMs),
                           [] { return L().LoaderPauseState.load() != 1; });
}

int DXGLpauseLoader(int pause) {
  if (!Started()) return 1;
  if (pause) {
    RequestLoaderPause();
    if (!WaitLoaderPaused(static_cast<int32_t>(kPauseWaitBound.count())))
      DebugLog(0, kLogPicture, "DXGLpauseLoader: the loader did not pause in time\n");
    return 1;
  }
  std::lock_guard<std::mutex> lock(L().lock);
  L().LoaderPauseState = 0;
  L().wake.notify_all();
  return 1;
}

int DXGLqueueLoad(int32_t id, const char* name, uint32_t kind, int32_t priority) {
  if (id < 0 || id >= kSurfaceCount) return 0;
  PictureLoaderRecord& r = L();
  if (!Started()) {
    {
      std::lock_guard<std::mutex> lock(r.lock);
      r.stop = false;
      r.LoaderPauseState = 0;
    }
    try {
      r.thread = std::thread(LoaderMain);
    } catch (...) {
      return 0;  // no thread: the caller loads at once
    }
  }
  std::lock_guard<std::mutex> lock(r.lock);
  PictureLoadSlot& slot = r.PictureLoadQueue[id];
  slot = PictureLoadSlot{};
  CopySjisBounded(slot.name, sizeof slot.name, name ? name : "");
  slot.priority = priority;
  // The whole request is in place before the loader can see its bit.
  slot.kind = NormalisePictureKind(kind) | kSurfBackground;
  r.requestState[id] = kRequestQueued;
  ++r.PendingLoads;
  r.wake.notify_all();
  return 1;
}

void InstallFinishedLoads() {
  if (!Started()) return;
  PictureLoaderRecord& r = L();
  std::vector<FinishedPictureLoad> done;
  {
    std::unique_lock<std::mutex> lock(r.lock);
    if (r.waitsAtInstall) {
      r.gateOpen = true;
      r.wake.notify_all();
      const bool settled = r.wake.wait_for(lock, kInstallWaitBound, [] { return !WorkOutstanding(); });
      r.gateOpen = false;
      if (!settled) DebugLog(0, kLogPicture, "The picture loader did not finish its allowed loads in time\n");
    }
    done.swap(r.finished);
  }
  for (FinishedPictureLoad& f : done) {
    const PictureRequestState state = Install(f);
    std::lock_guard<std::mutex> lock(r.lock);
    if (r.requestState[f.id] == kRequestFinished) r.requestState[f.id] = state;
  }
  FreeFinished(&done);
}

void StopPictureLoader() {
  PictureLoaderRecord& r = L();
  if (Started()) {
    {
      std::lock_guard<std::mutex> lock(r.lock);
      r.stop = true;
      r.wake.notify_all();
    }
    r.thread.join();
  }
  std::lock_guard<std::mutex> lock(r.lock);
  FreeFinished(&r.finished);
  r.inFlight = -1;
  r.LoaderPauseState = 0;
  for (uint8_t& s : r.requestState)
    if (s == kRequestLoading || s == kRequestFinished) s = kRequestNone;
}

void DropPictureLoads() {
  PictureLoaderRecord& r = L();
  std::lock_guard<std::mutex> lock(r.lock);
  for (PictureLoadSlot& slot : r.PictureLoadQueue) slot = PictureLoadSlot{};
  r.PendingLoads = 0;
  FreeFinished(&r.finished);
  ++r.dropGeneration;
  for (uint8_t& s : r.requestState)
    if (s == kRequestQueued || s == kRequestLoading || s == kRequestFinished) s = kRequestNone;
  r.wake.notify_all();
}

void SetLoadAllowance(int32_t n) {
  std::lock_guard<std::mutex> lock(L().lock);
  L().LoadAllowance = n >= 0 ? n : L().PendingLoads;
  L().wake.notify_all();
}

int32_t GetPendingLoads() {
  std::lock_guard<std::mutex> lock(L().lock);
  return L().PendingLoads;
}

int32_t GetLoadAllowance() {
  std::lock_guard<std::mutex> lock(L().lock);
  return L().LoadAllowance;
}

PictureRequestState GetPictureRequest(int32_t id) {
  if (id < 0 || id >= kSurfaceCount) return kRequestNone;
  std::lock_guard<std::mutex> lock(L().lock);
  return static_cast<PictureRequestState>(L().requestState[id]);
}

void MarkPictureRequestFailed(int32_t id) {
  if (id < 0 || id >= kSurfaceCount) return;
  std::lock_guard<std::mutex> lock(L().lock);
  uint8_t& s = L().requestState[id];
  if (s != kRequestQueued && s != kRequestLoading) s = kRequestFailed;
}

void ForgetFinishedPictureRequest(int32_t id) {
  if (id < 0 || id >= kSurfaceCount) return;
  std::lock_guard<std::mutex> lock(L().lock);
  uint8_t& s = L().requestState[id];
  if (s == kRequestDone || s == kRequestFailed) s = kRequestNone;
}

void SetLoaderWaitsAtInstall(bool on) {
  std::lock_guard<std::mutex> lock(L().lock);
  L().waitsAtInstall = on;
  L().wake.notify_all();
}

void SetPictureLoaderHook(PictureLoaderHook hook, void* context) {
  std::lock_guard<std::mutex> lock(L().lock);
  L().hook = hook;
  L().hookContext = context;
}
