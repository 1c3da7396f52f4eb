#include "progress/global_save.h"

#include <cstring>

#include "base/checked.h"

uint32_t GlobalFlags[kGlobalFlagCount / 32];
int32_t GlobalValues[kGlobalValueCount];
int32_t GlobalSaveWriteEnabled = 0;
int32_t GlobalSaveWriteCount = 0;

namespace {
bool FlagInRange(int32_t flag) {
  if (flag >= 0 && flag < kGlobalFlagCount) return true;
  LogBadIndex("GlobalFlags", flag, kGlobalFlagCount);
  return false;
}
void NoteChange() {
  if (GlobalSaveWriteEnabled) ++GlobalSaveWriteCount;
}
}  // namespace

int GetGlobalFlag(int32_t flag) {
  if (!FlagInRange(flag)) return 0;
  return (GlobalFlags[flag / 32] >> (flag % 32)) & 1u;
}

void SetGlobalFlag(int32_t flag) {
  if (!FlagInRange(flag) || GetGlobalFlag(flag)) return;
  GlobalFlags[flag / 32] |= 1u << (flag % 32);
  NoteChange();
}

void ClearGlobalFlag(int32_t flag) {
  if (!FlagInRange(flag) || !GetGlobalFlag(flag)) return;
  GlobalFlags[flag / 32] &= ~(1u << (flag % 32));
  NoteChange();
}

int32_t GetGlobalValue(int32_t index) {
  int32_t* v = CheckedAt(GlobalValues, index, "GlobalValues");
  return v ? *v : 0;
}

void SetGlobalValue(int32_t index, int32_t value) {
  int32_t* v = CheckedAt(GlobalValues, index, "GlobalValues");
  if (!v || *v == value) return;
  *v = value;
  NoteChange();
}

int ReadGlobalSave() { return 0; }
int CaptureSaveThumbnail() { return 0; }
int PushMemorySave() { return -1; }

void ResetGlobalSave() {
  memset(GlobalFlags, 0, sizeof GlobalFlags);
  memset(GlobalValues, 0, sizeof GlobalValues);
  GlobalSaveWriteEnabled = 0;
  GlobalSaveWriteCount = 0;
}
