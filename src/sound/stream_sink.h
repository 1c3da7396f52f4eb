// StreamSink: streamed PCM through one channel's buffer used as a ring of
// eight blocks. The producer (a stream's worker) writes a block whenever one
// is free; a notify thread frees a block each time the cursor passes its
// end; a ring that runs empty stops the buffer until the next write.
//
// The stream library pairs one sink with one OggStream per channel number
// and offers the channel-number operations of the sound commands.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "sound/ogg_stream.h"
#include "sound/sound_sync.h"

// WriteBlock's result when a command for the producer interrupted its wait
// for a free block (nothing was written).
inline constexpr int kSinkWriteInterrupted = -1;
inline constexpr int kSinkBlockCount = 8;

class StreamSinkBase {
 public:
  virtual ~StreamSinkBase() = default;
  virtual int Open(void* ignored, const StreamFormat& format) = 0;
  virtual int Close() = 0;
  virtual int WriteBlock(const void* data, uint32_t bytes, int32_t position, int32_t jumpOffset,
                         int32_t jumpTarget) = 0;
  virtual int Stop() = 0;
  virtual int Pause() = 0;
  virtual int Resume() = 0;
  virtual int SetVolume(int32_t left, int32_t right) = 0;
  virtual int BlockCount() = 0;
  virtual int32_t RingFrame(int32_t n) = 0;
  virtual int SetLength(int32_t samples) = 0;
  virtual int SetTrackLoop(int32_t start, int32_t end) = 0;
  virtual int SetChannelLoop(int32_t start, int32_t end) = 0;
  // Wakes a WriteBlock that waits for a free block (it then returns
  // kSinkWriteInterrupted), or makes the next such wait return at once.
  virtual void InterruptWrite() {}
};

class StreamSink final : public StreamSinkBase {
 public:
  explicit StreamSink(int32_t channel);
  ~StreamSink() override;
  StreamSink(const StreamSink&) = delete;
  StreamSink& operator=(const StreamSink&) = delete;

  int Open(void* ignored, const StreamFormat& format) override;
  int Close() override;
  int WriteBlock(const void* data, uint32_t bytes, int32_t position, int32_t jumpOffset,
                 int32_t jumpTarget) override;
  int Stop() override;
  int Pause() override { return 0; }
  int Resume() override { return 0; }
  int SetVolume(int32_t left, int32_t right) override;
  int BlockCount() override { return kSinkBlockCount; }
  int32_t RingFrame(int32_t n) override;
  int SetLength(int32_t samples) override;
  int SetTrackLoop(int32_t start, int32_t end) override;
  int SetChannelLoop(int32_t start, int32_t end) override;
  void InterruptWrite() override;

  int32_t channel() const { return channel_; }
  bool IsOpen();
  bool Playing();
  // How many times a write has started the buffer.
  uint32_t Starts();
  // Waits up to ms for the playing flag or a new start; true when it came.
  bool WaitForStart(uint32_t startsBefore, uint32_t ms);
  int FreeBlocks();

  // What the sink and its notify thread share; the thread keeps it alive.
  struct Shared {
    std::mutex lock;  // the sink's lock
    std::condition_variable started;
    int32_t channel = 0;
    int32_t state = -1;  // -1 closed, 0 open
    int32_t blockIndex = 0;
    uint32_t writeOffset = 0;
    int32_t playing = 0;
    uint32_t starts = 0;
    int32_t volL = 0, volR = 0;
    int32_t stopRequest = 0;
    uint32_t pcmBytes = 0;
    uint32_t blockAlign = 0;
    SoundSemaphore freeBlocks;
  };
  // Per open: the eight block events and the thread's stop handshake.
  struct NotifyControl {
    SoundEventSet events;
    bool abandoned = false;  // guarded by Shared::lock
  };

 private:
  void ApplyVolumeLocked();
  int FailOpen(bool threadStarted);
  void EndNotifyThread();

  int32_t channel_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<NotifyControl> notify_;
  std::thread notifyThread_;
};

// The stream library.
int InitStreamLibrary();
int ShutdownStreamLibrary();
int RefreshStreamLibrary();
int StreamFileExists(const char* name);
int OpenStreamChannel(int32_t index, const char* name);
int CloseStreamChannel(int32_t index);
int PlayStreamChannel(int32_t index, const char* name, int32_t loopStart, int32_t loopEnd, int32_t left,
                      int32_t right);
int StopStreamChannel(int32_t index);
int SetStreamLoop(int32_t index, int32_t start, int32_t end);
int SetStreamVolume(int32_t index, int32_t left, int32_t right);
int32_t GetStreamPosition(int32_t index);
int32_t DecodeStreamToChannel(int32_t index);
// True when a pair (or half of one) lives on the channel.
bool StreamChannelInUse(int32_t index);

struct StreamChannelPair {
  StreamSink* sink;
  OggStreamBase* stream;
};
// The 32 pairs (for tests and the sound commands).
StreamChannelPair GetStreamChannel(int32_t index);

// How long PlayStreamChannel waits for the first block, in 8 ms steps.
inline constexpr uint32_t kFirstBlockWaitMs = 2000;
