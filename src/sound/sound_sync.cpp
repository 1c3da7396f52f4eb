/*
 * Tracks the work that sound threads still owe and blocks those threads until more arrives. A
 * token enters the count when Signal starts a new batch of events or when a blocked Acquire is
 * woken, and leaves it through Done or when a token holder blocks, so WaitForSoundThreadsIdle
 * succeeds at zero. The event set and the semaphore take g_activityMutex while holding their own
 * mutex; the reverse order would risk a deadlock.
 */
#include "sound/sound_sync.h"

#include "platform/wait.h"

namespace {
std::mutex g_activityMutex;
std::condition_variable g_activityCv;
int64_t g_activity = 0;
thread_local bool t_holdsActivity = false;
}  // namespace

void SoundActivityBegin() {
  std::lock_guard<std::mutex> lock(g_activityMutex);
  ++g_activity;
}

void SoundActivityEnd() {
  std::lock_guard<std::mutex> lock(g_activityMutex);
  if (--g_activity <= 0) {
    g_activity = 0;
    g_activityCv.notify_all();
  }
}

bool WaitForSoundThreadsIdle(uint32_t ms) {
  std::unique_lock<std::mutex> lock(g_activityMutex);
  return PlatformWaitFor(g_activityCv, lock, ms, [] { return g_activity == 0; });
}

void SetThreadHoldsSoundActivity(bool holds) { t_holdsActivity = holds; }
bool ThreadHoldsSoundActivity() { return t_holdsActivity; }

void SoundEventSet::Signal(uint32_t bits) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (bits == 0 || ended_) return;
  // One token covers a whole batch: Signal(1) and Signal(4) before Take give one token and a taken
  // value of 5. A Signal during handling finds pending_ at 0 and adds a second token, so Done for
  // the first batch does not make the thread look idle.
  if (pending_ == 0) SoundActivityBegin();
  pending_ |= bits;
  cv_.notify_all();
}

uint32_t SoundEventSet::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return pending_ != 0 || stop_; });
  // A stop wins over pending events; their token stays counted until MarkEnded drops it.
  if (stop_) return 0;
  uint32_t taken = pending_;
  pending_ = 0;  // the token goes with the events to the waiter
  return taken;
}

void SoundEventSet::Done(uint32_t taken) {
  if (taken) SoundActivityEnd();
}

void SoundEventSet::RequestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = true;
  cv_.notify_all();
}

bool SoundEventSet::StopRequested() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

void SoundEventSet::MarkEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  // Events nobody will take no longer count as work.
  if (pending_ != 0) {
    pending_ = 0;
    SoundActivityEnd();
  }
  cv_.notify_all();
}

bool SoundEventSet::WaitEnded(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return PlatformWaitFor(cv_, lock, ms, [this] { return ended_; });
}

void SoundSemaphore::Reset(int count, int maximum) {
  std::lock_guard<std::mutex> lock(mutex_);
  count_ = count;
  maximum_ = maximum;
  interrupt_ = false;
  closed_ = false;
}

int SoundSemaphore::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return 0;
  // Tested before count_, so an interrupt is reported even when units are free, and the unit stays
  // for the next call.
  if (interrupt_) {
    interrupt_ = false;
    return -1;
  }
  if (count_ > 0) {
    --count_;
    return 1;
  }
  const bool holds = t_holdsActivity;
  waiting_ = true;
  handed_ = false;
  if (holds) SoundActivityEnd();  // blocked: nothing to do until a unit comes back
  cv_.wait(lock, [this] { return count_ > 0 || interrupt_ || closed_; });
  waiting_ = false;
  // Whoever woke us counted a token for us; a waiter that holds none drops it.
  if (handed_) {
    handed_ = false;
    if (!holds) SoundActivityEnd();
  } else if (holds) {
    SoundActivityBegin();
  }
  if (closed_) return 0;
  if (interrupt_) {
    interrupt_ = false;
    return -1;
  }
  --count_;
  return 1;
}

int SoundSemaphore::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ < maximum_) ++count_;
  if (waiting_ && !handed_) {
    // Counted before the waiter runs, so an idle wait cannot slip in between the wake and the
    // waiter's return. handed_ keeps a second wake from counting another token.
    handed_ = true;
    SoundActivityBegin();
  }
  cv_.notify_all();
  return count_;
}

void SoundSemaphore::Interrupt() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupt_ = true;
  if (waiting_ && !handed_) {
    handed_ = true;
    SoundActivityBegin();
  }
  cv_.notify_all();
}

void SoundSemaphore::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  if (waiting_ && !handed_) {
    handed_ = true;
    SoundActivityBegin();
  }
  cv_.notify_all();
}

int SoundSemaphore::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}
