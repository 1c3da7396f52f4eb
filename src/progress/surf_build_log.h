// The saved and kept surface and sprite lists, and the live build log of
// the saved surfaces. This is the narrow header the surface commands and
// the colour filter record their steps through; the page layer copies the
// log into every state image and rebuilds the surfaces from it.
//
// Each list has 80 places holding id + 1 (0 = free); place p of the
// SavedSurfaceList owns entry p of the SurfBuildLog.
#pragma once
#include <cstdint>

inline constexpr int kSavedListSize = 80;
inline constexpr int kSurfBuildStepMax = 4;
inline constexpr int32_t kScriptSurfaceCount = 1000;  // surface ids 0 to 999 may be listed
inline constexpr int32_t kListedChrCount = 1500;      // sprite-object ids 0 to 1499
inline constexpr int32_t kBuildStepNoColourKey = 0xFFFFFF;
inline constexpr int32_t kBuildStepFilterKey = -1;    // the key of a colour-filter step

// One step of a saved surface's build, six words as the state image keeps
// them:
//   picture load:    w0 width, w1 height (bits 0-15), w2 surface kind, w3 0xFFFFFF
//   composed:        w0 x (bits 0-15) | picture width << 16, w1 y | height << 16,
//                    w2 load kind, w3 0xFFFFFF; a pair also w4 the second
//                    surface's place, w5 the second picture's key
//   empty surface:   as a picture load, key <= 0
//   colour filter:   key -1, w2 strength (bits 0-7) | mode << 8, w3-w5 the
//                    twelve curve bytes, lowest first
struct SurfBuildStep {
  int32_t w[6];
};
static_assert(sizeof(SurfBuildStep) == 24);

// The step the log is reset to: {0, 0, 0, 0xFFFFFF, 0, 0}.
inline constexpr SurfBuildStep kClearedSurfBuildStep = {{0, 0, 0, kBuildStepNoColourKey, 0, 0}};

// Laid out as the state image stores it: counts, keys, steps.
struct SurfBuildLogRecord {
  int32_t count[kSavedListSize];
  int32_t key[kSavedListSize][kSurfBuildStepMax];  // catalogue key word as stored; 0 none; -1 filter
  SurfBuildStep step[kSavedListSize][kSurfBuildStepMax];
};
static_assert(sizeof(SurfBuildLogRecord) == 320 + 1280 + 7680);

// The first place of the SavedSurfaceList holding surfaceId + 1, or -1.
int FindSavedSurfacePlace(int32_t surfaceId);
// The first place of the SavedChrList holding chrId + 1, or -1.
int FindSavedChrPlace(int32_t chrId);
// True when any place of the kept list holds id + 1.
bool IsKeptSurface(int32_t surfaceId);
bool IsKeptChr(int32_t chrId);
// The id listed at a place of a list, or -1 for a free place (or a place
// out of range).
int32_t SavedSurfaceAt(int place);
int32_t SavedChrAt(int place);

// The live log (read-only view).
const SurfBuildLogRecord& GetSurfBuildLog();
// Number of steps recorded at the place (0 for a bad place).
int32_t GetSurfBuildCount(int place);
// Sets the count (0 to 4) without touching the steps: a picture load starts
// the log afresh with count 0.
void SetSurfBuildCount(int place, int32_t count);
// Records step number count with its key and raises the count. 1, or 0 when
// four steps are recorded already (a fifth is not recorded) or the place is
// bad.
int AppendSurfBuildStep(int place, int32_t key, const SurfBuildStep& step);
// Clears step number count (key 0, kClearedSurfBuildStep) and leaves the
// count: a step whose picture has no catalogue key.
void ClearNextSurfBuildStep(int place);
// Count 0, first key 0, first step kClearedSurfBuildStep: the surface was
// destroyed or left the list.
void ResetSurfBuildLogEntry(int place);
