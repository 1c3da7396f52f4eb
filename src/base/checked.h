// Checked access to the engine's fixed tables for indexes that come from
// scripts, data files or saves. Out of range: reads give none, writes do
// nothing, and both leave a DebugLog line naming the table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/debug_log.h"

void LogBadIndex(const char* table, int64_t index, size_t size);

template <class T, size_t N>
inline T* CheckedAt(T (&table)[N], int64_t index, const char* name) {
  if (index < 0 || static_cast<uint64_t>(index) >= N) {
    LogBadIndex(name, index, N);
    return nullptr;
  }
  return &table[index];
}

template <class T>
inline T* CheckedAt(T* table, size_t size, int64_t index, const char* name) {
  if (index < 0 || static_cast<uint64_t>(index) >= size) {
    LogBadIndex(name, index, size);
    return nullptr;
  }
  return &table[index];
}
