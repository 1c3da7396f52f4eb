// The picture loader thread and the picture cache.
//
// The loader takes the background requests of the scripts (a load whose kind
// has kSurfBackground), lowest surface id first, one per turn, as many as the
// scripts' LoadAllowance lets it. The thread only reads the file through the
// data-file layer and decodes it into a buffer of its own; the main thread
// installs what it finished (surface, name, cache copy, page-state record,
// done or failed bit) at the start of the next logic step, so the SurfTable,
// the cache and the page records stay the main thread's. A synchronous load
// and a display switch pause the loader through a three-state handshake
// (run, pause requested, paused); "paused" is published only once the
// picture in hand is finished. Every wait of either thread has a bound.
//
// The cache keeps copies of decoded pictures under their whole names (the
// resolved file name after a synchronous load, the name the caller gave for
// a background one) within a budget taken from the machine's free memory,
// and evicts by age, each entry ageing by its own priority.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/graphics_numbers.h"

struct SurfRecord;

inline constexpr size_t kLoadNameSize = 260;
inline constexpr int kPictureCacheEntries = 256;
inline constexpr int32_t kCacheBudgetLimit = 0x7FFFFFFF;
// The cache priority of LoadPic when the script gives none.
inline constexpr int32_t kDefaultCachePriority = 256;

// One slot of the PictureLoadQueue per surface id; kind 0 is an empty slot.
struct PictureLoadSlot {
  char name[kLoadNameSize];  // as the caller gave it, cut on a whole character
  uint32_t kind;             // with kSurfBackground
  int32_t priority;
};

// Where the background request of a surface id stands. The kind bits of the
// surface alone cannot say it: a request whose file is missing leaves no
// surface, and an older surface at the id is not the one asked for.
enum PictureRequestState : uint8_t {
  kRequestNone = 0,   // no background request: the kind bits tell
  kRequestQueued,     // in the queue
  kRequestLoading,    // the loader has it in hand
  kRequestFinished,   // decoded or failed, not yet installed
  kRequestDone,       // installed
  kRequestFailed,     // the file, the surface or the decode failed
};

// What the loader hands the main thread for one request.
enum class LoadOutcome : int32_t { Decoded, FileMissing, NoSurface, DecodeFailed };
struct FinishedPictureLoad {
  int32_t id;
  char name[kLoadNameSize];
  char resolved[kLoadNameSize];
  uint32_t kind;
  int32_t priority;
  int32_t width, height;
  uint8_t* pixels;  // width x height x 4 bytes, rows top-down; owned
  LoadOutcome outcome;
};

using PictureLoaderHook = void (*)(int32_t id, void* context);

// The loader's state. The fields from PictureLoadQueue to hookContext are
// shared with the thread and touched only under `lock`; LoaderPauseState is
// also read without it.
struct PictureLoaderRecord {
  PictureLoadSlot PictureLoadQueue[kSurfaceCount] = {};
  int32_t PendingLoads = 0;
  int32_t LoadAllowance = 0;
  std::atomic<int32_t> LoaderPauseState{0};  // 0 run, 1 pause requested, 2 paused
  uint8_t requestState[kSurfaceCount] = {};
  int32_t inFlight = -1;  // the id in hand, or -1
  // Raised by DropPictureLoads: a picture in hand taken before it is thrown
  // away when it is finished.
  uint32_t dropGeneration = 0;
  bool stop = false;
  // Headless runs: the loader works only while the main thread waits for it
  // at the start of a logic step, so what a run shows never depends on the
  // threads' timing.
  bool waitsAtInstall = false;
  bool gateOpen = false;
  std::vector<FinishedPictureLoad> finished;
  PictureLoaderHook hook = nullptr;
  void* hookContext = nullptr;
  std::mutex lock;
  std::condition_variable wake;
  std::thread thread;  // not joinable until the first background request

  // Every run stops the loader (StopPictureLoader); a process that ends
  // without it still never leaves the thread joinable, which would abort
  // its exit.
  ~PictureLoaderRecord() {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = true;
    }
    wake.notify_all();
    thread.join();
  }
};

struct PictureCacheEntry {
  SurfRecord* copy;  // a private copy, or null
  int32_t age;
  int32_t priority;
};
struct PictureCacheRecord {
  PictureCacheEntry entries[kPictureCacheEntries] = {};
  int32_t CacheBudget = 0;
  int64_t bytesUsed = 0;
};

// --- The loader.

// 1: pause the loader and wait (bounded) until it has stopped; 0: let it
// run. Returns 1. Without a loader thread nothing happens.
int DXGLpauseLoader(int pause);
// Queues a background load of the picture for the surface (0 to 1007): the
// slot takes the name (cut to 259 bytes), the normalised kind and the
// priority, PendingLoads grows by one and the thread is started when it does
// not run. 1 when queued; 0 when the caller must load it now.
int DXGLqueueLoad(int32_t id, const char* name, uint32_t kind, int32_t priority);
// The main thread's part, at the start of every logic step: installs what
// the loader finished. In headless runs it first waits, with a bound, until
// the loader has done every request allowed now.
void InstallFinishedLoads();
// Stops and joins the thread; what it finished and nothing installed is
// dropped, the queue stays. Shutdown calls it before any surface is released.
void StopPictureLoader();
// Every queued request, every finished load not yet installed and the
// picture in hand (when it is finished) thrown away, their marks cleared: a
// restore rebuilds the surfaces they were for. The allowance stays.
void DropPictureLoads();
// SAsyncCtrl 1: n >= 0 allows n more requests, n < 0 as many as are pending.
void SetLoadAllowance(int32_t n);
int32_t GetPendingLoads();
int32_t GetLoadAllowance();
PictureRequestState GetPictureRequest(int32_t id);
// A background request that failed before it could be queued (its file is
// nowhere); a request still queued or in hand keeps its state.
void MarkPictureRequestFailed(int32_t id);
// A surface destroyed ends the mark of its finished request (a queued or
// running one stays: its picture is still to come).
void ForgetFinishedPictureRequest(int32_t id);
// Headless runs (see waitsAtInstall).
void SetLoaderWaitsAtInstall(bool on);
// Test seam: called on the loader thread with the id in hand, before the
// file is read. The hook may block (the tests hold the thread there).
void SetPictureLoaderHook(PictureLoaderHook hook, void* context);
// The loader's decode of a file image held in memory into out (width,
// height, pixels, outcome); what the thread runs between reading the file
// and handing the result over. Touches nothing but its arguments.
void DecodePictureImage(const uint8_t* image, size_t size, FinishedPictureLoad* out);
// The two halves of DXGLpauseLoader(1), for tests: the request, and the
// wait for the acknowledgement (true once paused or without a thread).
void RequestLoaderPause();
bool WaitLoaderPaused(int32_t boundMs);

// --- The cache.

// The entry holding a copy of that whole name (letter case not counted), or -1.
int DXGLfindCached(const char* name);
// Copies the surface into the cache under its whole name; the entry, or -1
// when not cached (no budget, no surface, a negative priority, a picture
// that does not fit, no memory).
int DXGLcacheSurf(int32_t id, int32_t priority);
// Copies an entry's picture and name into the surface, which must have the
// entry's size; 1, or 0 when the surface or the entry is missing.
int DXGLcopyFromCache(int32_t id, int entry, int32_t priority);
// The cached picture's size; 0 for a missing entry.
int DXGLcachedSize(int entry, int32_t* width, int32_t* height);
// The entry gets age 0 and the priority; every other entry holding a copy
// ages by its own priority unless that would make its age negative.
int DXGLageCache(int entry, int32_t priority);
// 1, or 0 for an empty entry.
int DXGLevictCached(int entry);
// Stores the CacheParameters, empties the cache and computes the budget:
// min(max(free physical x p0 / 100, free virtual x p1 / 100, p2), p4) in
// unsigned 64-bit arithmetic with the parameters sign-extended, clamped to
// 0x7FFFFFFF.
int DXGLsetCacheBudget(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4);
int DXGLflushCache();
