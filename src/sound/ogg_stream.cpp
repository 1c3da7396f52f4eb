/*
 * Plays an Ogg Vorbis file held in memory. In streaming, a worker thread decodes into a staging
 * buffer, splices loops there and hands blocks to a sink; otherwise the whole file is decoded into
 * one channel's buffer. While a worker runs, it alone uses the decoder: other threads queue
 * commands under the stream's mutex and wait for the answer. The order is Open, a sink and a
 * callback, then Play; the worker clears the decoder as it ends, so another Play needs Close and
 * Open first. Streams are owned by a fixed pool.
 */
#include "sound/ogg_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/debug_log.h"
#include "base/sjis.h"
#include "platform/vorbis.h"
#include "platform/wait.h"
#include "resources/data_file.h"
#include "resources/scrambler.h"
#include "shell/app_caption.h"
#include "sound/channels.h"
#include "sound/sound_state.h"
#include "sound/sound_sync.h"
#include "sound/stream_sink.h"

namespace {

// Owns the streams; a null entry is a free place. No lock guards it.
OggStreamBase* g_pool[kStreamPoolSize];

// Vorbis order -> the order of the speaker mask: destination d takes
// source perm[d].
const int kReorder3[] = {0, 2, 1};
const int kReorder5[] = {0, 2, 1, 3, 4};
// In 5.1, Vorbis gives left, centre, right, rear left, rear right, LFE; the mask order wants LFE
// fourth, so destination 3 takes source 5.
const int kReorder6[] = {0, 2, 1, 5, 3, 4};
const int kReorder7[] = {0, 2, 1, 6, 5, 3, 4};
const int kReorder8[] = {0, 2, 1, 7, 5, 6, 3, 4};

// Null means that samples stay as they are: mono, stereo and four channels already agree with the
// mask order.
const int* ReorderTable(int channels) {
  switch (channels) {
    case 3: return kReorder3;
    case 5: return kReorder5;
    case 6: return kReorder6;
    case 7: return kReorder7;
    case 8: return kReorder8;
    default: return nullptr;
  }
}

// The channel format of decoded 16-bit PCM.
void SetDecodedFormat(PcmFormat* f, int channels, int32_t rate) {
  *f = PcmFormat{};
  f->channels = static_cast<uint16_t>(channels);
  f->samplesPerSec = static_cast<uint32_t>(rate);
  f->bitsPerSample = 16;
  f->blockAlign = static_cast<uint16_t>(channels * 2);
  // Needs blockAlign from the line before: 6 channels at 48000 Hz give 12 bytes a frame and 576000
  // bytes a second.
  f->avgBytesPerSec = f->blockAlign * f->samplesPerSec;
  if (channels <= 2) {
    f->formatTag = kWaveFormatPcm;
  } else {
    f->formatTag = kWaveFormatExtensible;
    // The bytes that follow the plain header: 2 for the valid bits, 4 for the mask, 16 for the
    // sub-format.
    f->cbSize = 22;
    f->validBitsPerSample = 16;
    f->channelMask = VorbisChannelMask(channels);
    std::memcpy(f->subFormat, kPcmSubFormat, 16);
  }
}

}  // namespace

// For a caller that wants no events, since Play refuses to start without a callback.
int IgnoreStreamEvent(int32_t, int32_t, void*) { return 0; }

// Each mask has as many bits set as there are channels: 0x70F has 3 + 4 = 7.
uint32_t VorbisChannelMask(int channels) {
  switch (channels) {
    case 3: return 0x7;
    case 4: return 0x33;
    case 5: return 0x37;
    case 6: return 0x3F;
    case 7: return 0x70F;
    case 8: return 0xFF;
    default: return 0;
  }
}

void ReorderVorbisChannels(void* samples, size_t frames, int channels) {
  const int* perm = ReorderTable(channels);
  if (!perm) return;
  uint8_t* p = static_cast<uint8_t*>(samples);
  // Room for 8 channels of 2 bytes, the largest count with a table; the null test above keeps
  // larger frames out.
  uint8_t frame[16];
  const size_t frameBytes = size_t(channels) * 2;
  for (size_t i = 0; i < frames; ++i, p += frameBytes) {
    // The frame is copied first because destinations overwrite samples that later destinations
    // still need.
    std::memcpy(frame, p, frameBytes);
    for (int d = 0; d < channels; ++d) std::memcpy(p + 2 * d, frame + 2 * perm[d], 2);
  }
}

OggStream::OggStream() = default;

// Close returns at once when no file is held, so the join is made separately: destroying a
// joinable std::thread ends the program.
OggStream::~OggStream() {
  Close();
  JoinWorker();
}

void OggStream::SetWindow(void*, const char* title) {
  // The main window is the platform's own; the title goes to the caption entry.
  StoreAppCaption(title);
}

int OggStream::GetArchiveKeyMode(int) { return SetScrambleKeyMode(-1); }
int OggStream::GetWriteKeyMode(int) { return SetTrailerWordMode(-1); }

int OggStream::FileExists(const char* name) { return name && ProbeDataFile(name, 1) ? 1 : 0; }

// True does not mean joined: worker_ stays joinable until JoinWorker has run.
bool OggStream::WorkerGone() {
  std::lock_guard<std::mutex> lock(mutex_);
  return gone_;
}

// Sends no stop, so on a playing stream it waits for the natural end. The timed wait only serves
// to log a slow worker; the join after it has no limit. The lock is released before the join
// because the worker needs it to set gone_.
void OggStream::JoinWorker() {
  if (!worker_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!PlatformWaitFor(cv_, lock, kStreamCommandWaitMs, [this] { return gone_; }))
      DebugLog(0, kSoundLogChannel, "Ogg stream: the worker is slow to end\n");
  }
  worker_.join();
}

// Taken only in state 0, because the worker reads sink_ without a lock. The sink is borrowed: the
// stream never deletes it.
int OggStream::SetSink(StreamSinkBase* sink) {
  if (state_.load() != 0) return 0;
  sink_ = sink;
  return 1;
}

int OggStream::SetCallback(StreamEventCallback callback, void* user) {
  if (state_.load() != 0) return 0;
  callback_ = callback;
  user_ = user;
  return 1;
}

int OggStream::Open(const char* name, void*) {
  if (fileData_) return 0;
  if (!name) return 0;
  uint32_t size = 0;
  void* data = LoadDataFile(name, 1, 1, &size, 0, 0);
  if (!data) return 0;
  return OpenImage(data, size);
}

// Owns the block from the call on, so each failure path frees it. When a file is already open, the
// new block is freed and the open file stays.
int OggStream::OpenImage(void* data, uint32_t size) {
  if (fileData_) {
    FreeDataFile(data);
    return 0;
  }
  JoinWorker();
  fileData_ = static_cast<uint8_t*>(data);
  fileSize_ = size;
  dataStart_ = readPos_ = 0;
  bytesDecoded_ = 0;
  try {
    staging_.assign(kStreamStagingBytes, 0);
  } catch (const std::bad_alloc&) {
    Close();
    return 0;
  }
  writePos_ = fill_ = 0;
  blockSize_ = kStreamBlockBytes;
  samplesPlayed_ = 0;
  jumps_.clear();
  PlatformVorbisCallbacks callbacks{ReadFromMemory, SeekInMemory, CloseMemorySource, TellMemoryPosition};
  int result = 0;
  // The decoder reads through `this`, so the file pointer, size and read position must be set
  // before it opens.
  vorbisFile_ = PlatformVorbisOpen(this, callbacks, &result);
  if (!vorbisFile_) {
    Close();
    return 0;
  }
  totalSamples_ = std::max<int64_t>(PlatformVorbisPcmTotal(vorbisFile_), 0);
  return 1;
}

// The worker must be stopped and joined before the file block is freed, since its decoder reads
// from that memory.
int OggStream::Close() {
  if (!fileData_) return 0;
  Stop();
  JoinWorker();
  FreeDataFile(fileData_);
  fileData_ = nullptr;
  fileSize_ = readPos_ = 0;
  // Null here when a worker already cleared the decoder. The close callback reads no file memory,
  // so the block may be freed first.
  PlatformVorbisClear(vorbisFile_);
  vorbisFile_ = nullptr;
  return 1;
}

// A result of 1 means only that the worker started; the sink is opened later, on the worker's
// thread, when the first block is ready.
int OggStream::Play() {
  if (state_.load() != 0 || !sink_ || !callback_) return 0;
  // State 0 is set before the worker's last steps, so the join must come before the test of
  // vorbisFile_, which the worker sets to null.
  JoinWorker();
  // A worker clears the decoder as it ends: a stream plays once per Open.
  if (!vorbisFile_) return 0;
  readPos_ = dataStart_;
  bytesDecoded_ = 0;
  staging_.assign(kStreamStagingBytes, 0);
  writePos_ = fill_ = 0;
  samplesPlayed_ = 0;
  jumps_.clear();
  sinkOpened_ = 0;
  position_ = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    // Cleared before the thread exists, so that a Stop right after Play sends its command instead
    // of taking the worker for ended.
    gone_ = false;
  }
  state_ = 1;
  // The worker's running token, counted before it can be missed.
  SoundActivityBegin();
  try {
    worker_ = std::thread(&OggStream::WorkerMain, this);
  } catch (const std::system_error&) {
    // No thread was made: the token, the state and gone_ all go back, or later calls would wait
    // for a worker that does not exist.
    SoundActivityEnd();
    state_ = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    gone_ = true;
    return 0;
  }
  return 1;
}

// Returns 1 once the command is answered, but also when the worker has gone or the wait runs out,
// so the result does not prove that the command was carried out.
int OggStream::SendStreamCommand(uint32_t message, int32_t value) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (gone_) return 1;
  uint64_t sequence = ++posted_;
  queue_.push_back(Command{message, value, sequence});
  // A paused worker has given up its activity token. The sender counts it again on the worker's
  // behalf, before the wake-up, so there is no gap; handed_ keeps a second sender from counting it
  // twice.
  if (waitingForCommand_ && !handed_) {
    handed_ = true;
    SoundActivityBegin();
  }
  cv_.notify_all();
  lock.unlock();
  // A worker waiting for a free block takes the command at once.
  if (sink_) sink_->InterruptWrite();
  lock.lock();
  // Commands are answered in queue order, so a higher number covers the lower ones: an answer of 8
  // also releases the sender of 7.
  if (!PlatformWaitFor(cv_, lock, kStreamCommandWaitMs, [&] { return answered_ >= sequence || gone_; }))
    DebugLog(0, kSoundLogChannel, "Ogg stream: command 0x%X not answered in time\n", message);
  return 1;
}

// Tests the thread and not the state, so a worker that ended by itself is joined here too.
int OggStream::Stop() {
  if (!worker_.joinable()) return 1;
  if (!WorkerGone()) SendStreamCommand(kStreamCmdStop, 0);
  JoinWorker();
  return 1;
}

// Pause acts only in state 1 and Resume only in state 2; elsewhere both do nothing and return 1,
// whereas Seek returns 0 when stopped.
int OggStream::Pause() { return state_.load() == 1 ? SendStreamCommand(kStreamCmdPause, 0) : 1; }
int OggStream::Resume() { return state_.load() == 2 ? SendStreamCommand(kStreamCmdResume, 0) : 1; }

// Gives the decoder's position, which runs ahead of what is heard by the data waiting in staging
// and in the sink; -1 when stopped.
int32_t OggStream::GetPosition() {
  int32_t s = state_.load();
  // The worker alone touches the decoder while it runs: the position it
  // read last stands in for the decoder's.
  return (s == 1 || s == 2) ? position_.load() : -1;
}

int OggStream::Seek(int32_t samples) {
  int32_t s = state_.load();
  return (s == 1 || s == 2) ? SendStreamCommand(kStreamCmdSeek, samples) : 0;
}

int OggStream::SetVolume(int32_t left, int32_t right) { return sink_ ? sink_->SetVolume(left, right) : 0; }

int32_t OggStream::LoopStart() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loopStart_;
}

int32_t OggStream::LoopEnd() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loopEnd_;
}

// A negative start turns looping off. A start past the end pulls the end up with it: with an end
// of 400 and a start of 600 both become 600, an empty range that the worker does not loop. The
// sink is told after the mutex is released.
void OggStream::ApplyLoopStart(int32_t s) {
  int32_t start, end;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loopStart_ = s < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(s, totalSamples_));
    if (loopStart_ >= 0 && loopEnd_ >= 0 && loopStart_ > loopEnd_) loopEnd_ = loopStart_;
    start = loopStart_;
    end = loopEnd_;
  }
  if (sink_) sink_->SetTrackLoop(start, end);
}

// A negative end means the whole track. An end below the start is raised to the start, so start <=
// end holds whichever was set last.
void OggStream::ApplyLoopEnd(int32_t e) {
  int32_t start, end;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loopEnd_ = static_cast<int32_t>(e < 0 ? std::min<int64_t>(totalSamples_, INT32_MAX)
                                          : std::min<int64_t>(e, totalSamples_));
    if (loopStart_ >= 0 && loopEnd_ >= 0 && loopStart_ > loopEnd_) loopEnd_ = loopStart_;
    start = loopStart_;
    end = loopEnd_;
  }
  if (sink_) sink_->SetTrackLoop(start, end);
}

// While a worker runs, the change goes through its queue; otherwise it is applied here after the
// join, so one thread at a time changes the loop. The limit is totalSamples_, so Open comes first.
int OggStream::SetLoopStart(int32_t samples) {
  if (state_.load() != 0) return SendStreamCommand(kStreamCmdLoopStart, samples);
  JoinWorker();
  ApplyLoopStart(samples);
  return 1;
}

int OggStream::SetLoopEnd(int32_t samples) {
  if (state_.load() != 0) return SendStreamCommand(kStreamCmdLoopEnd, samples);
  JoinWorker();
  ApplyLoopEnd(samples);
  return 1;
}

// Runs on the worker's thread with mutex_ free. A handler must not send a command and wait: only
// this same thread could answer it.
void OggStream::Callback(int32_t code, int32_t value) {
  if (callback_) callback_(code, value, user_);
}

// With block set it returns only once a command has come, so a paused worker can be ended only by
// a stop command. The activity token is given up during the wait and held again on return, counted
// by the sender or here.
bool OggStream::TakeCommand(bool block, Command* out) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (block && queue_.empty()) {
    // Paused: nothing to do until a command comes.
    waitingForCommand_ = true;
    handed_ = false;
    SoundActivityEnd();
    cv_.wait(lock, [this] { return !queue_.empty(); });
    waitingForCommand_ = false;
    if (handed_)
      handed_ = false;
    else
      SoundActivityBegin();
  }
  if (queue_.empty()) return false;
  *out = queue_.front();
  queue_.pop_front();
  return true;
}

void OggStream::HandleStreamCommand(const Command& command) {
  switch (command.message) {
    case kStreamCmdStop: EndStream(false); break;
    case kStreamCmdPause:
      if (sink_) sink_->Pause();
      state_ = 2;
      break;
    case kStreamCmdResume:
      if (sink_) sink_->Resume();
      state_ = 1;
      break;
    case kStreamCmdSeek: SeekStream(command.value); break;
    case kStreamCmdLoopStart: ApplyLoopStart(command.value); break;
    case kStreamCmdLoopEnd: ApplyLoopEnd(command.value); break;
    default: break;
  }
  // Answered only after the work is done, so when the sender wakes by this, the command has taken
  // effect.
  std::lock_guard<std::mutex> lock(mutex_);
  answered_ = std::max(answered_, command.sequence);
  cv_.notify_all();
}

// With drained set, the sink is closed without a Stop first. State 0 is set before the event, so a
// handler that asks for the state sees a stopped stream.
void OggStream::EndStream(bool drained) {
  if (sink_) {
    if (!drained) sink_->Stop();
    sink_->Close();
  }
  state_ = 0;
  Callback(kStreamEventProgress, 0);
}

void OggStream::SeekStream(int32_t samples) {
  if (samples < 0) samples = 0;
  if (sink_) sink_->Stop();
  readPos_ = dataStart_;
  bytesDecoded_ = 0;
  PlatformVorbisPcmSeek(vorbisFile_, samples);
  // What was decoded before the seek is not played after it.
  writePos_ = fill_ = 0;
  // The offsets point into staging data that was just dropped.
  jumps_.clear();
  samplesPlayed_ = samples;
  Callback(kStreamEventProgress, samples);
}

bool OggStream::WriteStagingBlock(uint32_t out, int32_t frameBytes) {
  int32_t jumpOffset = -1, jumpTarget = -1;
  // The sink takes one jump per block, the first; offsets rise because jumps are added in writing
  // order.
  for (const Jump& j : jumps_) {
    if (j.offset >= 0 && j.offset < out) {
      jumpOffset = static_cast<int32_t>(j.offset);
      jumpTarget = j.target;
      break;
    }
  }
  for (;;) {
    int r = sink_->WriteBlock(staging_.data(), out, samplesPlayed_, jumpOffset, jumpTarget);
    if (r != kSinkWriteInterrupted) break;
    // Interrupted: carry out what was sent, then try again.
    Command command;
    while (TakeCommand(false, &command)) HandleStreamCommand(command);
    while (state_.load() == 2 && TakeCommand(true, &command)) HandleStreamCommand(command);
    // A stop was among the commands and EndStream has closed the sink, so the block must not be
    // tried again.
    if (state_.load() == 0) return false;
  }
  // The counter of the next block follows the last jump inside this one.
  const Jump* last = nullptr;
  for (const Jump& j : jumps_)
    if (j.offset >= 0 && j.offset < out) last = &j;
  // With 4-byte frames, a 65536-byte block and a jump at byte 40000 to sample 1000, (65536 -
  // 40000) / 4 = 6384 frames follow the jump, so the next block starts at 7384.
  if (last)
    samplesPlayed_ = static_cast<int32_t>((out - last->offset) / frameBytes) + last->target;
  else
    samplesPlayed_ += static_cast<int32_t>(out / frameBytes);
  std::vector<Jump> rest;
  // Jumps past this block move down with the data, which the caller shifts by the same amount: an
  // offset of 70000 becomes 4464 after a block of 65536.
  for (const Jump& j : jumps_)
    if (j.offset >= out) rest.push_back(Jump{j.offset - out, j.target});
  jumps_.swap(rest);
  return true;
}

void OggStream::WorkerMain() {
  SetThreadHoldsSoundActivity(true);
  state_ = 1;
  const int channels = PlatformVorbisChannels(vorbisFile_);
  const int32_t rate = PlatformVorbisRate(vorbisFile_);
  const int32_t frameBytes = channels * 2;
  // At least 1, because it divides the byte count below.
  const int64_t bytesPerSecond = std::max<int64_t>(int64_t(rate) * frameBytes, 1);
  Callback(kStreamEventProgress, 0);
  PlatformVorbisPcmSeekPage(vorbisFile_, 0);
  if (readPos_ >= fileSize_) readPos_ = dataStart_;
  int64_t previous = 0;
  int64_t lastSecond = 0;
  bool ended = false;
  bool sinkFailed = false;
  const StreamFormat format{static_cast<uint32_t>(channels), 16, static_cast<uint32_t>(rate), blockSize_};

  // After the end is reached, the loop goes on until staging is empty, so the last, shorter block
  // is still written.
  while (!(ended && fill_ == 0)) {
    if (!ended) {
      int room = static_cast<int>(std::min<uint32_t>(kStreamReadBytes, kStreamStagingBytes - writePos_));
      long n = PlatformVorbisRead(vorbisFile_, reinterpret_cast<char*>(staging_.data() + writePos_), room);
      int64_t frames = 0;
      if (n == kVorbisHole) {
        // A gap in the data: reading goes on after it.
      } else if (n <= 0) {
        // The data ended (or failed) before the end point: the stream ends here.
        ended = true;
        jumps_.push_back(Jump{writePos_, -1});
      } else {
        frames = n / frameBytes;
        ReorderVorbisChannels(staging_.data() + writePos_, size_t(frames), channels);
        int64_t pos = PlatformVorbisPcmTell(vorbisFile_);
        int32_t loopStart, loopEnd;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          loopStart = loopStart_;
          loopEnd = loopEnd_ < 0 ? static_cast<int32_t>(std::min<int64_t>(totalSamples_, INT32_MAX)) : loopEnd_;
        }
        // Both tests matter: a start of -1 means no loop, and an empty range would splice without
        // end. If the last read ended at 1000, the loop end is 1500 and this read gave 1024 frames
        // up to 2024, the first 500 are kept and the next read starts at loopStart.
        if (loopStart >= 0 && loopStart < loopEnd && pos >= loopEnd) {
          // Only the frames before the loop end count; the decoder goes on
          // from the loop start, so the splice is seamless.
          frames = std::clamp<int64_t>(loopEnd - previous, 0, frames);
          if (PlatformVorbisPcmSeek(vorbisFile_, loopStart) == 0) {
            jumps_.push_back(Jump{writePos_ + frames * frameBytes, loopStart});
            previous = loopStart;
          } else {
            ended = true;
            jumps_.push_back(Jump{writePos_ + frames * frameBytes, -1});
          }
        } else if (pos >= loopEnd) {
          // Without a usable loop range the end point ends the decoding, and the piece just read
          // is kept whole.
          ended = true;
          jumps_.push_back(Jump{writePos_ + frames * frameBytes, -1});
          previous = pos;
        } else {
          previous = pos;
        }
        position_ = static_cast<int32_t>(std::clamp<int64_t>(pos, 0, INT32_MAX));
      }
      // After a cut at the loop end, only the kept bytes move writePos_, so the next read
      // overwrites the frames past the splice.
      uint32_t bytes = static_cast<uint32_t>(frames * frameBytes);
      fill_ += bytes;
      writePos_ += bytes;
      bytesDecoded_ += bytes;
    }
    if (ended || fill_ >= blockSize_) {
      uint32_t out = std::min(fill_, blockSize_);
      if (out > 0) {
        // Opened only when there is sound to write. A failure leaves the loop and still ends in
        // the ended event below.
        if (!sinkOpened_) {
          if (!sink_->Open(nullptr, format)) {
            sinkFailed = true;
            break;
          }
          sink_->SetLength(static_cast<int32_t>(std::min<int64_t>(totalSamples_, INT32_MAX)));
          sink_->SetChannelLoop(-1, -1);
          sinkOpened_ = 1;
        }
        if (!WriteStagingBlock(out, frameBytes)) break;
        fill_ -= out;
        writePos_ -= out;
        std::memmove(staging_.data(), staging_.data() + out, fill_);
      }
    }
    // One event when the count of decoded seconds changes, not when they are heard: stereo at
    // 44100 Hz passes a second every 176400 bytes.
    int64_t second = bytesDecoded_ / bytesPerSecond;
    if (second != lastSecond) {
      lastSecond = second;
      Callback(kStreamEventProgress, 0);
    }
    Command command;
    // A playing stream takes one command per round; a paused one stays in the loop below until a
    // resume or a stop.
    if (TakeCommand(false, &command)) HandleStreamCommand(command);
    while (state_.load() == 2 && TakeCommand(true, &command)) HandleStreamCommand(command);
    if (state_.load() == 0) break;
  }

  // State 0 here means that a stop command already closed the sink and sent its event. The ended
  // event is kept for a stream that ran out or whose sink did not open.
  if (state_.load() != 0) {
    bool stopped = false;
    if (ended && !sinkFailed && sinkOpened_) {
      // Silence until the last real block has played: one block more than
      // the ring holds.
      std::memset(staging_.data(), 0, blockSize_);
      const int blocks = sink_->BlockCount() + 1;
      for (int i = 0; i < blocks && !stopped; ++i) stopped = !WriteStagingBlock(blockSize_, frameBytes);
    }
    if (!stopped) {
      EndStream(true);
      Callback(kStreamEventEnded, 0);
    }
  }
  PlatformVorbisClear(vorbisFile_);
  vorbisFile_ = nullptr;
  for (;;) {
    Command command;
    if (TakeCommand(false, &command)) {
      HandleStreamCommand(command);
      continue;
    }
    // The queue is tested and gone_ set under one lock, so no command can slip in between: a
    // sender is either answered or sees gone_.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!queue_.empty()) continue;
    gone_ = true;
    cv_.notify_all();
    break;
  }
  SetThreadHoldsSoundActivity(false);
  // Gives back the token that Play counted before it started the thread.
  SoundActivityEnd();
}

// Runs on the caller's thread, so it needs state 0 and a joined worker. The decoder stays open
// afterwards.
int OggStream::DecodeToChannel(int32_t channel) {
  if (!vorbisFile_ || state_.load() != 0 || !SoundChannelInRange(channel, "DecodeToChannel")) return 0;
  JoinWorker();
  const int channels = PlatformVorbisChannels(vorbisFile_);
  const int32_t rate = PlatformVorbisRate(vorbisFile_);
  // Counted in 64 bits, so that a long track cannot wrap before it is compared with the limit.
  const uint64_t claimed = uint64_t(totalSamples_) * uint64_t(channels) * 2;
  {
    std::lock_guard<std::mutex> lock(SoundChannelLock(channel));
    SoundChannel& c = Sound.Channels[channel];
    SetDecodedFormat(&c.format, channels, rate);
    // A length the header claims beyond the bound makes no buffer.
    c.pcmBytes = claimed <= Sound.StaticDecodeLimit ? static_cast<uint32_t>(claimed) : 0;
    c.lengthFrames = static_cast<int32_t>(std::min<int64_t>(totalSamples_, INT32_MAX));
    c.jumpTarget = c.jumpThreshold = -1;
    // The stream's mutex is taken inside the channel's lock; code that needs both must keep this
    // order.
    std::lock_guard<std::mutex> loop(mutex_);
    c.loopStart = loopStart_;
    c.loopEnd = loopEnd_;
  }
  if (!DSLcreateBuffer(channel)) return 0;
  const uint32_t pcmBytes = Sound.Channels[channel].pcmBytes;
  readPos_ = dataStart_;
  PlatformVorbisPcmSeekPage(vorbisFile_, 0);
  if (readPos_ >= fileSize_) readPos_ = dataStart_;
  bytesDecoded_ = 0;
  // Nothing is written past the buffer: a stream longer than its header
  // says is cut, a shorter one leaves the silence of the new buffer.
  while (bytesDecoded_ < pcmBytes) {
    long n = PlatformVorbisRead(vorbisFile_, reinterpret_cast<char*>(staging_.data()), kStreamReadBytes);
    if (n == kVorbisHole) continue;
    // Data that ends early or fails to decode still leads to a return of 1, with the buffer filled
    // up to that point.
    if (n <= 0) break;
    // With a buffer of 400000 bytes and 393216 already decoded, a read of 8192 is cut to 6784.
    uint32_t piece = static_cast<uint32_t>(std::min<int64_t>(n, int64_t(pcmBytes) - bytesDecoded_));
    ReorderVorbisChannels(staging_.data(), piece / (channels * 2), channels);
    DSLwriteBlock(channel, static_cast<uint32_t>(bytesDecoded_), staging_.data(), piece);
    bytesDecoded_ += piece;
  }
  return 1;
}

// Returns bytes, which equal fread's item count when size is 1; 0 at the end of the file.
size_t OggStream::ReadFromMemory(void* destination, size_t size, size_t count, void* stream) {
  auto* s = static_cast<OggStream*>(stream);
  if (!s || !s->fileData_ || !destination || size == 0 || count == 0) return 0;
  uint64_t want = count > std::numeric_limits<uint64_t>::max() / size ? std::numeric_limits<uint64_t>::max()
                                                                       : uint64_t(size) * count;
  // The subtraction cannot wrap, because SeekInMemory and the reads here keep readPos_ within the
  // file size.
  uint64_t n = std::min<uint64_t>(want, s->fileSize_ - s->readPos_);
  std::memcpy(destination, s->fileData_ + s->readPos_, static_cast<size_t>(n));
  s->readPos_ += static_cast<uint32_t>(n);
  return static_cast<size_t>(n);
}

int OggStream::SeekInMemory(void* stream, int64_t offset, int whence) {
  auto* s = static_cast<OggStream*>(stream);
  if (!s || !s->fileData_) return -1;
  int64_t base;
  switch (whence) {
    case kVorbisSeekSet: base = 0; break;
    case kVorbisSeekCur: base = s->readPos_; break;
    case kVorbisSeekEnd: base = s->fileSize_; break;
    default: return -1;
  }
  // A position outside the file fails and leaves the position alone.
  if (offset > INT64_MAX - base) return -1;
  int64_t target = base + offset;
  // The position just past the last byte is allowed, as a decoder seeks there to learn the length;
  // a read from it gives 0.
  if (target < 0 || target > int64_t(s->fileSize_)) return -1;
  s->readPos_ = static_cast<uint32_t>(target);
  return 0;
}

// Frees nothing: the file block belongs to the stream, and Close releases it.
int OggStream::CloseMemorySource(void* stream) { return stream ? 0 : -1; }

long OggStream::TellMemoryPosition(void* stream) {
  auto* s = static_cast<OggStream*>(stream);
  return s ? static_cast<long>(s->readPos_) : -1;
}

// Clears the places without deleting, so it must run before the first CreateStream or the streams
// held are lost.
void InitStreamPool() {
  for (OggStreamBase*& p : g_pool) p = nullptr;
}

// Takes the first free place; null when all are taken or memory runs out.
OggStreamBase* CreateStream() {
  for (int i = 0; i < kStreamPoolSize; ++i) {
    if (g_pool[i]) continue;
    auto* s = new (std::nothrow) OggStream();
    if (!s) return nullptr;
    s->poolIndex = i;
    g_pool[i] = s;
    return s;
  }
  return nullptr;
}

// A pointer the pool does not hold is left alone. Deleting stops and joins a running worker, so
// the call can wait.
void DestroyStream(OggStreamBase* stream) {
  for (OggStreamBase*& p : g_pool) {
    if (p && p == stream) {
      p = nullptr;
      delete stream;
      return;
    }
  }
}

void DestroyAllStreams() {
  for (OggStreamBase*& p : g_pool) {
    OggStreamBase* s = p;
    p = nullptr;
    delete s;
  }
}
