// The four saved and kept lists, their commands, and the live build log of
// the saved surfaces.
#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "progress/progress_commands.h"
#include "progress/progress_state.h"
#include "progress/surf_build_log.h"
#include "script/operands.h"

namespace {

int FindPlace(const int32_t* list, int32_t id) {
  // id + 1 in 32 bits that wrap: -1 would look for a free place.
  if (id < 0) return -1;
  for (int p = 0; p < kSavedListSize; ++p) {
    if (list[p] == id + 1) return p;
  }
  return -1;
}

bool PlaceInRange(int place) {
  if (place >= 0 && place < kSavedListSize) return true;
  LogBadIndex("SurfBuildLog", place, kSavedListSize);
  return false;
}

bool IdInRange(const char* command, int32_t id, int32_t count, bool allowAll) {
  if ((id >= 0 && id < count) || (allowAll && id == -1)) return true;
  DebugLog(0, kLogScript, "%s: id %d out of range (0 to %d)\n", command, id, count - 1);
  return false;
}

// The first free place takes id + 1; a full list takes nothing.
void AddToList(int32_t* list, const char* command, OperandCursor* cursor, int32_t idCount) {
  int32_t id = -1;
  cursor = GetNumberParam(cursor, &id);
  if (ReplayGuard() || !IdInRange(command, id, idCount, false)) return;
  for (int p = 0; p < kSavedListSize; ++p) {
    if (list[p] == 0) {
      list[p] = id + 1;
      return;
    }
  }
  DebugLog(0, kLogScript, "%s: the list is full, id %d not listed\n", command, id);
}

// Frees every place holding id + 1 (every used place for -1); calls
// onFreed with each freed place.
template <class OnFreed>
void RemoveFromList(int32_t* list, const char* command, OperandCursor* cursor, int32_t idCount, OnFreed onFreed) {
  int32_t id = -2;
  cursor = GetNumberParam(cursor, &id);
  if (ReplayGuard() || !IdInRange(command, id, idCount, true)) return;
  for (int p = 0; p < kSavedListSize; ++p) {
    if (list[p] == 0 || (id != -1 && list[p] != id + 1)) continue;
    list[p] = 0;
    onFreed(p);
  }
}

void Nothing(int) {}

}  // namespace

int FindSavedSurfacePlace(int32_t surfaceId) { return FindPlace(Progress.SavedSurfaceList, surfaceId); }
int FindSavedChrPlace(int32_t chrId) { return FindPlace(Progress.SavedChrList, chrId); }
bool IsKeptSurface(int32_t surfaceId) { return FindPlace(Progress.KeptSurfaceList, surfaceId) >= 0; }
bool IsKeptChr(int32_t chrId) { return FindPlace(Progress.KeptChrList, chrId) >= 0; }

int32_t SavedSurfaceAt(int place) {
  return place >= 0 && place < kSavedListSize ? Progress.SavedSurfaceList[place] - 1 : -1;
}
int32_t SavedChrAt(int place) { return place >= 0 && place < kSavedListSize ? Progress.SavedChrList[place] - 1 : -1; }

const SurfBuildLogRecord& GetSurfBuildLog() { return Progress.SurfBuildLog; }

int32_t GetSurfBuildCount(int place) { return PlaceInRange(place) ? Progress.SurfBuildLog.count[place] : 0; }

void SetSurfBuildCount(int place, int32_t count) {
  if (!PlaceInRange(place)) return;
  Progress.SurfBuildLog.count[place] = count < 0 ? 0 : count > kSurfBuildStepMax ? kSurfBuildStepMax : count;
}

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

void ClearNextSurfBuildStep(int place) {
  if (!PlaceInRange(place)) return;
  SurfBuildLogRecord& log = Progress.SurfBuildLog;
  int32_t n = log.count[place];
  if (n < 0 || n >= kSurfBuildStepMax) return;
  log.key[place][n] = 0;
  log.step[place][n] = kClearedSurfBuildStep;
}

void ResetSurfBuildLogEntry(int place) {
  if (!PlaceInRange(place)) return;
  SurfBuildLogRecord& log = Progress.SurfBuildLog;
  log.count[place] = 0;
  log.key[place][0] = 0;
  log.step[place][0] = kClearedSurfBuildStep;
}

void RunISurfSet(OperandCursor* cursor) {
  AddToList(Progress.SavedSurfaceList, "ISurfSet", cursor, kScriptSurfaceCount);
}
void RunISSurfSet(OperandCursor* cursor) {
  AddToList(Progress.KeptSurfaceList, "ISSurfSet", cursor, kScriptSurfaceCount);
}
void RunIChrSet(OperandCursor* cursor) { AddToList(Progress.SavedChrList, "IChrSet", cursor, kListedChrCount); }
void RunISChrSet(OperandCursor* cursor) { AddToList(Progress.KeptChrList, "ISChrSet", cursor, kListedChrCount); }

void RunISurfReset(OperandCursor* cursor) {
  RemoveFromList(Progress.SavedSurfaceList, "ISurfReset", cursor, kScriptSurfaceCount, ResetSurfBuildLogEntry);
}
void RunISSurfReset(OperandCursor* cursor) {
  RemoveFromList(Progress.KeptSurfaceList, "ISSurfReset", cursor, kScriptSurfaceCount, Nothing);
}
void RunIChrReset(OperandCursor* cursor) {
  RemoveFromList(Progress.SavedChrList, "IChrReset", cursor, kListedChrCount, Nothing);
}
void RunISChrReset(OperandCursor* cursor) {
  RemoveFromList(Progress.KeptChrList, "ISChrReset", cursor, kListedChrCount, Nothing);
}
