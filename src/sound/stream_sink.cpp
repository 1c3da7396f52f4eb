/*
 * Feeds decoded PCM through a channel buffer used as a ring, and manages the stream and sink
 * paired on each channel. WriteBlock takes a free block, copies the data and starts the buffer if
 * it is not playing; the mixer's callback signals each passed block, and the notify thread turns
 * that signal back into a free block. Shared state is guarded by the sink's lock, the channel
 * record by the channel lock, and where both are held the sink's lock is taken first. The channel
 * functions at the end need InitStreamLibrary and then OpenStreamChannel before they can play.
 */
#include "sound/stream_sink.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/build_settings.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "platform/audio.h"
#include "platform/wait.h"
#include "sound/channels.h"
#include "sound/sound_state.h"

namespace {

// Only sets an event bit, leaving the sink's lock and the buffer work to the notify thread. The
// user pointer is a raw NotifyControl, so it must outlive the registration.
void BlockPassed(void* user, int32_t index) {
  if (index >= 0 && index < kSinkBlockCount)
    static_cast<StreamSink::NotifyControl*>(user)->events.Signal(1u << index);
}

// Both shared pointers are taken by value, so a thread that had to be detached still has valid
// memory after the sink is gone.
void StreamNotifyThread(std::shared_ptr<StreamSink::Shared> shared, std::shared_ptr<StreamSink::NotifyControl> control) {
  for (;;) {
    uint32_t taken = control->events.Take();
    if (taken == 0) break;
    for (int i = 0; i < kSinkBlockCount; ++i) {
      if (!(taken & (1u << i))) continue;
      // Every block played and none refilled: an underrun. The buffer stops
      // and the next write starts it again from its beginning.
      if (shared->freeBlocks.Release() == kSinkBlockCount) {
        std::lock_guard<std::mutex> lock(shared->lock);
        if (!control->abandoned && shared->state == 0) {
          DSLhaltBuffer(shared->channel);
          shared->blockIndex = 0;
          shared->writeOffset = 0;
          shared->playing = 0;
        }
      }
    }
    control->events.Done(taken);
  }
  {
    std::lock_guard<std::mutex> lock(shared->lock);
    // An abandoned thread leaves stopRequest alone: EndNotifyThread has already cleared it, and
    // the sink may have been opened again since.
    if (!control->abandoned) shared->stopRequest = 0;
  }
  control->events.MarkEnded();
}

struct StreamLibraryState {
  StreamChannelPair pairs[kSoundChannelCount];
  OggStreamBase* master;
  OggStreamBase* (*create)();
  void (*destroy)(OggStreamBase*);
  void (*destroyAll)();
} g_library;

void DestroyPair(int32_t index) {
  StreamChannelPair& p = g_library.pairs[index];
  // The stream first: its worker writes into the sink.
  if (p.stream && g_library.destroy) g_library.destroy(p.stream);
  p.stream = nullptr;
  delete p.sink;
  p.sink = nullptr;
}

bool IndexOk(int32_t index, const char* caller) { return SoundChannelInRange(index, caller); }

void SetMasterWindow() {
  if (!g_library.master) return;
  g_library.master->SetWindow(nullptr, build_settings::kAppTitle);
  g_library.master->SetFolders(nullptr, nullptr, 0);
}

}  // namespace

// The shared state starts at -1, closed; no buffer or thread exists until Open.
StreamSink::StreamSink(int32_t channel) : channel_(channel), shared_(std::make_shared<Shared>()) {
  shared_->channel = channel;
}

// Close must join or detach the notify thread before the members go, because destroying a joinable
// std::thread terminates the process.
StreamSink::~StreamSink() {
  Stop();
  Close();
}

bool StreamSink::IsOpen() {
  std::lock_guard<std::mutex> lock(shared_->lock);
  return shared_->state == 0;
}

bool StreamSink::Playing() {
  std::lock_guard<std::mutex> lock(shared_->lock);
  return shared_->playing != 0;
}

uint32_t StreamSink::Starts() {
  std::lock_guard<std::mutex> lock(shared_->lock);
  return shared_->starts;
}

bool StreamSink::WaitForStart(uint32_t startsBefore, uint32_t ms) {
  std::unique_lock<std::mutex> lock(shared_->lock);
  // Compares the start count, not the playing flag, so a start is still noticed if the ring has
  // run empty again before this thread wakes.
  return PlatformWaitFor(shared_->started, lock, ms, [&] { return shared_->starts != startsBefore; });
}

int StreamSink::FreeBlocks() { return shared_->freeBlocks.Count(); }

// Call it without the sink's lock: it takes that lock itself, and so does EndNotifyThread.
int StreamSink::FailOpen(bool threadStarted) {
  if (threadStarted) EndNotifyThread();
  DSLstop(channel_);
  std::lock_guard<std::mutex> lock(shared_->lock);
  shared_->state = -1;
  return 0;
}

void StreamSink::EndNotifyThread() {
  if (!notify_) return;
  {
    std::lock_guard<std::mutex> lock(shared_->lock);
    shared_->stopRequest = 1;
  }
  notify_->events.RequestStop();
  // The sink's lock must be free during this wait, because the thread takes it on its way to
  // MarkEnded. Once MarkEnded has run, the thread has nothing left to do and the join is short.
  if (notify_->events.WaitEnded(kStopBudgetMs)) {
    notifyThread_.join();
  } else {
    // It may still hold the lock or run: it is left to end by itself and
    // barred from the sink.
    std::lock_guard<std::mutex> lock(shared_->lock);
    notify_->abandoned = true;
    shared_->stopRequest = 0;
    notifyThread_.detach();
    DebugLog(0, kSoundLogChannel, "Stream sink %d: the notify thread did not stop in time\n", channel_);
  }
  notify_.reset();
}

int StreamSink::Open(void*, const StreamFormat& format) {
  std::unique_lock<std::mutex> lock(shared_->lock);
  if (shared_->state == 0) return 0;
  const uint16_t channels = static_cast<uint16_t>(format.channels);
  const uint16_t bits = static_cast<uint16_t>(format.bitsPerSample);
  // Bytes per frame, rounded up: 16 bits in 2 channels give (32 + 7) / 8 = 4. Zero channels or
  // bits give 0, which is refused below along with blocks smaller than a frame and rings whose
  // size does not fit 32 bits.
  const uint16_t align = static_cast<uint16_t>((bits * channels + 7) / 8);
  const uint64_t ringBytes = uint64_t(format.blockBytes) * kSinkBlockCount;
  if (align == 0 || format.blockBytes < align || ringBytes > UINT32_MAX) return 0;
  {
    std::lock_guard<std::mutex> guard(SoundChannelLock(channel_));
    SoundChannel& c = Sound.Channels[channel_];
    PcmFormat& f = c.format;
    f = PcmFormat{};
    f.samplesPerSec = format.sampleRate;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.blockAlign = align;
    f.avgBytesPerSec = uint32_t(align) * format.sampleRate;
    if (channels <= 2) {
      f.formatTag = kWaveFormatPcm;
    } else {
      f.formatTag = kWaveFormatExtensible;
      f.cbSize = 22;
      f.validBitsPerSample = bits;
      f.channelMask = VorbisChannelMask(channels);
      std::memcpy(f.subFormat, kPcmSubFormat, 16);
    }
    c.pcmBytes = static_cast<uint32_t>(ringBytes);
  }
  lock.unlock();
  if (!DSLcreateBuffer(channel_)) return FailOpen(false);
  lock.lock();
  shared_->state = 0;
  // All eight blocks start free, so the producer can fill the whole ring before it has to wait.
  shared_->freeBlocks.Reset(kSinkBlockCount, kSinkBlockCount);
  shared_->blockIndex = 0;
  shared_->writeOffset = 0;
  shared_->pcmBytes = static_cast<uint32_t>(ringBytes);
  shared_->blockAlign = align;
  shared_->stopRequest = 0;
  lock.unlock();
  notify_ = std::make_shared<NotifyControl>();
  try {
    notifyThread_ = std::thread(StreamNotifyThread, shared_, notify_);
  } catch (const std::system_error&) {
    notify_.reset();
    return FailOpen(false);
  }
  // Position i: the last frame of block i.
  uint32_t frames[kSinkBlockCount];
  // With 4096-byte blocks and 4-byte frames, block 0 gives (4096 - 4) / 4 = 1023 and block 7 gives
  // 8191, the ring's last frame.
  for (int i = 0; i < kSinkBlockCount; ++i)
    frames[i] = static_cast<uint32_t>(((uint64_t(i) + 1) * format.blockBytes - align) / align);
  bool notified;
  {
    std::lock_guard<std::mutex> guard(SoundChannelLock(channel_));
    int32_t buffer = DSLbufferId(channel_);
    notified = buffer && PlatformAudioSetNotifications(buffer, frames, kSinkBlockCount, BlockPassed, notify_.get());
  }
  if (!notified) return FailOpen(true);
  lock.lock();
  shared_->playing = 0;
  return 1;
}

int StreamSink::Close() {
  {
    std::lock_guard<std::mutex> lock(shared_->lock);
    if (shared_->state != 0) return 0;
    // Closing the state first turns away new writes and makes a second Close return 0.
    shared_->state = -1;
    shared_->playing = 0;
  }
  {
    std::lock_guard<std::mutex> guard(SoundChannelLock(channel_));
    // The callback is removed before EndNotifyThread drops the control block that it points to.
    if (int32_t buffer = DSLbufferId(channel_)) PlatformAudioSetNotifications(buffer, nullptr, 0, nullptr, nullptr);
  }
  DSLstop(channel_);
  EndNotifyThread();
  // Wakes a producer still blocked in WriteBlock, which then returns 0. The next successful Open
  // resets the semaphore.
  shared_->freeBlocks.Close();
  return 1;
}

// The louder side becomes the volume and the difference the pan: left 60 and right 100 give volume
// 100 and pan 40. The caller holds the sink's lock.
void StreamSink::ApplyVolumeLocked() {
  DSLsetVolume(channel_, std::max(shared_->volL, shared_->volR));
  DSLsetPan(channel_, shared_->volR - shared_->volL);
}

int StreamSink::WriteBlock(const void* data, uint32_t bytes, int32_t, int32_t, int32_t) {
  {
    std::lock_guard<std::mutex> lock(shared_->lock);
    if (shared_->state != 0) return 0;
  }
  // Waits without the sink's lock, which the notify thread and Close need in the meantime. That is
  // why the state is tested again afterwards.
  int got = shared_->freeBlocks.Acquire();
  if (got <= 0) return got < 0 ? kSinkWriteInterrupted : 0;
  // Under the lock: an underrun reset cannot cut into the write, and the
  // start takes the volumes stored last, whoever stored them.
  std::lock_guard<std::mutex> lock(shared_->lock);
  if (shared_->state != 0) return 0;
  DSLwriteBlock(channel_, shared_->writeOffset, data, bytes);
  shared_->blockIndex = (shared_->blockIndex + 1) % kSinkBlockCount;
  // Wraps at the ring's end: offset 28672 plus 4096 in a 32768-byte ring gives 0.
  shared_->writeOffset = static_cast<uint32_t>((uint64_t(shared_->writeOffset) + bytes) % shared_->pcmBytes);
  if (!shared_->playing) {
    DSLplay(channel_, 1);
    shared_->playing = 1;
    ++shared_->starts;
    ApplyVolumeLocked();
    shared_->started.notify_all();
  }
  return 1;
}

int StreamSink::Stop() {
  std::lock_guard<std::mutex> lock(shared_->lock);
  if (shared_->state != 0) return 0;
  // The sink stays open, and the next write starts the buffer again and counts a new start.
  shared_->playing = 0;
  return DSLstop(channel_);
}

int StreamSink::SetVolume(int32_t left, int32_t right) {
  std::lock_guard<std::mutex> lock(shared_->lock);
  shared_->volL = left;
  shared_->volR = right;
  // While closed, the values are only stored; the write that starts the buffer applies them.
  if (shared_->state == 0) ApplyVolumeLocked();
  return 0;
}

int32_t StreamSink::RingFrame(int32_t n) {
  std::lock_guard<std::mutex> lock(shared_->lock);
  if (shared_->pcmBytes == 0 || shared_->blockAlign == 0) return 0;
  int64_t at = (int64_t(shared_->writeOffset) + int64_t(n) * shared_->blockAlign) % shared_->pcmBytes;
  // The remainder is negative for positions before the ring's start: offset 0, n = -1 and 4-byte
  // frames in 32768 bytes give -4, then 32764, which is frame 8191.
  if (at < 0) at += shared_->pcmBytes;
  return static_cast<int32_t>(at / shared_->blockAlign);
}

int StreamSink::SetLength(int32_t samples) {
  std::lock_guard<std::mutex> guard(SoundChannelLock(channel_));
  Sound.Channels[channel_].lengthFrames = samples;
  return 1;
}

// Sets the jump of the played counter only, not the audio loop; a negative end means no jump.
int StreamSink::SetTrackLoop(int32_t start, int32_t end) {
  std::lock_guard<std::mutex> guard(SoundChannelLock(channel_));
  Sound.Channels[channel_].jumpTarget = start;
  Sound.Channels[channel_].jumpThreshold = end;
  return 1;
}

int StreamSink::SetChannelLoop(int32_t start, int32_t end) {
  std::lock_guard<std::mutex> guard(SoundChannelLock(channel_));
  Sound.Channels[channel_].loopStart = start;
  Sound.Channels[channel_].loopEnd = end;
  return 1;
}

void StreamSink::InterruptWrite() { shared_->freeBlocks.Interrupt(); }

int InitStreamLibrary() {
  if (!Sound.StreamPoolReady) {
    InitStreamPool();
    Sound.StreamPoolReady = 1;
  }
  g_library.create = CreateStream;
  g_library.destroy = DestroyStream;
  g_library.destroyAll = DestroyAllStreams;
  g_library.master = g_library.create();
  if (!g_library.master) {
    g_library.destroyAll();
    // Cleared so that the next attempt sets up the pool again.
    Sound.StreamPoolReady = 0;
    g_library.create = nullptr;
    g_library.destroy = nullptr;
    g_library.destroyAll = nullptr;
    return 0;
  }
  // Overwrites the entries without destroying them, so no pair may be alive when this is called.
  for (StreamChannelPair& p : g_library.pairs) p = StreamChannelPair{};
  SetMasterWindow();
  g_library.master->GetArchiveKeyMode(0);
  g_library.master->EchoHookA(0);
  g_library.master->GetWriteKeyMode(2);
  Sound.StreamLibraryReady = 1;
  return 1;
}

int ShutdownStreamLibrary() {
  // Pairs go first, then the master, then whatever the pool still holds; each step needs the
  // function pointers, which are cleared last.
  for (int32_t i = 0; i < kSoundChannelCount; ++i) DestroyPair(i);
  if (g_library.master && g_library.destroy) g_library.destroy(g_library.master);
  g_library.master = nullptr;
  if (g_library.destroyAll) g_library.destroyAll();
  Sound.StreamPoolReady = 0;
  Sound.StreamLibraryReady = 0;
  g_library.create = nullptr;
  g_library.destroy = nullptr;
  return 1;
}

int RefreshStreamLibrary() {
  if (!Sound.StreamLibraryReady) return 0;
  SetMasterWindow();
  return 1;
}

int StreamFileExists(const char* name) {
  if (!Sound.StreamLibraryReady || !g_library.master) return 0;
  return g_library.master->FileExists(name);
}

int OpenStreamChannel(int32_t index, const char* name) {
  if (!Sound.SoundLayerReady || !Sound.StreamLibraryReady || !IndexOk(index, "OpenStreamChannel")) return 0;
  // The old pair must be gone before the new sink uses the channel, since the old sink's
  // destructor stops that same channel.
  DestroyPair(index);
  StreamChannelPair& p = g_library.pairs[index];
  p.sink = new (std::nothrow) StreamSink(index);
  p.stream = g_library.create ? g_library.create() : nullptr;
  // Whatever was created stays in the table after a failure, until the next open, close or
  // shutdown destroys it.
  if (!p.sink || !p.stream) return 0;
  p.stream->SetSink(p.sink);
  p.stream->SetCallback(IgnoreStreamEvent, nullptr);
  return p.stream->Open(name, nullptr);
}

int CloseStreamChannel(int32_t index) {
  if (!IndexOk(index, "CloseStreamChannel")) return 0;
  StreamChannelPair& p = g_library.pairs[index];
  // Read before DestroyPair clears the pointers; half a pair is destroyed too, but gives 0.
  bool complete = p.sink && p.stream;
  DestroyPair(index);
  return complete ? 1 : 0;
}

int PlayStreamChannel(int32_t index, const char* name, int32_t loopStart, int32_t loopEnd, int32_t left,
                      int32_t right) {
  if (!IndexOk(index, "PlayStreamChannel")) return 0;
  StreamChannelPair& p = g_library.pairs[index];
  if (!p.sink || !p.stream) return 0;
  StopStreamChannel(index);
  p.sink->SetVolume(0, 0);  // the stream starts silent
  p.stream->SetLoopStart(loopStart);
  p.stream->SetLoopEnd(loopEnd);
  // Read before Play, otherwise a start made by a fast worker would already be in the count and
  // the wait would miss it.
  uint32_t starts = p.sink->Starts();
  if (!p.stream->Play()) return 0;
  // Wait for the first block, in 8 ms steps, and no longer than the
  // worker lives: a file that gives no block ends the worker first.
  OggStream* stream = static_cast<OggStream*>(p.stream);
  bool started = false;
  for (uint32_t waited = 0; waited < kFirstBlockWaitMs && !started; waited += kSoundThreadPeriodMs) {
    started = p.sink->WaitForStart(starts, kSoundThreadPeriodMs);
    if (!started && stream->WorkerGone()) {
      // The first block may have arrived between the timed-out wait and the worker's end, so the
      // count is read once more.
      started = p.sink->Starts() != starts;
      break;
    }
  }
  if (!started) return 0;
  p.sink->SetVolume(left, right);
  std::lock_guard<std::mutex> guard(SoundChannelLock(index));
  CopySjisBounded(Sound.Channels[index].name, kSoundNameSize, name ? name : "");
  return 1;
}

int StopStreamChannel(int32_t index) {
  if (!IndexOk(index, "StopStreamChannel")) return 0;
  StreamChannelPair& p = g_library.pairs[index];
  if (!p.sink || !p.stream) return 0;
  return p.stream->Stop();
}

int SetStreamLoop(int32_t index, int32_t start, int32_t end) {
  if (!IndexOk(index, "SetStreamLoop")) return 0;
  StreamChannelPair& p = g_library.pairs[index];
  if (!p.sink || !p.stream) return 0;
  p.stream->SetLoopStart(start);
  p.stream->SetLoopEnd(end);
  return 1;
}

int SetStreamVolume(int32_t index, int32_t left, int32_t right) {
  // Unlike its neighbours, it returns 1 for a bad index or an empty channel as well.
  if (!IndexOk(index, "SetStreamVolume")) return 1;
  StreamChannelPair& p = g_library.pairs[index];
  if (p.sink && p.stream) p.sink->SetVolume(left, right);
  return 1;
}

int32_t GetStreamPosition(int32_t index) {
  if (!IndexOk(index, "GetStreamPosition")) return -1;
  StreamChannelPair& p = g_library.pairs[index];
  // The stream's own position only tells whether there is one; the value returned is the channel's
  // played counter.
  if (!p.sink || !p.stream || p.stream->GetPosition() < 0) return -1;
  return DSLgetPlayedFrames(index);
}

int32_t DecodeStreamToChannel(int32_t index) {
  if (!IndexOk(index, "DecodeStreamToChannel")) return -1;
  StreamChannelPair& p = g_library.pairs[index];
  // Needs only the stream, as the sink takes no part in this call.
  if (!p.stream) return -1;
  return p.stream->DecodeToChannel(index);
}

bool StreamChannelInUse(int32_t index) {
  if (index < 0 || index >= kSoundChannelCount) return false;
  return g_library.pairs[index].sink || g_library.pairs[index].stream;
}

// Returns a copy of the pointers. The library still owns both objects, and they become invalid
// once the channel is closed or opened again.
StreamChannelPair GetStreamChannel(int32_t index) {
  if (index < 0 || index >= kSoundChannelCount) return StreamChannelPair{};
  return g_library.pairs[index];
}
