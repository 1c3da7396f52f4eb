// The hand-offs of the sound threads (loop threads, stream workers, sink
// notify threads): event sets, a counting semaphore and the activity count
// that lets a headless pull wait until every sound thread has done the work
// it was given. Waits are bounded where a Part gives a bound and never sleep
// on the engine's clock.
//
// Activity: a token is counted from the moment work is handed to a thread
// (an event signalled, a free block handed to a blocked worker, a worker
// started) until that thread has finished it and waits again, so that "no
// token" means no sound thread can make progress without the mixer or the
// main thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

void SoundActivityBegin();
void SoundActivityEnd();
// Waits until no token is counted, at most ms milliseconds of real time;
// true when none is.
bool WaitForSoundThreadsIdle(uint32_t ms);
// Marks the calling thread as holding a running token while it works (a
// stream worker): its blocking waits give the token back while they block.
void SetThreadHoldsSoundActivity(bool holds);
bool ThreadHoldsSoundActivity();

// Up to 32 auto-reset events with one waiter, and the stop handshake of
// that waiter's thread. Signal may be called with the mixer locked.
class SoundEventSet {
 public:
  void Signal(uint32_t bits);
  // Waits until some event is set or a stop is requested; takes the set
  // events (0 when stopping). The waiter calls Done with what it took once it
  // has handled them.
  uint32_t Take();
  void Done(uint32_t taken);
  // The stop handshake: the owner asks; the thread, as it ends, calls
  // MarkEnded; the owner waits up to ms for it. False: the thread did not
  // answer in time.
  void RequestStop();
  bool StopRequested();
  void MarkEnded();
  bool WaitEnded(uint32_t ms);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  uint32_t pending_ = 0;
  bool stop_ = false;
  bool ended_ = false;
};

// A counting semaphore whose wait a second party can interrupt.
class SoundSemaphore {
 public:
  void Reset(int count, int maximum);
  // 1 taken, -1 interrupted (an interrupt is used up by one wait), 0 closed.
  int Acquire();
  // Gives one unit back; returns the count afterwards.
  int Release();
  void Interrupt();
  // Every later wait returns 0 at once.
  void Close();
  int Count();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
  int maximum_ = 0;
  bool waiting_ = false;
  bool handed_ = false;
  bool interrupt_ = false;
  bool closed_ = false;
};
