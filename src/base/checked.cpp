/*
 * Logs an index CheckedAt refused; an empty table prints 0, not a wrapped size - 1.
 */
#include "base/checked.h"

void LogBadIndex(const char* table, int64_t index, size_t size) {
  DebugLog(0, kLogScript, "%s: index %lld out of range (0 to %zu)\n", table, static_cast<long long>(index),
           size == 0 ? static_cast<size_t>(0) : size - 1);
}
