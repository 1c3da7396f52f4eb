/*
 * Waits under a bound through the standard library's predicate wait, which absorbs spurious
 * wake-ups, and reads a clock that system time changes don't move.
 */
#include "platform/wait.h"

#include <chrono>

bool PlatformWaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms,
                     const std::function<bool()>& done) {
  return cv.wait_for(lock, std::chrono::milliseconds(ms), done);
}

uint64_t PlatformRealTimeMs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
