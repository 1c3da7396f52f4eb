// Global flags and values kept across plays (the in-memory side of the
// global save file). Writing of the file stays disabled until the scripts
// enable it; each change after that asks for one rewrite.
#pragma once
#include <cstdint>

inline constexpr int kGlobalFlagCount = 3200;
inline constexpr int kGlobalValueCount = 400;

extern uint32_t GlobalFlags[kGlobalFlagCount / 32];
extern int32_t GlobalValues[kGlobalValueCount];

// Numbers out of range read 0 and change nothing.
int GetGlobalFlag(int32_t flag);
void SetGlobalFlag(int32_t flag);
void ClearGlobalFlag(int32_t flag);
int32_t GetGlobalValue(int32_t index);
void SetGlobalValue(int32_t index, int32_t value);

// Reads the global save file over the values in memory; 1 when it was read.
int ReadGlobalSave();

// Writing of the global save file (enabled by the scripts), and the number of
// rewrites asked for since start-up.
extern int32_t GlobalSaveWriteEnabled;
extern int32_t GlobalSaveWriteCount;

// 1 when a thumbnail was taken into the current state image.
int CaptureSaveThumbnail();
// Index of the memory-save slot used, or -1.
int PushMemorySave();

// Back to the state of a fresh process (all zero, writing disabled).
void ResetGlobalSave();
