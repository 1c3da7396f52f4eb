#include "base/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex g_sinkMutex;
DebugLogSink g_sink;
}  // namespace

void DebugLog(int target, uint32_t categoryMask, const char* format, ...) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  if (!g_sink || format == nullptr) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  // The formats are the engine's own literals; script text only ever arrives as %s arguments.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_sink(categoryMask, line);
}

DebugLogSink SetDebugLogSink(DebugLogSink sink) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  DebugLogSink old = std::move(g_sink);
  g_sink = std::move(sink);
  return old;
}
