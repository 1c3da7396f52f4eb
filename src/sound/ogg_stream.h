// OggStream: one Ogg Vorbis file held whole in memory and decoded through
// four memory callbacks, either fed block by block to a StreamSink by a
// worker thread of its own (with seamless loop points) or decoded whole into
// a channel's buffer. Objects come from a pool of 33 places.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct PlatformVorbisFile;
class StreamSinkBase;

// code 2: the worker started, a second was decoded, or it stopped; code 1:
// the stream ended by itself. value: 0, or the position after a seek.
using StreamEventCallback = int (*)(int32_t code, int32_t value, void* user);
inline constexpr int32_t kStreamEventProgress = 2;
inline constexpr int32_t kStreamEventEnded = 1;
int IgnoreStreamEvent(int32_t code, int32_t value, void* user);

// Commands to a running worker, each answered once carried out.
enum StreamCommand : uint32_t {
  kStreamCmdStop = 0x8000,
  kStreamCmdPause = 0x8001,
  kStreamCmdResume = 0x8002,
  kStreamCmdSeek = 0x8003,
  kStreamCmdLoopStart = 0x8004,
  kStreamCmdLoopEnd = 0x8005,
};

// Handed to StreamSinkBase::Open.
struct StreamFormat {
  uint32_t channels;
  uint32_t bitsPerSample;
  uint32_t sampleRate;
  uint32_t blockBytes;
};

inline constexpr uint32_t kStreamStagingBytes = 0x40000;
inline constexpr uint32_t kStreamBlockBytes = 0x10000;
inline constexpr int kStreamReadBytes = 8192;
inline constexpr int kStreamPoolSize = 33;
// How long a sender waits for a worker's answer or end (it is woken at once
// when the worker goes).
inline constexpr uint32_t kStreamCommandWaitMs = 2000;

class OggStreamBase {
 public:
  virtual ~OggStreamBase() = default;
  virtual void SetWindow(void* window, const char* title) = 0;
  virtual void SetFolders(const char* folder, const char* folder2, int flag) = 0;
  virtual int GetArchiveKeyMode(int ignored) = 0;
  virtual int EchoHookA(int value) = 0;
  virtual int GetWriteKeyMode(int ignored) = 0;
  virtual int EchoHookB(int value) = 0;
  virtual int ZeroHook(int a, int b) = 0;
  virtual void NoOpHook(int a) = 0;
  virtual int FileExists(const char* name) = 0;
  virtual int SetSink(StreamSinkBase* sink) = 0;
  virtual int SetCallback(StreamEventCallback callback, void* user) = 0;
  virtual int Open(const char* name, void* scratch) = 0;
  virtual int Close() = 0;
  virtual int32_t GetState() = 0;
  virtual int Play() = 0;
  virtual int Stop() = 0;
  virtual int Pause() = 0;
  virtual int Resume() = 0;
  virtual int32_t GetPosition() = 0;
  virtual int Seek(int32_t samples) = 0;
  virtual int SetVolume(int32_t left, int32_t right) = 0;
  virtual int SetLoopStart(int32_t samples) = 0;
  virtual int SetLoopEnd(int32_t samples) = 0;
  virtual int DecodeToChannel(int32_t channel) = 0;
};

class OggStream final : public OggStreamBase {
 public:
  OggStream();
  ~OggStream() override;
  OggStream(const OggStream&) = delete;
  OggStream& operator=(const OggStream&) = delete;

  void SetWindow(void* window, const char* title) override;
  void SetFolders(const char*, const char*, int) override {}
  int GetArchiveKeyMode(int) override;
  int EchoHookA(int value) override { return value; }
  int GetWriteKeyMode(int) override;
  int EchoHookB(int value) override { return value; }
  int ZeroHook(int, int) override { return 0; }
  void NoOpHook(int) override {}
  int FileExists(const char* name) override;
  int SetSink(StreamSinkBase* sink) override;
  int SetCallback(StreamEventCallback callback, void* user) override;
  int Open(const char* name, void* scratch) override;
  int Close() override;
  int32_t GetState() override { return state_.load(); }
  int Play() override;
  int Stop() override;
  int Pause() override;
  int Resume() override;
  int32_t GetPosition() override;
  int Seek(int32_t samples) override;
  int SetVolume(int32_t left, int32_t right) override;
  int SetLoopStart(int32_t samples) override;
  int SetLoopEnd(int32_t samples) override;
  int DecodeToChannel(int32_t channel) override;

  // Open's work after the file is read: takes the heap block (freed with
  // FreeDataFile) and opens the decoder over it. 1 or 0 (the block is freed).
  int OpenImage(void* data, uint32_t size);
  // True while no worker runs (none started, or it has ended).
  bool WorkerGone();
  int32_t LoopStart();
  int32_t LoopEnd();
  int64_t TotalSamples() const { return totalSamples_; }

  int32_t poolIndex = -1;

  // The memory source (the datasource is the stream).
  static size_t ReadFromMemory(void* destination, size_t size, size_t count, void* stream);
  static int SeekInMemory(void* stream, int64_t offset, int whence);
  static int CloseMemorySource(void* stream);
  static long TellMemoryPosition(void* stream);

 private:
  struct Command {
    uint32_t message;
    int32_t value;
    uint64_t sequence;
  };
  struct Jump {
    int64_t offset;  // in staging
    int32_t target;  // sample position after it; -1 at the end
  };

  int SendStreamCommand(uint32_t message, int32_t value);
  void WorkerMain();
  bool TakeCommand(bool block, Command* out);
  void HandleStreamCommand(const Command& command);
  void EndStream(bool drained);
  void SeekStream(int32_t samples);
  void ApplyLoopStart(int32_t s);
  void ApplyLoopEnd(int32_t e);
  // Writes `out` bytes of staging as a block, handling commands while the
  // write is interrupted; false when the stream stopped meanwhile.
  bool WriteStagingBlock(uint32_t out, int32_t frameBytes);
  void Callback(int32_t code, int32_t value);
  void JoinWorker();

  uint8_t* fileData_ = nullptr;
  uint32_t fileSize_ = 0;
  uint32_t readPos_ = 0;
  uint32_t dataStart_ = 0;
  int64_t bytesDecoded_ = 0;
  std::thread worker_;
  std::atomic<int32_t> state_{0};
  StreamEventCallback callback_ = nullptr;
  void* user_ = nullptr;
  StreamSinkBase* sink_ = nullptr;
  int32_t sinkOpened_ = 0;
  std::vector<uint8_t> staging_;
  uint32_t writePos_ = 0;
  uint32_t fill_ = 0;
  uint32_t blockSize_ = kStreamBlockBytes;
  int32_t samplesPlayed_ = 0;
  std::vector<Jump> jumps_;
  int64_t totalSamples_ = 0;
  std::atomic<int32_t> position_{-1};
  PlatformVorbisFile* vorbisFile_ = nullptr;

  // Guards the loop points and the command queue.
  std::mutex mutex_;
  std::condition_variable cv_;
  int32_t loopStart_ = -1;
  int32_t loopEnd_ = -1;
  std::deque<Command> queue_;
  uint64_t posted_ = 0;
  uint64_t answered_ = 0;
  bool gone_ = true;
  bool waitingForCommand_ = false;
  bool handed_ = false;
};

// The pool.
void InitStreamPool();
OggStreamBase* CreateStream();
void DestroyStream(OggStreamBase* stream);
void DestroyAllStreams();

// Vorbis files give 3 to 8 channels in their own order; buffers hold them
// in the order of their speaker mask. Reorders whole frames in place.
void ReorderVorbisChannels(void* samples, size_t frames, int channels);
// The speaker mask of a channel count (0 up to 2 channels).
uint32_t VorbisChannelMask(int channels);
