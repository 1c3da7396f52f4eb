// The four saved and kept lists and the live build log of the saved
// surfaces (the list commands are in progress_commands.cpp).
#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "progress/progress_state.h"
#include "progress/surf_build_log.h"

namespace {

// Places hold id + 1, so id 5 is found where 6 stands; the first match wins, and -1 means absent.
int FindPlace(const int32_t* list, int32_t id) {
  // id + 1 in 32 bits that wrap: -1 would look for a free place.
  if (id < 0) return -1;
  for (int p = 0; p < kSavedListSize; ++p) {
    if (list[p] == id + 1) return p;
  }
  return -1;
}

// Guards the build log functions that take a place: a bad one is logged and the caller backs out.
bool PlaceInRange(int place) {
  if (place >= 0 && place < kSavedListSize) return true;
  LogBadIndex("SurfBuildLog", place, kSavedListSize);
  return false;
}

}  // namespace

int FindSavedSurfacePlace(int32_t surfaceId) { return FindPlace(Progress.SavedSurfaceList, surfaceId); }
int FindSavedChrPlace(int32_t chrId) { return FindPlace(Progress.SavedChrList, chrId); }
bool IsKeptSurface(int32_t surfaceId) { return FindPlace(Progress.KeptSurfaceList, surfaceId) >= 0; }
bool IsKeptChr(int32_t chrId) { return FindPlace(Progress.KeptChrList, chrId) >= 0; }

// A free place holds 0 and so gives -1, the same as a place out of range.
int32_t SavedSurfaceAt(int place) {
  return place >= 0 && place < kSavedListSize ? Progress.SavedSurfaceList[place] - 1 : -1;
}
int32_t SavedChrAt(int place) { return place >= 0 && place < kSavedListSize ? Progress.SavedChrList[place] - 1 : -1; }

const SurfBuildLogRecord& GetSurfBuildLog() { return Progress.SurfBuildLog; }

int32_t GetSurfBuildCount(int place) { return PlaceInRange(place) ? Progress.SurfBuildLog.count[place] : 0; }

// Clamps to 0..kSurfBuildStepMax and changes only the count; keys and steps stay.
void SetSurfBuildCount(int place, int32_t count) {
  if (!PlaceInRange(place)) return;
  Progress.SurfBuildLog.count[place] = count < 0 ? 0 : count > kSurfBuildStepMax ? kSurfBuildStepMax : count;
}

// The count is also the next free index: at count 2 the step lands at index 2 and the count
// becomes 3.
int AppendSurfBuildStep(int place, int32_t key, const SurfBuildStep& step) {
  if (!PlaceInRange(place)) return 0;
  SurfBuildLogRecord& log = Progress.SurfBuildLog;
  int32_t n = log.count[place];
  if (n < 0 || n >= kSurfBuildStepMax) return 0;  // a fifth step is not recorded
  log.key[place][n] = key;
  log.step[place][n] = step;
  log.count[place] = n + 1;
  return 1;
}

// Blanks the entry the next append would fill and leaves the count alone; a full log stays
// untouched.
void ClearNextSurfBuildStep(int place) {
  if (!PlaceInRange(place)) return;
  SurfBuildLogRecord& log = Progress.SurfBuildLog;
  int32_t n = log.count[place];
  if (n < 0 || n >= kSurfBuildStepMax) return;
  log.key[place][n] = 0;
  log.step[place][n] = kClearedSurfBuildStep;
}

// Only entry 0 is blanked; later entries keep old data, which the zero count leaves out.
void ResetSurfBuildLogEntry(int place) {
  if (!PlaceInRange(place)) return;
  SurfBuildLogRecord& log = Progress.SurfBuildLog;
  log.count[place] = 0;
  log.key[place][0] = 0;
  log.step[place][0] = kClearedSurfBuildStep;
}
