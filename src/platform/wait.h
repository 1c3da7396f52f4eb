// Bounded waits on condition variables, measured on the real clock. They
// never touch the manual clock, so a test that drives the engine's time by
// hand sees no time pass while a thread waits for another.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// Waits (lock held on entry and on return) until done() holds or ms
// milliseconds have passed; returns done() as it stands at the end.
bool PlatformWaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms,
                     const std::function<bool()>& done);

// Milliseconds of the real monotonic clock, whatever the engine's clock is;
// for bounds of waits only.
uint64_t PlatformRealTimeMs();
