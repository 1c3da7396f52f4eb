/*
 * Plays sound through 32 channels, each a record in Sound.Channels with a platform buffer and a
 * matching runtime with its locks. A load or DSLcreateBuffer gives a channel its buffer, DSLplay
 * starts it and marks it playing, and DSLstop, DSLgetStatus or a release takes the mark away. A
 * channel with a loop section gets its own thread, which resets the frame counters when the mixer
 * jumps; one track thread advances the counters of the playing channels and sleeps when there are
 * none. Locks are taken in the order control, lock, track mutex. DSLcreate must succeed before the
 * channel operations that test for readiness do anything.
 */
#include "sound/channels.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <thread>

#include "base/arith.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "platform/audio.h"
#include "platform/wait.h"
#include "resources/data_file.h"
#include "sound/sound_sync.h"

namespace {

// What the main thread and one loop thread share. The thread touches the
// channel only under its lock and only while `abandoned` is clear.
struct LoopControl {
  SoundEventSet events;
  bool abandoned = false;  // guarded by the channel's lock
};

// `control` serialises the operations that start and end a channel's loop
// thread (taken before `lock`, and held while waiting for the thread, which
// needs only `lock`); `lock` guards the channel's record and buffer.
//
// Every run ends these threads through DSLrelease. Should a process end
// without it, their holders' destructors still end them rather than leave a
// thread joinable, which would abort the exit.
struct ChannelRuntime {
  std::mutex control;
  std::mutex lock;
  std::shared_ptr<LoopControl> loop;
  std::thread loopThread;

  // A true WaitEnded means the thread has reached its last statement, so the join is short. One
  // that does not answer within the budget is detached.
  ~ChannelRuntime() {
    if (!loopThread.joinable()) return;
    if (loop) loop->events.RequestStop();
    if (loop && loop->events.WaitEnded(kStopBudgetMs)) {
      loopThread.join();
    } else {
      loopThread.detach();
    }
  }
};

ChannelRuntime g_runtime[kSoundChannelCount];

// The one instance is defined after g_runtime and so is destroyed before it: the thread is joined
// while the channel locks it uses still exist.
struct TrackRuntime {
  std::mutex mutex;
  std::condition_variable cv;
  std::thread thread;
  bool stop = false;
  // A play since the thread last looked: while no channel plays the thread
  // waits for one instead of waking every period.
  bool kick = false;
  // True while the thread is in its long wait for a play; SoundTrackThreadParked reads it under
  // the mutex.
  bool parked = false;

  // Stops and joins the thread; nothing when none runs.
  void End();
  ~TrackRuntime() { End(); }
} g_track;

void LogLine(const char* line) { DebugLog(0, kSoundLogChannel, "%s", line); }

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Leaves out untouched when the format is not playable. The channel mask is passed on only for the
// extensible tag and is 0 otherwise.
bool ToAudioFormat(const PcmFormat& f, AudioBufferFormat* out) {
  if (!PcmFormatPlayable(f)) return false;
  out->channels = f.channels;
  out->bitsPerSample = f.bitsPerSample;
  out->sampleRate = f.samplesPerSec;
  out->blockAlign = f.blockAlign;
  out->channelMask = f.formatTag == kWaveFormatExtensible ? f.channelMask : 0;
  return true;
}

std::atomic<void (*)()> g_loopHook{nullptr};

// Only signals and takes no channel lock; the counters are changed on the loop thread. The user
// pointer is not counted, so EndLoopThread removes this callback before it drops its reference to
// the control.
void LoopJumpNotify(void* user, int32_t) { static_cast<LoopControl*>(user)->events.Signal(1); }

// Holds its own reference to the control block, so a thread that was given up can still use it
// after the channel has let go.
void DSLloopThread(int32_t channel, std::shared_ptr<LoopControl> control) {
  std::mutex& lock = g_runtime[channel].lock;
  for (;;) {
    uint32_t taken = control->events.Take();
    // Zero from Take ends the loop; any other value is treated as a jump.
    if (taken == 0) break;
    if (auto hook = g_loopHook.load()) hook();
    bool end = false;
    {
      std::lock_guard<std::mutex> guard(lock);
      SoundChannel& c = Sound.Channels[channel];
      // Checked again under the lock, because the channel may have been stopped, released or taken
      // away between the signal and this point.
      if (control->abandoned || c.buffer == 0 || c.stopRequest) {
        end = true;
      } else {
        // The mixer jumped at the loop end itself; the counters follow it.
        int32_t q = std::max(c.loopStart, 0);
        // The cursor has gone backwards, say from 5000 to a loop start of 1000. Left at 5000,
        // lastCursor would make DSLtrackPass see a wrap of the whole buffer and add its full
        // length.
        c.lastCursor = q;
        c.playedFrames = q;
      }
    }
    control->events.Done(taken);
    if (end) break;
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    // An abandoned thread must leave the flag alone: the channel may already belong to a newer
    // play with a loop thread of its own.
    if (!control->abandoned) Sound.Channels[channel].stopRequest = 0;
  }
  // Comes last, so that whoever sees the end in WaitEnded knows the channel is no longer being
  // touched.
  control->events.MarkEnded();
}

// The stop protocol: ask, give the thread its budget to answer, then join
// it; a thread that does not answer is left to end by itself, barred from
// the channel. Called with `control` held and without `lock`.
void EndLoopThread(int32_t channel) {
  ChannelRuntime& rt = g_runtime[channel];
  // Makes repeated calls harmless, and callers rely on that.
  if (!rt.loop) return;
  {
    // The lock is let go before the wait below. The thread needs it to finish, so holding it would
    // use up the whole budget.
    std::lock_guard<std::mutex> guard(rt.lock);
    SoundChannel& c = Sound.Channels[channel];
    if (c.buffer) PlatformAudioSetLoop(c.buffer, 0, 0, nullptr, nullptr);
    c.stopRequest = 1;
    c.stopBudget = kStopBudgetMs;
  }
  rt.loop->events.RequestStop();
  if (rt.loop->events.WaitEnded(kStopBudgetMs)) {
    rt.loopThread.join();
  } else {
    std::lock_guard<std::mutex> guard(rt.lock);
    // Set under the lock, so the thread is either done with the channel or sees this before its
    // next access.
    rt.loop->abandoned = true;
    Sound.Channels[channel].stopRequest = 0;
    rt.loopThread.detach();
    DebugLog(0, kSoundLogChannel, "Sound channel %d: the loop thread did not stop in time\n", channel);
  }
  rt.loop.reset();
  std::lock_guard<std::mutex> guard(rt.lock);
  Sound.Channels[channel].stopBudget = 0;
}

// Takes the lock itself, so it must not be called with the lock held. The callers hold control,
// which keeps a play or a stop from changing the answer before they act on it.
bool PlayingBit(int32_t channel) {
  std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
  return (Sound.Channels[channel].flags & kChannelPlaying) != 0;
}

// Ends the loop thread and stops the buffer; rewinds when asked. The
// playing bit is cleared. `control` held.
void HaltChannel(int32_t channel, bool rewind) {
  // Must come before the guard below, because it takes the same non-recursive lock.
  EndLoopThread(channel);
  std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
  SoundChannel& c = Sound.Channels[channel];
  if (c.buffer) {
    PlatformAudioStop(c.buffer);
    if (rewind) PlatformAudioSetCursor(c.buffer, 0);
  }
  c.flags &= ~kChannelPlaying;
}

// A buffer id of 0 means none, so releasing twice does no harm. The format and byte count stay in
// the record, and DSLcreateBuffer depends on them.
void ReleaseBufferLocked(SoundChannel& c) {
  if (c.buffer) PlatformAudioReleaseBuffer(c.buffer);
  c.buffer = 0;
}

// Steps 1 and 2 of a load: stop a playing channel (no rewind) and release
// its buffer; the name becomes `name`. `control` held.
void PrepareForLoad(int32_t channel, const char* name) {
  if (PlayingBit(channel)) HaltChannel(channel, false);
  // Does nothing after HaltChannel. It is for a channel that is not marked playing but still has a
  // loop thread, as when DSLplay started the thread and then could not play.
  EndLoopThread(channel);
  std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
  SoundChannel& c = Sound.Channels[channel];
  ReleaseBufferLocked(c);
  CopySjisBounded(c.name, sizeof c.name, name ? name : "");
}

// The channel must have no buffer on entry, since the id is overwritten. PrepareForLoad sees to
// that. A format that cannot be played counts as a failed creation.
int CreateBufferLocked(SoundChannel& c) {
  AudioBufferFormat f{};
  int32_t id = ToAudioFormat(c.format, &f) ? PlatformAudioCreateBuffer(f, c.pcmBytes) : 0;
  if (id == 0) {
    LogLine("DSLloadTable : CreateSoundBuffer  error\n");
    return 0;
  }
  c.buffer = id;
  return 1;
}

// How long the thread waits for a play before it looks anyway.
constexpr uint32_t kTrackParkMs = 1000;

void DSLtrackThread() {
  std::unique_lock<std::mutex> lock(g_track.mutex);
  // Starts as true, so a new thread makes one pass before it can park.
  bool tracking = true;
  for (;;) {
    if (!tracking) {
      g_track.parked = true;
      // A timeout with neither flag set goes back to waiting; only a stop or a play gets out.
      while (!PlatformWaitFor(g_track.cv, lock, kTrackParkMs, [] { return g_track.stop || g_track.kick; })) {
      }
      g_track.parked = false;
    }
    // Cleared before the pass, so that a play arriving from here on is still seen afterwards.
    g_track.kick = false;
    // Sets the pace of the passes. A kick does not cut this wait short, but a stop does.
    PlatformWaitFor(g_track.cv, lock, kSoundThreadPeriodMs, [] { return g_track.stop; });
    if (g_track.stop) {
      g_track.stop = false;
      Sound.TrackStopFlag = 0;
      return;
    }
    // The pass takes channel locks, while DSLplay kicks this thread with a channel lock held.
    // Keeping the mutex here would let the two wait for each other.
    lock.unlock();
    tracking = DSLtrackPass();
    lock.lock();
    // A channel may have started after the pass had gone by it; without this the thread would park
    // while it plays.
    if (g_track.kick) tracking = true;
  }
}

// Wakes the track thread for a channel that has started to play.
void KickTrackThread() {
  {
    // Setting the flag under the mutex means it cannot slip in between the thread's test and its
    // sleep and be missed.
    std::lock_guard<std::mutex> guard(g_track.mutex);
    g_track.kick = true;
  }
  g_track.cv.notify_all();
}

// Must be called without a channel lock, since the thread may need one to finish its pass before
// it sees the stop. On the headless device there is no thread to end.
void TrackRuntime::End() {
  if (!thread.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(mutex);
    stop = true;
    Sound.TrackStopFlag = 1;
  }
  cv.notify_all();
  thread.join();
}

bool Ready() { return Sound.SoundLayerReady != 0; }

}  // namespace

bool SoundChannelInRange(int64_t channel, const char* caller) {
  if (channel >= 0 && channel < kSoundChannelCount) return true;
  DebugLog(0, kSoundLogChannel, "%s: channel %lld is none of 0 to 31\n", caller, static_cast<long long>(channel));
  return false;
}

// The channel is not checked and must be in range. The lock is not recursive, so let go of it
// before calling functions here that take it.
std::mutex& SoundChannelLock(int32_t channel) { return g_runtime[channel].lock; }

int DSLmatchTag(const void* bytes, const char* tag, size_t n) {
  return std::memcmp(bytes, tag, n) == 0 ? 1 : 0;
}

int PcmFormatPlayable(const PcmFormat& f) {
  if (f.formatTag == kWaveFormatExtensible) {
    // The 22 extra bytes must be present, because they hold the subformat compared here.
    if (f.cbSize < 22 || std::memcmp(f.subFormat, kPcmSubFormat, 16) != 0) return 0;
    // Samples must fill their container: 24 valid bits in 32 are refused, and 0 counts as not
    // stated.
    if (f.validBitsPerSample != 0 && f.validBitsPerSample != f.bitsPerSample) return 0;
  } else if (f.formatTag != kWaveFormatPcm) {
    return 0;
  }
  AudioBufferFormat a{f.channels, f.bitsPerSample, f.samplesPerSec, f.blockAlign, 0};
  return PlatformAudioFormatSupported(a) ? 1 : 0;
}

// Walks the chunks until a data chunk that follows a format chunk; a data chunk met earlier is
// skipped like an unknown one. Returns 0 when there is none, and by then out may already have been
// reset or partly filled.
int ParseWaveImage(const uint8_t* data, uint64_t size, WaveImageInfo* out) {
  if (!data || size < 12 || !DSLmatchTag(data, "RIFF", 4) || !DSLmatchTag(data + 8, "WAVE", 4)) return 0;
  *out = WaveImageInfo{};
  bool haveFormat = false;
  // Offsets in 64 bits: a size near 4 GB cannot wrap the walk back.
  for (uint64_t at = 12; at + 8 <= size;) {
    const uint8_t* chunk = data + at;
    uint64_t length = ReadU32(chunk + 4);
    uint64_t body = at + 8;
    if (!haveFormat && DSLmatchTag(chunk, "fmt ", 4)) {
      // The 16 basic bytes are required and the chunk must lie wholly inside the image.
      if (length < 16 || body + length > size) return 0;
      const uint8_t* p = data + body;
      PcmFormat& f = out->format;
      f.formatTag = ReadU16(p);
      f.channels = ReadU16(p + 2);
      f.samplesPerSec = ReadU32(p + 4);
      f.avgBytesPerSec = ReadU32(p + 8);
      f.blockAlign = ReadU16(p + 12);
      f.bitsPerSample = ReadU16(p + 14);
      if (length >= 18) {
        // The extra bytes, up to 22 and as far as the chunk holds them.
        uint16_t extra = std::min<uint64_t>({ReadU16(p + 16), 22, length - 18});
        f.cbSize = extra;
        // Relies on PcmFormat having, from byte 18 on, the same layout as the file: valid bits,
        // channel mask and subformat, 2 + 4 + 16 = 22 bytes.
        std::memcpy(reinterpret_cast<uint8_t*>(&f) + 18, p + 18, extra);
      }
      haveFormat = true;
    } else if (haveFormat && DSLmatchTag(chunk, "data", 4)) {
      out->pcmOffset = body;
      // A data chunk cut short by the end of the image is taken as far as it goes: 1000 bytes
      // announced with 600 present gives 600.
      out->pcmBytes = static_cast<uint32_t>(std::min<uint64_t>(length, size - body));
      return 1;
    }
    at = body + length;
  }
  return 0;
}

int DSLcreate(uint32_t formatCode) {
  if (Ready()) DSLrelease();
  Sound.PrimaryFormatCode = formatCode;
  if (!PlatformAudioOpen()) {
    LogLine("DSLcreate : DirectSoundCreate error\n");
    return 0;
  }
  // The headless device has no thread: its pull runs the track pass.
  if (!PlatformAudioIsHeadless()) {
    // Held while the thread is created, so the new thread waits at its first lock until this block
    // is left.
    std::lock_guard<std::mutex> lock(g_track.mutex);
    g_track.stop = false;
    g_track.kick = false;
    g_track.parked = false;
    try {
      g_track.thread = std::thread(DSLtrackThread);
    } catch (const std::system_error&) {
      PlatformAudioClose();
      return 0;
    }
  }
  for (int i = 0; i < kSoundChannelCount; ++i) {
    // The track thread is already running, so the records are reset under their locks.
    std::lock_guard<std::mutex> guard(g_runtime[i].lock);
    Sound.Channels[i] = SoundChannel{};
  }
  Sound.SoundLayerReady = 1;
  return 1;
}

void DSLrelease() {
  if (!Ready()) {
    Sound.SoundLayerReady = 0;
    return;
  }
  // Joined first, so no track pass runs while the buffers are released and the device is closed.
  g_track.End();
  DSLstopAllLoops();
  DSLreleaseAll();
  PlatformAudioClose();
  // Cleared last, because DSLstopAllLoops and DSLreleaseAll do nothing once the layer is not
  // ready.
  Sound.SoundLayerReady = 0;
}

// Called with control held and without lock. The file is read and parsed before the lock is taken,
// so a slow read does not hold up the track pass.
int DSLparseWave(int32_t channel) {
  SoundChannel& c = Sound.Channels[channel];
  if (c.name[0] == '\0') return 0;
  uint32_t size = 0;
  void* file = LoadDataFile(c.name, 1, 1, &size, 0, 0);
  if (!file) {
    DebugLog(0, kSoundLogChannel, "Sound Load Error:[%s]\n", c.name);
    return 0;
  }
  WaveImageInfo info;
  int ok = ParseWaveImage(static_cast<const uint8_t*>(file), size, &info);
  if (ok) {
    std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
    c.format = info.format;
    c.pcmOffset = static_cast<uint32_t>(info.pcmOffset);
    c.pcmBytes = info.pcmBytes;
    ok = CreateBufferLocked(c);
    if (ok) PlatformAudioWrite(c.buffer, 0, static_cast<const uint8_t*>(file) + info.pcmOffset, c.pcmBytes);
  }
  FreeDataFile(file);
  return ok;
}

int DSLloadTable(int32_t channel, const char* fileName) {
  if (!Ready() || !SoundChannelInRange(channel, "DSLloadTable")) return 0;
  std::lock_guard<std::mutex> control(g_runtime[channel].control);
  // The old buffer is gone from here on, so a failed load leaves the channel empty. A null name
  // becomes an empty one, which DSLparseWave refuses.
  PrepareForLoad(channel, fileName);
  return DSLparseWave(channel);
}

// The format and byte count must already be in the channel's record. The sound itself comes later
// through DSLwriteBlock.
int DSLcreateBuffer(int32_t channel) {
  if (!Ready() || !SoundChannelInRange(channel, "DSLcreateBuffer")) return 0;
  std::lock_guard<std::mutex> control(g_runtime[channel].control);
  PrepareForLoad(channel, "");
  std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
  return CreateBufferLocked(Sound.Channels[channel]);
}

uint32_t DSLwriteBlock(int32_t channel, uint32_t byteOffset, const void* source, uint32_t length) {
  if (!Ready() || !SoundChannelInRange(channel, "DSLwriteBlock")) return 0;
  std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
  SoundChannel& c = Sound.Channels[channel];
  if (c.buffer == 0) return 0;
  return PlatformAudioWrite(c.buffer, byteOffset, source, length);
}

int DSLplay(int32_t channel, uint32_t playFlags) {
  if (!Ready() || !SoundChannelInRange(channel, "DSLplay")) return 0;
  ChannelRuntime& rt = g_runtime[channel];
  std::lock_guard<std::mutex> controlGuard(rt.control);
  // Done before lock is taken, as it needs that lock itself.
  EndLoopThread(channel);  // a section of an earlier play
  std::lock_guard<std::mutex> guard(rt.lock);
  SoundChannel& c = Sound.Channels[channel];
  if (c.buffer == 0) return 0;
  PlatformAudioSetLoop(c.buffer, 0, 0, nullptr, nullptr);
  if (c.loopEnd > 0) {
    // A loop end past the buffer counts as its end; a start at or after
    // the end makes no section and needs no thread.
    int64_t frames = c.format.blockAlign ? c.pcmBytes / c.format.blockAlign : 0;
    int64_t start = std::max(c.loopStart, 0);
    // With 176400 bytes in blocks of 4 there are 44100 frames, so a loop end of 50000 becomes
    // 44100. A block size of 0 gives no frames and therefore no section.
    int64_t end = std::min<int64_t>(c.loopEnd, frames);
    if (start < end) {
      auto control = std::make_shared<LoopControl>();
      try {
        rt.loopThread = std::thread(DSLloopThread, channel, control);
      } catch (const std::system_error&) {
        PlatformAudioStop(c.buffer);
        PlatformAudioSetCursor(c.buffer, 0);
        c.flags &= ~kChannelPlaying;
        return 0;
      }
      rt.loop = control;
      // Left at 1, it would make the new thread end at its first jump.
      c.stopRequest = 0;
      PlatformAudioSetLoop(c.buffer, c.loopStart, c.loopEnd, LoopJumpNotify, control.get());
    }
  }
  c.lastCursor = 0;
  c.playedFrames = 0;
  if (!PlatformAudioPlay(c.buffer, (playFlags & 1) != 0)) {
    LogLine("DSLloadTable : play  error\n");
    return 0;
  }
  // Set before the kick, so that the pass it causes finds the channel playing.
  c.flags |= kChannelPlaying;
  KickTrackThread();
  return 1;
}

int DSLstop(int32_t channel) {
  if (!Ready()) return 0;
  // An unknown channel counts as stopped, so this returns 1 where the other calls return 0.
  if (!SoundChannelInRange(channel, "DSLstop")) return 1;
  std::lock_guard<std::mutex> control(g_runtime[channel].control);
  if (PlayingBit(channel)) HaltChannel(channel, true);
  return 1;
}

// The result tells whether the query worked, not whether the channel plays: a channel that has
// ended gives 1 with a status of 0.
int DSLgetStatus(int32_t channel, uint32_t* statusOut) {
  if (statusOut) *statusOut = 0;
  if (!Ready() || !SoundChannelInRange(channel, "DSLgetStatus")) return 0;
  std::lock_guard<std::mutex> control(g_runtime[channel].control);
  bool playing = false;
  {
    // This scope ends before the tidying below, where EndLoopThread takes the lock again.
    std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
    SoundChannel& c = Sound.Channels[channel];
    if (c.buffer == 0) return 0;
    if (!PlatformAudioGetCursor(c.buffer, nullptr, &playing)) {
      LogLine("DSLloadTable : GetStatus  error\n");
      return 0;
    }
    if (playing) {
      c.flags |= kChannelPlaying;
      if (statusOut) *statusOut = kChannelPlaying;
      return 1;
    }
  }
  // Ended by itself: tidied as a stop without touching the buffer.
  if (PlayingBit(channel) || g_runtime[channel].loop) {
    EndLoopThread(channel);
    std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
    Sound.Channels[channel].flags &= ~kChannelPlaying;
  }
  return 1;
}

int DSLsetVolume(int32_t channel, int32_t volume) {
  if (!Ready() || !SoundChannelInRange(channel, "DSLsetVolume")) return 0;
  std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
  SoundChannel& c = Sound.Channels[channel];
  if (c.buffer == 0) return 0;
  // Maps 0 to 100 onto -10000 to 0: 50 gives -5000. Values outside are clamped first.
  if (!PlatformAudioSetVolume(c.buffer, 100 * std::clamp(volume, 0, 100) - 10000)) {
    LogLine("DSLsetVolume : SetVolume  error\n");
    return 0;
  }
  return 1;
}

int DSLsetPan(int32_t channel, int32_t pan) {
  if (!Ready() || !SoundChannelInRange(channel, "DSLsetPan")) return 0;
  std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
  SoundChannel& c = Sound.Channels[channel];
  if (c.buffer == 0) return 0;
  // Maps -100 to 100 onto -10000 to 10000; 0 is the centre.
  if (!PlatformAudioSetPan(c.buffer, 100 * std::clamp(pan, -100, 100))) {
    LogLine("DSLsetPan : SetPan  error\n");
    return 0;
  }
  return 1;
}

// Gives -1 for a channel that is not playing, so a stopped cursor cannot be read here.
int32_t DSLgetPosition(int32_t channel) {
  if (!Ready() || !SoundChannelInRange(channel, "DSLgetPosition")) return -1;
  std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
  SoundChannel& c = Sound.Channels[channel];
  uint32_t frame = 0;
  bool playing = false;
  if (c.buffer == 0 || !PlatformAudioGetCursor(c.buffer, &frame, &playing) || !playing) return -1;
  return static_cast<int32_t>(frame);
}

int DSLstopAllLoops() {
  if (!Ready()) return 0;
  for (int32_t i = 0; i < kSoundChannelCount; ++i) {
    std::lock_guard<std::mutex> control(g_runtime[i].control);
    // Also takes channels that have a loop thread but no playing mark. The cursor stays where it
    // is.
    if (PlayingBit(i) || g_runtime[i].loop) HaltChannel(i, false);
  }
  return 1;
}

int DSLreleaseAll() {
  if (!Ready()) return 0;
  // The loop threads end before the buffers they refer to are released.
  DSLstopAllLoops();
  for (int32_t i = 0; i < kSoundChannelCount; ++i) {
    std::lock_guard<std::mutex> guard(g_runtime[i].lock);
    ReleaseBufferLocked(Sound.Channels[i]);
  }
  return 1;
}

// Returns whether a channel is really playing, which decides if the track thread may park. A
// channel that ended by itself keeps its mark here but does not count.
bool DSLtrackPass() {
  bool tracked = false;
  for (int32_t i = 0; i < kSoundChannelCount; ++i) {
    std::lock_guard<std::mutex> guard(g_runtime[i].lock);
    SoundChannel& c = Sound.Channels[i];
    if (!(c.flags & kChannelPlaying) || c.buffer == 0) continue;
    uint32_t frame = 0;
    bool playing = false;
    if (!PlatformAudioGetCursor(c.buffer, &frame, &playing) || !playing) continue;
    tracked = true;
    int32_t p = static_cast<int32_t>(frame);
    // Counter arithmetic wraps as 32-bit words do.
    c.playedFrames = WrapAdd(c.playedFrames, WrapSub(p, c.lastCursor));
    // A cursor that went backwards means one wrap. With 1000 frames, a last cursor of 900, a new
    // one of 100 and 900 played, the sum is 900 - 800 + 1000 = 1100. Two wraps between passes
    // would count as one, so passes must come more often than the buffer's length.
    if (p < c.lastCursor && c.format.blockAlign)
      c.playedFrames = WrapAdd(c.playedFrames, static_cast<int32_t>(c.pcmBytes / c.format.blockAlign));
    c.lastCursor = p;
    if (c.lengthFrames > 0) c.playedFrames %= c.lengthFrames;
    // Keeps the overshoot: with a threshold of 800 and a target of 200, 850 becomes 250. A
    // negative threshold turns the jump off.
    if (c.jumpThreshold >= 0 && c.playedFrames >= c.jumpThreshold)
      c.playedFrames = WrapAdd(c.playedFrames, WrapSub(c.jumpTarget, c.jumpThreshold));
  }
  return tracked;
}

bool SoundTrackThreadParked() {
  std::lock_guard<std::mutex> guard(g_track.mutex);
  return g_track.parked;
}

// Needs no ready layer, and the count is only as fresh as the last track pass or loop jump.
int32_t DSLgetPlayedFrames(int32_t channel) {
  if (!SoundChannelInRange(channel, "DSLgetPlayedFrames")) return -1;
  std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
  return Sound.Channels[channel].playedFrames;
}

// Stops and rewinds only the buffer. The playing mark and the loop thread stay until DSLgetStatus
// or another call tidies them.
void DSLhaltBuffer(int32_t channel) {
  if (!SoundChannelInRange(channel, "DSLhaltBuffer")) return;
  std::lock_guard<std::mutex> guard(g_runtime[channel].lock);
  SoundChannel& c = Sound.Channels[channel];
  if (c.buffer == 0) return;
  PlatformAudioStop(c.buffer);
  PlatformAudioSetCursor(c.buffer, 0);
}

// Takes no lock and checks no range; the channel must be valid.
int32_t DSLbufferId(int32_t channel) { return Sound.Channels[channel].buffer; }

// The hook runs on the loop threads without the channel lock, before each jump is handled. Null
// removes it.
void SetLoopThreadHookForTest(void (*hook)()) { g_loopHook = hook; }

void ResetChannelRuntime() {
  for (int32_t i = 0; i < kSoundChannelCount; ++i) {
    std::lock_guard<std::mutex> control(g_runtime[i].control);
    if (g_runtime[i].loop) EndLoopThread(i);
  }
}
