/*
 * Plays a movie with FFmpeg: a decode thread pulls bytes from the caller's source and works ahead,
 * while the caller takes finished pictures and sound. Opening finds the first picture before the
 * thread starts. Pictures go from pendingVideo through held and toQueue to queue, then become
 * current; sound goes through pcmPending into a ring. The position comes from the sound frames
 * consumed, or from a millisecond clock if one is set. A seek raises a generation number, and
 * results of an older generation are thrown away. Where both locks are held, frameLock is taken
 * before ringMutex.
 */
#include "platform/movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace {

// When set, MovieTakeFrame and MovieReadSound wait for the decode thread, up to the bound, instead
// of going on with what is ready.
std::atomic<bool> g_waitForDecode{false};
// Number of the current sound pass. While waiting for decode is on, reads under one number add up
// in lastRead and so count as one step of the position.
std::atomic<uint64_t> g_soundPass{0};
std::atomic<int64_t> g_nestedOpens{0};

// Every wait for the decode thread has a bound, so a stalled or hostile
// file costs time but never hangs the engine.
std::atomic<uint32_t> g_waitBoundMs{5000};
std::chrono::milliseconds WaitBound() { return std::chrono::milliseconds(g_waitBoundMs.load()); }
// A full sound ring is checked again after this long (the mixer does not
// wake the decode thread).
constexpr auto kRingRecheck = std::chrono::milliseconds(4);
constexpr int kFramePool = 8;                          // pictures: queue, current, one in flight
constexpr int kRingFrames = kMovieSoundRate * 2;       // 2 s of sound ahead
constexpr size_t kMaxPendingVideoBytes = 48u << 20;    // compressed pictures not yet decoded
constexpr size_t kMaxPendingVideoPackets = 4096;
constexpr int64_t kMaxOpenReadBytes = 64 << 20;        // searched for the first picture
constexpr int kMaxOpenPackets = 20000;
constexpr int kMaxVideoSide = 4096;
// Area limit beside the side limit: 4096 x 2304 passes both, 4096 x 4096 passes the side test but
// fails this one. FindFirstPicture applies them to the picture that sets the output size.
constexpr int64_t kMaxVideoPixels = 4096 * 2304;
constexpr int64_t kMaxSilencePad = 5 * kMovieSoundRate;
constexpr int kIoBufferSize = 32768;
// A seek lands this far before its target, then decodes forward.
constexpr int64_t kSeekLead = kMovieTimeUnits;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// FFmpeg's log level is process-wide, so one call serves later players too, and call_once settles
// a race between two opens.
void QuietFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Demuxers that would open another file or URL (playlists, "concat:") get
// nothing: every byte comes from the player's own source.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  g_nestedOpens.fetch_add(1);
  return AVERROR(EPERM);
}

// A converted picture ready to show. buffer indexes MoviePlayer::buffers and belongs to the queue
// until the picture becomes current or a seek gives it back; time counts from the first picture.
struct QueuedFrame {
  int buffer;
  int64_t time;
  int64_t index;
};

}  // namespace

// For the tests: how often a demuxer asked to open something else.
int64_t MovieNestedOpenAttempts() { return g_nestedOpens.load(); }

// State of one movie. The stream facts are settled before the thread starts; the rest is split by
// owner: the decode thread, frameLock or ringMutex. A field used across these groups is atomic or
// has a copy on the other side.
struct MoviePlayer {
  MovieSource source;
  int64_t readPos = 0;
  // Belongs to the caller and has to outlive the player, since closing still locks it.
  std::mutex* frameLock = nullptr;

  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  int videoIndex = -1, audioIndex = -1;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVChannelLayout swrLayout{};
  int swrRate = 0, swrFormat = -1;
  AVRational videoTb{1, 1}, audioTb{1, 1};
  int64_t originPts = 0;       // first picture, in the video time base
  int64_t originTime = 0;      // the same in 100-ns units
  // A 25th of a second unless the stream gives a plausible rate. Used to space pictures without
  // timestamps and to end the last one.
  int64_t frameDuration = kMovieTimeUnits / 25;
  int width = 0, height = 0;
  bool hasVideo = false, hasSound = false;
  int64_t length = 0;

  // Decode thread only (and the opener before the thread starts).
  AVPacket* packet = nullptr;
  AVFrame* decoded = nullptr;
  AVFrame* held = nullptr;  // the last picture not yet known to be superseded
  bool heldValid = false;
  int64_t heldTime = 0;
  std::deque<AVFrame*> toQueue;  // pictures that will be shown, waiting for a buffer
  // Runs parallel to toQueue: the two are pushed, popped and cleared together.
  std::deque<int64_t> toQueueTimes;
  std::deque<AVPacket*> pendingVideo;
  std::deque<AVPacket*> earlyAudio;  // read while looking for the first picture
  size_t pendingVideoBytes = 0;
  bool demuxEnded = false, videoFlushed = false, audioFlushed = false;
  // Set after a seek by timestamp until the first picture shows whether the demuxer landed early
  // enough.
  bool landingCheck = false;
  bool damaged = false;
  int64_t seekTargetThread = 0;
  // -1 means that no picture has been timed in this run yet.
  int64_t lastVideoTime = -1;
  // Not reset by a seek, so picture numbers keep rising over the player's whole life.
  int64_t nextIndex = 0;
  int64_t soundNextTime = 0;   // time of the next sample the thread writes
  bool soundStarted = false;
  std::vector<int16_t> converted;  // scratch of the resampler
  std::vector<int16_t> pcmPending;  // converted but not yet in the ring
  // The generation the thread is working for. It trails gen between a MovieSeek and the moment the
  // thread picks that seek up.
  uint64_t threadGen = 0;

  // Shared under *frameLock.
  std::condition_variable cv;
  std::vector<uint32_t> buffers[kFramePool];  // each sized by the thread while it owns it
  int buffersMade = 0;
  std::vector<int> freeBuffers;
  std::deque<QueuedFrame> queue;
  int currentBuffer = -1;
  int64_t currentTime = 0, currentIndex = -1;
  bool stop = false;
  uint64_t gen = 0;
  int64_t seekTarget = 0;
  bool videoDone = false;
  // End time of the newest queued picture, or the seek target while there is none.
  // MovieTakeCompletion waits for the position to reach it.
  int64_t lastQueuedEnd = 0;
  bool completionSent = false;
  std::string lastError;
  // Atomic because OfferPicture reads it on the decode thread without frameLock.
  std::atomic<int64_t> consumerTime{0};

  // Sound ring and clock, under ringMutex.
  mutable std::mutex ringMutex;
  std::condition_variable ringCv;
  // Interleaved stereo. ringRead and ringCount count frames, so an index into this vector is twice
  // the frame number.
  std::vector<int16_t> ring;
  size_t ringRead = 0, ringCount = 0;
  bool soundDone = false;
  // Copy of gen kept under ringMutex, so that FlushPcm can reject old sound without frameLock.
  uint64_t ringGen = 0;
  // Movie time at which consumed and clockAccumMs were last zero.
  int64_t base = 0;
  int64_t consumed = 0;
  int64_t lastRead = 0;  // read in the current pass
  uint64_t lastPass = 0;
  bool running = false;
  uint32_t (*clockMs)() = nullptr;
  uint32_t clockRunStart = 0;
  // Milliseconds of runs already paused; the run in progress is added from clockRunStart.
  int64_t clockAccumMs = 0;
  std::atomic<bool> dropSound{false};

  std::thread thread;
};

namespace {

// Feeds the demuxer from readPos. The source may return fewer bytes than asked; 0 counts as the
// end, a negative result as an I/O error, and a count above the request is cut to it.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  MoviePlayer* p = static_cast<MoviePlayer*>(opaque);
  if (p->readPos >= p->source.size) return AVERROR_EOF;
  int64_t want = std::min<int64_t>(size, p->source.size - p->readPos);
  int64_t n = p->source.readAt(p->source.context, p->readPos, buffer, want);
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  if (n > want) n = want;
  p->readPos += n;
  return static_cast<int>(n);
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
  MoviePlayer* p = static_cast<MoviePlayer*>(opaque);
  int64_t start;
  // AVSEEK_FORCE is only a hint that may be or-ed in, so it is masked off. AVSEEK_SIZE asks for
  // the size and must leave readPos alone.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return p->source.size;
    case SEEK_SET: start = 0; break;
    case SEEK_CUR: start = p->readPos; break;
    case SEEK_END: start = p->source.size; break;
    default: return AVERROR(EINVAL);
  }
  // start is not negative, so the subtraction cannot overflow and guards the addition after it. A
  // position past the end is accepted; the next ReadPacket then reports the end.
  if (offset > INT64_MAX - start || start + offset < 0) return AVERROR(EINVAL);
  p->readPos = start + offset;
  return p->readPos;
}

// Example: 3600 ticks of a 1/90000 time base are 0.04 s, or 400000 units of 100 ns.
int64_t ToUnits(int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, AVRational{1, static_cast<int>(kMovieTimeUnits)}); }

void FreePacketQueue(std::deque<AVPacket*>& q) {
  // av_packet_free nulls just the loop's copy of the pointer, so the queue holds dangling pointers
  // until clear().
  for (AVPacket* pkt : q) av_packet_free(&pkt);
  q.clear();
}

// Time of the current position (ringMutex held).
int64_t PositionLocked(const MoviePlayer* p) {
  if (p->clockMs) {
    int64_t ms = p->clockAccumMs;
    // The unsigned 32-bit difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms.
    if (p->running) ms += static_cast<uint32_t>(p->clockMs() - p->clockRunStart);
    return p->base + ms * (kMovieTimeUnits / 1000);
  }
  // The last read has been handed out but not yet heard, so it is held back. After two separate
  // reads of 400 frames, consumed is 800 and lastRead 400: the position stands 400 frames after
  // base.
  return p->base + (p->consumed - p->lastRead) * kMovieTimeUnits / kMovieSoundRate;
}

// Opens a decoder for one stream. On failure the half-made context is freed and *out is left as it
// was.
bool OpenDecoder(AVFormatContext* format, int index, AVCodecContext** out) {
  AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return false;
  if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0) {
    avcodec_free_context(&ctx);
    return false;
  }
  // One thread keeps decoding on the calling thread, without the extra delay of frame threading.
  ctx->thread_count = 1;
  ctx->pkt_timebase = stream->time_base;
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return false;
  }
  *out = ctx;
  return true;
}

void ClearDecodeState(MoviePlayer* p);

// Reads the run again from the first byte (the demuxer landed after the
// target, or past the end): decoding forward then finds the target.
void RestartFromStart(MoviePlayer* p) {
  int64_t target = p->seekTargetThread;
  ClearDecodeState(p);
  p->seekTargetThread = target;
  p->soundNextTime = target;
  // Keeps the restart from repeating itself: the first picture from byte 0 is accepted even if it
  // lies after the target.
  p->landingCheck = false;
  {
    std::lock_guard<std::mutex> lock(p->ringMutex);
    // If a newer seek has come in, MovieSeek has already reset the ring for it, and this older run
    // must not touch it.
    if (p->ringGen == p->threadGen) {
      p->ringRead = p->ringCount = 0;
      p->soundDone = !p->hasSound;
    }
  }
  av_seek_frame(p->format, -1, 0, AVSEEK_FLAG_BYTE);
}

// Time of a decoded picture, kept rising within a run.
int64_t PictureTime(MoviePlayer* p, const AVFrame* f) {
  int64_t pts = f->best_effort_timestamp;
  int64_t t;
  if (pts == AV_NOPTS_VALUE) {
    // Without a timestamp the first picture of a run is placed at the seek target, and later ones
    // a frame duration after the one before.
    t = p->lastVideoTime < 0 ? p->seekTargetThread : p->lastVideoTime + p->frameDuration;
  } else {
    t = ToUnits(pts, p->videoTb) - p->originTime;
  }
  // Equal or backward stamps move one unit past the last: after 400000, another 400000 becomes
  // 400001.
  if (t <= p->lastVideoTime) t = p->lastVideoTime + 1;
  p->lastVideoTime = t;
  return t;
}

// Keeps the latest text only. Takes frameLock, which is not recursive, so the caller must not hold
// it.
void NoteError(MoviePlayer* p, const std::string& text) {
  std::lock_guard<std::mutex> lock(*p->frameLock);
  p->lastError = text;
}

// The hold-back rule: a picture is shown only when the next one is not yet
// due for the consumer (or there is no next one), so pictures that would be
// passed over are never converted.
void OfferPicture(MoviePlayer* p, AVFrame* f) {
  // Takes over the content of f, which is empty on return in each case. PictureTime updates
  // lastVideoTime, so it has to run once per picture.
  int64_t t = PictureTime(p, f);
  if (p->landingCheck) {
    p->landingCheck = false;
    // The landing was late if its first picture is already past the target. A picture at time 0
    // has nothing before it, so it needs no restart.
    if (t > p->seekTargetThread && t > 0) {
      av_frame_unref(f);
      // This flushes the decoder in the middle of DecodeVideo's receive loop; the next receive
      // asks for input and the loop ends.
      RestartFromStart(p);
      return;
    }
  }
  if (p->heldValid) {
    // With a picture held at 0 and the next at 400000, a consumer at 500000 drops the held one,
    // while a consumer at 300000 gets it queued.
    if (t <= p->consumerTime.load()) {
      av_frame_unref(p->held);
    } else {
      AVFrame* keep = av_frame_alloc();
      if (keep) {
        av_frame_move_ref(keep, p->held);
        p->toQueue.push_back(keep);
        p->toQueueTimes.push_back(p->heldTime);
      } else {
        av_frame_unref(p->held);
      }
    }
  }
  av_frame_move_ref(p->held, f);
  p->heldValid = true;
  p->heldTime = t;
}

// Sends one packet (null: drain) and offers every picture it gives. Bad data
// is skipped: the next good picture follows.
void DecodeVideo(MoviePlayer* p, const AVPacket* pkt) {
  int ret = avcodec_send_packet(p->video, pkt);
  if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) NoteError(p, AvError(ret));
  // Receives until the decoder wants input again, so that the next packet can be sent without
  // being turned away.
  for (;;) {
    ret = avcodec_receive_frame(p->video, p->decoded);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
    if (ret < 0) {
      NoteError(p, AvError(ret));
      // While draining there is no further packet to recover with, so an error ends the loop
      // instead of being retried.
      if (!pkt) return;
      continue;
    }
    AVFrame* f = p->decoded;
    // A damaged picture, and every picture predicted from it, is passed
    // over up to the next picture that stands on its own.
    if (f->decode_error_flags || (f->flags & AV_FRAME_FLAG_CORRUPT)) p->damaged = true;
    else if (f->key_frame) p->damaged = false;
    if (p->damaged || f->width <= 0 || f->height <= 0 || f->format < 0) {
      av_frame_unref(f);
      continue;
    }
    OfferPicture(p, f);
  }
}

// Makes p->swr fit the frame's rate, sample format and channel layout, and keeps the existing one
// while they are unchanged, because a rebuild loses the samples buffered inside it. On failure
// after the old one is freed, p->swr stays null.
bool EnsureResampler(MoviePlayer* p, const AVFrame* f) {
  AVChannelLayout in{};
  if (f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && f->ch_layout.nb_channels > 0) {
    if (av_channel_layout_copy(&in, &f->ch_layout) < 0) return false;
  } else {
    // The stream gives a channel count but no layout: FFmpeg's default layout for that count
    // stands in.
    int channels = f->ch_layout.nb_channels;
    if (channels <= 0 || channels > 64) return false;
    av_channel_layout_default(&in, channels);
  }
  if (p->swr && p->swrRate == f->sample_rate && p->swrFormat == f->format &&
      av_channel_layout_compare(&in, &p->swrLayout) == 0) {
    av_channel_layout_uninit(&in);
    return true;
  }
  swr_free(&p->swr);
  av_channel_layout_uninit(&p->swrLayout);
  if (f->sample_rate <= 0 || f->sample_rate > 768000) {
    av_channel_layout_uninit(&in);
    return false;
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  int ret = swr_alloc_set_opts2(&p->swr, &stereo, AV_SAMPLE_FMT_S16, kMovieSoundRate, &in,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
  if (ret < 0 || swr_init(p->swr) < 0) {
    swr_free(&p->swr);
    av_channel_layout_uninit(&in);
    return false;
  }
  // The struct copy hands over what the layout owns, so `in` is not uninitialised on this path.
  p->swrLayout = in;
  p->swrRate = f->sample_rate;
  p->swrFormat = f->format;
  return true;
}

// Puts as much of pcmPending into the ring as fits; true when all of it went.
bool FlushPcm(MoviePlayer* p) {
  if (p->pcmPending.empty()) return true;
  std::lock_guard<std::mutex> lock(p->ringMutex);
  // The sound belongs to a run that a seek has ended. Dropping it counts as done, so the thread
  // goes on to the seek without a wait.
  if (p->ringGen != p->threadGen) {
    p->pcmPending.clear();
    return true;
  }
  size_t frames = p->pcmPending.size() / 2;
  size_t room = kRingFrames - p->ringCount;
  size_t n = std::min(frames, room);
  // First free frame. With ringRead 10 frames before the end of the ring and 4 frames held,
  // writing starts 6 before the end: 6 frames are copied there and the rest from index 0.
  size_t write = (p->ringRead + p->ringCount) % kRingFrames;
  for (size_t done = 0; done < n;) {
    size_t chunk = std::min(n - done, static_cast<size_t>(kRingFrames) - write);
    std::memcpy(&p->ring[write * 2], &p->pcmPending[done * 2], chunk * 4);
    done += chunk;
    write = (write + chunk) % kRingFrames;
  }
  p->ringCount += n;
  p->pcmPending.erase(p->pcmPending.begin(), p->pcmPending.begin() + static_cast<std::ptrdiff_t>(n * 2));
  // Wakes a MovieReadSound that is waiting for enough frames.
  if (n) p->ringCv.notify_all();
  return p->pcmPending.empty();
}

// Appends converted sound that starts at `time`, cut or padded so that the
// ring stays continuous from the run's start.
void AppendSound(MoviePlayer* p, const int16_t* pcm, int64_t frames, int64_t time) {
  int64_t skip = 0;
  // Timestamps place just the first sound of a run. Later sound is joined on directly, since the
  // count of frames is what drives the position.
  if (!p->soundStarted) {
    // Sound wholly before the run's start (a seek lands early) is dropped.
    if (time + frames * kMovieTimeUnits / kMovieSoundRate <= p->soundNextTime) return;
    p->soundStarted = true;
    if (time > p->soundNextTime) {
      // Sound starting half a second after the run's start gets half a second of zeros in front.
      // The cap limits how much memory a far-off timestamp can claim.
      int64_t pad = std::min<int64_t>((time - p->soundNextTime) * kMovieSoundRate / kMovieTimeUnits, kMaxSilencePad);
      p->pcmPending.insert(p->pcmPending.end(), static_cast<size_t>(pad * 2), 0);
      p->soundNextTime += pad * kMovieTimeUnits / kMovieSoundRate;
    } else if (time < p->soundNextTime) {
      // Sound starting 0.2 s too early loses its first 0.2 s, so that the first frame kept belongs
      // to the run's start.
      skip = std::min<int64_t>((p->soundNextTime - time) * kMovieSoundRate / kMovieTimeUnits, frames);
    }
  }
  if (skip >= frames) return;
  p->pcmPending.insert(p->pcmPending.end(), pcm + skip * 2, pcm + frames * 2);
  p->soundNextTime += (frames - skip) * kMovieTimeUnits / kMovieSoundRate;
}

// Converts one frame to 16-bit stereo and appends it. A null frame draws out what the resampler
// still holds, at the end of the data.
void ConvertSound(MoviePlayer* p, const AVFrame* f) {
  int inFrames = f ? f->nb_samples : 0;
  if (f && (inFrames <= 0 || !EnsureResampler(p, f))) return;
  if (!p->swr) return;
  // An upper bound that includes samples buffered from earlier calls; swr_convert returns the real
  // count, in frames.
  int capacity = swr_get_out_samples(p->swr, inFrames);
  if (capacity <= 0) return;
  if (capacity > 16 * kMovieSoundRate) capacity = 16 * kMovieSoundRate;
  p->converted.resize(static_cast<size_t>(capacity) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(p->converted.data());
  int n = swr_convert(p->swr, &out, capacity, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, inFrames);
  if (n <= 0) return;
  // Used as it stands for later sound and for a first frame without a timestamp, which is thereby
  // taken to start where the run does.
  int64_t time = p->soundNextTime;
  if (f && !p->soundStarted) {
    int64_t pts = f->best_effort_timestamp;
    if (pts != AV_NOPTS_VALUE) time = ToUnits(pts, p->audioTb) - p->originTime;
  }
  AppendSound(p, p->converted.data(), n, time);
}

// Sends one packet, or null to drain, and converts what comes out. Unlike DecodeVideo it records
// no error. It shares p->decoded with the video side, which works because one thread does both in
// turn.
void DecodeAudio(MoviePlayer* p, const AVPacket* pkt) {
  if (!p->audio) return;
  int ret = avcodec_send_packet(p->audio, pkt);
  if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) return;
  for (;;) {
    ret = avcodec_receive_frame(p->audio, p->decoded);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    if (ret < 0) {
      if (!pkt) break;
      continue;
    }
    // Under an external clock the packets are still decoded but their sound is not converted.
    if (!p->dropSound.load()) ConvertSound(p, p->decoded);
    av_frame_unref(p->decoded);
  }
  if (!pkt && !p->dropSound.load()) ConvertSound(p, nullptr);
}

// Converts the first picture waiting into a free buffer and queues it.
void QueueOnePicture(MoviePlayer* p) {
  int buffer = -1;
  {
    std::lock_guard<std::mutex> lock(*p->frameLock);
    // A seek is waiting: the picture stays in toQueue, and StartRun frees it.
    if (p->gen != p->threadGen) return;
    if (!p->freeBuffers.empty()) {
      buffer = p->freeBuffers.back();
      p->freeBuffers.pop_back();
    } else if (p->buffersMade < kFramePool) {
      // Buffers are made as needed, up to kFramePool; a returned one is used first.
      buffer = p->buffersMade++;
    }
  }
  if (buffer < 0) return;
  AVFrame* f = p->toQueue.front();
  int64_t time = p->toQueueTimes.front();
  p->toQueue.pop_front();
  p->toQueueTimes.pop_front();
  // The index is now in neither freeBuffers nor queue, so this thread alone owns the buffer and
  // may write it without the lock.
  std::vector<uint32_t>& pixels = p->buffers[static_cast<size_t>(buffer)];
  pixels.resize(static_cast<size_t>(p->width) * p->height);
  // The output keeps the size of the first picture: one of another size later in the stream is
  // scaled to it. The context is rebuilt when the input size or format changes.
  p->sws = sws_getCachedContext(p->sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), p->width,
                                p->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  bool ok = false;
  if (p->sws) {
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
    int dstStride[4] = {p->width * 4, 0, 0, 0};
    ok = sws_scale(p->sws, f->data, f->linesize, 0, f->height, dst, dstStride) > 0;
  }
  av_frame_free(&f);
  std::lock_guard<std::mutex> lock(*p->frameLock);
  // A seek may have arrived during the conversion. The picture is then stale, and its buffer
  // returns to the pool just as after a failed conversion.
  if (ok && p->gen == p->threadGen) {
    p->queue.push_back({buffer, time, p->nextIndex++});
    p->lastQueuedEnd = time + p->frameDuration;
    p->cv.notify_all();
  } else {
    p->freeBuffers.push_back(buffer);
  }
}

// Empties everything left from the old run. The seek target, soundNextTime and landingCheck are
// not touched; the callers set them afterwards.
void ClearDecodeState(MoviePlayer* p) {
  for (AVFrame* f : p->toQueue) av_frame_free(&f);
  p->toQueue.clear();
  p->toQueueTimes.clear();
  if (p->heldValid) av_frame_unref(p->held);
  p->heldValid = false;
  FreePacketQueue(p->pendingVideo);
  FreePacketQueue(p->earlyAudio);
  p->pendingVideoBytes = 0;
  p->pcmPending.clear();
  p->demuxEnded = p->videoFlushed = p->audioFlushed = false;
  p->lastVideoTime = -1;
  p->soundStarted = false;
  p->damaged = false;
  // Drops the reference pictures, and also lets a decoder that was drained at the end accept
  // packets again.
  if (p->video) avcodec_flush_buffers(p->video);
  if (p->audio) avcodec_flush_buffers(p->audio);
  // Freed rather than kept, because it may still hold samples from before the seek.
  swr_free(&p->swr);
  av_channel_layout_uninit(&p->swrLayout);
}

// Positions the demuxer for a new run from `target`.
void StartRun(MoviePlayer* p, int64_t target) {
  ClearDecodeState(p);
  p->seekTargetThread = target;
  p->soundNextTime = target;
  p->landingCheck = false;
  bool timed = false;
  // A target up to the lead from the start is reached by decoding from byte 0. A target of 3 s
  // asks for a landing at or before 2 s, with originPts added because targets count from the first
  // picture.
  if (target > kSeekLead) {
    int64_t ts = p->originPts + av_rescale_q(target - kSeekLead, AVRational{1, static_cast<int>(kMovieTimeUnits)},
                                             p->videoTb);
    timed = av_seek_frame(p->format, p->videoIndex, ts, AVSEEK_FLAG_BACKWARD) >= 0;
  }
  if (timed) {
    p->landingCheck = true;
  } else {
    av_seek_frame(p->format, -1, 0, AVSEEK_FLAG_BYTE);
  }
}

// Wakes a reader that waits for frames which will not come. The flag itself is left alone if a
// newer seek has restarted the sound.
void MarkSoundDone(MoviePlayer* p) {
  std::lock_guard<std::mutex> lock(p->ringMutex);
  if (p->ringGen == p->threadGen) p->soundDone = true;
  p->ringCv.notify_all();
}

// One step of the decode thread. It is picked under frameLock and carried out without it, so a
// seek or stop is noticed between steps.
enum class Work { Seek, Queue, Decode, Pcm, Read, SoundEnd, Finish };

// The order of the tests below is the order of priority: finished pictures go out first, new data
// is read when nothing is left to pass on.
void DecodeThread(MoviePlayer* p) {
  bool soundDoneMarked = !p->hasSound;
  for (;;) {
    Work work;
    int64_t target = 0;
    {
      std::unique_lock<std::mutex> lock(*p->frameLock);
      for (;;) {
        if (p->stop) return;
        // Both start at 0, so the first run makes no seek and carries on from where
        // FindFirstPicture stopped.
        if (p->gen != p->threadGen) {
          p->threadGen = p->gen;
          target = p->seekTarget;
          p->videoDone = false;
          work = Work::Seek;
          break;
        }
        bool bufferFree = !p->freeBuffers.empty() || p->buffersMade < kFramePool;
        bool soundWanted = p->hasSound && !p->dropSound.load();
        if (!p->toQueue.empty() && bufferFree) {
          work = Work::Queue;
          break;
        }
        // Decoding pauses while a picture waits for a buffer, which bounds the uncompressed
        // pictures held in memory.
        if (p->toQueue.empty() && !p->pendingVideo.empty()) {
          work = Work::Decode;
          break;
        }
        if (!p->pcmPending.empty()) {
          work = Work::Pcm;
          break;
        }
        // Reading on while pictures wait for a buffer only serves the sound.
        if (!p->demuxEnded && p->pendingVideoBytes < kMaxPendingVideoBytes &&
            p->pendingVideo.size() < kMaxPendingVideoPackets && (soundWanted || p->toQueue.empty())) {
          work = Work::Read;
          break;
        }
        // The sound ends with the data, whatever the pictures still wait for.
        if (p->demuxEnded && !soundDoneMarked) {
          work = Work::SoundEnd;
          break;
        }
        // Finish is entered several times, one step each: drain the decoder, queue the held
        // picture, mark the video done. After that the condition is false and the thread sleeps.
        if (p->demuxEnded && p->pendingVideo.empty() && p->toQueue.empty() &&
            (!p->videoFlushed || p->heldValid || !p->videoDone)) {
          work = Work::Finish;
          break;
        }
        // Woken by a buffer coming free, a seek, a stop or a sound read.
        p->cv.wait(lock);
      }
    }
    switch (work) {
      case Work::Seek:
        StartRun(p, target);
        soundDoneMarked = !p->hasSound;
        break;
      case Work::Queue:
        QueueOnePicture(p);
        break;
      case Work::Decode: {
        AVPacket* pkt = p->pendingVideo.front();
        p->pendingVideo.pop_front();
        p->pendingVideoBytes -= static_cast<size_t>(pkt->size);
        DecodeVideo(p, pkt);
        av_packet_free(&pkt);
        break;
      }
      case Work::Pcm:
        if (!FlushPcm(p)) {
          // The ring is full: the mixer does not wake this thread, so look again soon.
          std::unique_lock<std::mutex> lock(*p->frameLock);
          // Tested again under the lock, so that a seek or stop made since the step was picked is
          // not slept through.
          if (!p->stop && p->gen == p->threadGen) p->cv.wait_for(lock, kRingRecheck);
        }
        break;
      case Work::Read: {
        AVPacket* pkt = nullptr;
        if (!p->earlyAudio.empty()) {
          pkt = p->earlyAudio.front();
          p->earlyAudio.pop_front();
        } else {
          int ret = av_read_frame(p->format, p->packet);
          if (ret < 0) {
            // The end of the data (or data that cannot be read on) ends the movie.
            if (ret != AVERROR_EOF) NoteError(p, AvError(ret));
            p->demuxEnded = true;
            break;
          }
          // The clone has its own reference to the data, so p->packet can be reused for the next
          // read.
          pkt = av_packet_clone(p->packet);
          av_packet_unref(p->packet);
          if (!pkt) break;
        }
        if (pkt->stream_index == p->videoIndex) {
          p->pendingVideoBytes += static_cast<size_t>(pkt->size);
          p->pendingVideo.push_back(pkt);
        } else {
          if (pkt->stream_index == p->audioIndex && p->hasSound) DecodeAudio(p, pkt);
          av_packet_free(&pkt);
        }
        break;
      }
      case Work::SoundEnd:
        // Two passes: the first drains the decoder into pcmPending. The Pcm step has priority, so
        // the second pass comes when the last frame is in the ring, and soundDone is not set too
        // early.
        if (!p->audioFlushed) {
          p->audioFlushed = true;
          if (p->hasSound) DecodeAudio(p, nullptr);
        } else {
          MarkSoundDone(p);
          soundDoneMarked = true;
        }
        break;
      case Work::Finish:
        if (!p->videoFlushed) {
          // Set before the drain, because OfferPicture may restart the run inside it and clear the
          // flag; set afterwards it would mark the new run as drained.
          p->videoFlushed = true;
          DecodeVideo(p, nullptr);
          break;
        }
        if (p->landingCheck) {
          // A seek past the last picture: the last picture is the one shown.
          RestartFromStart(p);
          // The run is read again, so the end of its sound must be marked again.
          soundDoneMarked = !p->hasSound;
          break;
        }
        // No next picture will come to release the held one, so it is queued here.
        if (p->heldValid) {
          AVFrame* keep = av_frame_alloc();
          if (keep) {
            av_frame_move_ref(keep, p->held);
            p->toQueue.push_back(keep);
            p->toQueueTimes.push_back(p->heldTime);
          }
          p->heldValid = false;
          av_frame_unref(p->held);
          break;
        }
        {
          std::lock_guard<std::mutex> lock(*p->frameLock);
          // A seek that arrived meanwhile must not find its new run marked as done.
          if (p->gen == p->threadGen && !p->videoDone) {
            p->videoDone = true;
            p->cv.notify_all();
          }
        }
        break;
    }
  }
}

// Also frees a player that was only partly opened, since the FFmpeg calls accept null. The decode
// thread must have ended.
void FreePlayer(MoviePlayer* p) {
  if (!p) return;
  if (p->held) av_frame_free(&p->held);
  for (AVFrame* f : p->toQueue) av_frame_free(&f);
  FreePacketQueue(p->pendingVideo);
  FreePacketQueue(p->earlyAudio);
  av_frame_free(&p->decoded);
  av_packet_free(&p->packet);
  avcodec_free_context(&p->video);
  avcodec_free_context(&p->audio);
  sws_freeContext(p->sws);
  swr_free(&p->swr);
  av_channel_layout_uninit(&p->swrLayout);
  // The demuxer reads through p->io, so it is closed first; with custom I/O it leaves p->io to the
  // code below.
  if (p->format) avformat_close_input(&p->format);
  if (p->io) {
    // Freed through the context because FFmpeg may have replaced the buffer given at opening.
    av_freep(&p->io->buffer);
    avio_context_free(&p->io);
  }
  if (p->source.release) p->source.release(p->source.context);
  delete p;
}

// Frees the player, which also releases the source: after a failed open the caller must not
// release it again.
MoviePlayer* FailOpen(MoviePlayer* p, std::string* error, const std::string& why) {
  if (error) *error = why;
  FreePlayer(p);
  return nullptr;
}

// Reads up to the first decodable picture; sound read on the way is kept.
void FindFirstPicture(MoviePlayer* p) {
  int64_t startPos = p->readPos;
  for (int packets = 0; packets < kMaxOpenPackets && p->readPos - startPos < kMaxOpenReadBytes; ++packets) {
    int ret = av_read_frame(p->format, p->packet);
    bool end = ret < 0;
    if (!end && p->packet->stream_index != p->videoIndex) {
      if (p->packet->stream_index == p->audioIndex && p->earlyAudio.size() < 4096) {
        AVPacket* keep = av_packet_clone(p->packet);
        if (keep) p->earlyAudio.push_back(keep);
      }
      av_packet_unref(p->packet);
      continue;
    }
    // At the end of the data a null packet drains the decoder, so a picture delayed inside it is
    // still found.
    ret = avcodec_send_packet(p->video, end ? nullptr : p->packet);
    av_packet_unref(p->packet);
    for (;;) {
      ret = avcodec_receive_frame(p->video, p->decoded);
      if (ret < 0) break;
      const AVFrame* f = p->decoded;
      if (f->width > 0 && f->height > 0 && f->width <= kMaxVideoSide && f->height <= kMaxVideoSide &&
          int64_t{f->width} * f->height <= kMaxVideoPixels && f->format >= 0) {
        p->width = f->width;
        p->height = f->height;
        int64_t pts = f->best_effort_timestamp;
        p->originPts = pts == AV_NOPTS_VALUE ? 0 : pts;
        p->originTime = ToUnits(p->originPts, p->videoTb);
        p->hasVideo = true;
        // The origin is set just above, so this picture gets time 0. Nothing is held yet, so it
        // becomes the held one.
        OfferPicture(p, p->decoded);
        return;
      }
      av_frame_unref(p->decoded);
    }
    if (end) return;
  }
}

}  // namespace

// Returns null if the container cannot be opened, but a player without video if no picture
// decodes. From here the player owns the source.
MoviePlayer* OpenMoviePlayer(const MovieSource& source, MovieContainers containers, std::mutex* frameLock,
                             std::string* error) {
  QuietFfmpeg();
  MoviePlayer* p = new MoviePlayer;
  p->source = source;
  p->frameLock = frameLock;
  if (!frameLock) return FailOpen(p, error, "no frame lock");
  if (!source.readAt || source.size <= 0) return FailOpen(p, error, "empty file");
  p->packet = av_packet_alloc();
  p->decoded = av_frame_alloc();
  p->held = av_frame_alloc();
  uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!p->packet || !p->decoded || !p->held || !ioBuffer) {
    av_free(ioBuffer);
    return FailOpen(p, error, AvError(AVERROR(ENOMEM)));
  }
  p->io = avio_alloc_context(ioBuffer, kIoBufferSize, 0, p, ReadPacket, nullptr, SeekPacket);
  if (!p->io) {
    av_free(ioBuffer);
    return FailOpen(p, error, AvError(AVERROR(ENOMEM)));
  }
  AVFormatContext* format = avformat_alloc_context();
  if (!format) return FailOpen(p, error, AvError(AVERROR(ENOMEM)));
  format->pb = p->io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->io_open = RefuseNestedOpen;
  // Probing considers only these; anything else is refused before its
  // demuxer reads a header.
  format->format_whitelist = av_strdup(containers == MovieContainers::Mpeg ? "mpeg,mpegvideo" : "mpeg,mpegvideo,avi,asf");
  format->protocol_whitelist = av_strdup("none");
  int ret = avformat_open_input(&format, "", nullptr, nullptr);
  if (ret < 0) return FailOpen(p, error, AvError(ret));  // the context is freed by the failed open
  // Stored only once the open has worked, or FreePlayer would free the context a second time.
  p->format = format;
  ret = avformat_find_stream_info(format, nullptr);
  if (ret < 0) return FailOpen(p, error, AvError(ret));
  if (format->nb_streams == 0) return FailOpen(p, error, "no streams");

  p->videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (p->videoIndex >= 0 && OpenDecoder(format, p->videoIndex, &p->video)) {
    AVStream* vs = format->streams[p->videoIndex];
    p->videoTb = vs->time_base;
    AVRational rate = av_guess_frame_rate(format, vs, nullptr);
    // A rate outside 1 to 240 is taken as wrong and the default stays. 30000/1001 gives 333667
    // units.
    if (rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1.0 && av_q2d(rate) <= 240.0)
      p->frameDuration = av_rescale(kMovieTimeUnits, rate.den, rate.num);
    if (p->videoTb.num <= 0 || p->videoTb.den <= 0) p->videoTb = AVRational{1, 90000};
    FindFirstPicture(p);
  }
  if (!p->hasVideo) {
    // Built, but nothing to show: the slot reports no video size.
    if (error) *error = "no decodable video";
    FreePacketQueue(p->earlyAudio);
    // No thread runs for this player; CloseMoviePlayer tests joinable() for that reason.
    return p;
  }
  int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, p->videoIndex, nullptr, 0);
  if (audioIndex >= 0 && OpenDecoder(format, audioIndex, &p->audio)) {
    p->audioIndex = audioIndex;
    p->audioTb = format->streams[audioIndex]->time_base;
    if (p->audioTb.num <= 0 || p->audioTb.den <= 0) p->audioTb = AVRational{1, 90000};
    p->hasSound = true;
  } else {
    FreePacketQueue(p->earlyAudio);
  }
  AVStream* vs = format->streams[p->videoIndex];
  if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
    p->length = ToUnits(vs->duration, p->videoTb);
  else if (format->duration > 0)
    p->length = format->duration * (kMovieTimeUnits / AV_TIME_BASE);
  p->ring.assign(static_cast<size_t>(kRingFrames) * 2, 0);
  // Started last: the thread reads the fields set above without a lock.
  p->thread = std::thread(DecodeThread, p);
  return p;
}

void CloseMoviePlayer(MoviePlayer* p) {
  if (!p) return;
  if (p->thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(*p->frameLock);
      // Set under the lock, so the thread cannot test it, miss the notify and then sleep on. It
      // leaves after its current step.
      p->stop = true;
      p->cv.notify_all();
    }
    {
      std::lock_guard<std::mutex> lock(p->ringMutex);
      p->ringCv.notify_all();
    }
    p->thread.join();
  }
  FreePlayer(p);
}

// Size, hasVideo, hasSound and length do not change after opening, so these getters need no lock.
bool MovieVideoSize(const MoviePlayer* p, int* width, int* height) {
  if (!p || !p->hasVideo) return false;
  if (width) *width = p->width;
  if (height) *height = p->height;
  return true;
}

bool MovieHasSound(const MoviePlayer* p) { return p && p->hasSound; }

int64_t MovieLength(const MoviePlayer* p) { return p ? p->length : 0; }

void MovieRun(MoviePlayer* p) {
  if (!p) return;
  std::lock_guard<std::mutex> lock(p->ringMutex);
  // A second call must not restart the clock, which would lose the time since the first.
  if (p->running) return;
  p->running = true;
  // The sound read last before a pause now counts as heard.
  p->lastRead = 0;
  if (p->clockMs) p->clockRunStart = p->clockMs();
}

void MoviePause(MoviePlayer* p) {
  if (!p) return;
  std::lock_guard<std::mutex> lock(p->ringMutex);
  if (!p->running) return;
  if (p->clockMs) p->clockAccumMs += static_cast<uint32_t>(p->clockMs() - p->clockRunStart);
  p->running = false;
}

// Keeps the position; going back to the start takes a MovieSeek.
void MovieStop(MoviePlayer* p) { MoviePause(p); }

bool MovieIsRunning(const MoviePlayer* p) {
  if (!p) return false;
  std::lock_guard<std::mutex> lock(p->ringMutex);
  return p->running;
}

// Starts a new run and leaves the running state as it is. The position is not checked against the
// length: past the last picture, the thread settles on that one.
void MovieSeek(MoviePlayer* p, int64_t position) {
  if (!p || !p->hasVideo) return;
  if (position < 0) position = 0;
  {
    std::lock_guard<std::mutex> lock(*p->frameLock);
    ++p->gen;
    p->seekTarget = position;
    // The current picture is kept, so there is something to show until the new run delivers.
    for (const QueuedFrame& q : p->queue) p->freeBuffers.push_back(q.buffer);
    p->queue.clear();
    p->videoDone = false;
    p->completionSent = false;
    p->lastQueuedEnd = position;
    p->consumerTime.store(position);
    // Both locks are held so that gen and ringGen change together.
    std::lock_guard<std::mutex> ringLock(p->ringMutex);
    p->ringGen = p->gen;
    p->ringRead = p->ringCount = 0;
    p->soundDone = !p->hasSound;
    p->base = position;
    p->consumed = p->lastRead = 0;
    p->clockAccumMs = 0;
    if (p->clockMs) p->clockRunStart = p->clockMs();
    p->cv.notify_all();
  }
}

int64_t MoviePosition(const MoviePlayer* p) {
  if (!p) return 0;
  std::lock_guard<std::mutex> lock(p->ringMutex);
  return PositionLocked(p);
}

void MovieUseClock(MoviePlayer* p, uint32_t (*nowMs)()) {
  if (!p) return;
  std::lock_guard<std::mutex> lock(p->ringMutex);
  // Taken before the time source changes, so the position goes on without a jump.
  int64_t now = PositionLocked(p);
  p->base = now;
  p->consumed = p->lastRead = 0;
  p->clockAccumMs = 0;
  p->clockMs = nowMs;
  if (nowMs) p->clockRunStart = nowMs();
  p->dropSound.store(nowMs != nullptr);
  if (nowMs) {
    // Under a clock MovieReadSound returns silence, so what the ring holds would not be used up.
    p->ringRead = p->ringCount = 0;
    p->soundDone = true;
  }
}

void SetMovieWaitForDecode(bool wait) { g_waitForDecode.store(wait); }

void SetMovieDecodeWaitBound(uint32_t ms) { g_waitBoundMs.store(ms); }

void MovieBeginSoundPass() { g_soundPass.fetch_add(1); }

bool MovieTakeFrame(MoviePlayer* p, MovieFrame* out) {
  if (!p) return false;
  bool changed = false;
  if (p->hasVideo) {
    int64_t now = MoviePosition(p);
    // Moves forward here; only a seek sets it back. OfferPicture uses it to skip pictures already
    // overtaken.
    if (now > p->consumerTime.load()) p->consumerTime.store(now);
    std::unique_lock<std::mutex> lock(*p->frameLock);
    auto deadline = std::chrono::steady_clock::now() + WaitBound();
    for (;;) {
      // Takes the latest picture that is due. With 0, 400000 and 800000 queued and the position at
      // 500000, the picture at 400000 becomes current, the first one's buffer is freed and the
      // third stays.
      while (!p->queue.empty() && p->queue.front().time <= now) {
        if (p->currentBuffer >= 0) p->freeBuffers.push_back(p->currentBuffer);
        p->currentBuffer = p->queue.front().buffer;
        p->currentTime = p->queue.front().time;
        p->currentIndex = p->queue.front().index;
        p->queue.pop_front();
        changed = true;
        p->cv.notify_all();
      }
      // A later picture in the queue proves that the current one is right for now, and so does the
      // end of the video.
      bool settled = !p->queue.empty() || p->videoDone;
      if (settled || !g_waitForDecode.load()) break;
      if (p->cv.wait_until(lock, deadline) == std::cv_status::timeout) break;
    }
  }
  if (out) {
    *out = MovieFrame{};
    if (p->currentBuffer >= 0) {
      // Points into the player's buffer, which is not reused until a later call makes another
      // picture current.
      out->pixels = p->buffers[static_cast<size_t>(p->currentBuffer)].data();
      out->width = p->width;
      out->height = p->height;
      out->timestamp = p->currentTime;
      out->index = p->currentIndex;
    }
  }
  return changed;
}

void MovieReadSound(MoviePlayer* p, int16_t* out, int frames) {
  if (frames <= 0) return;
  // Cleared first, so that an early return or a short ring leaves silence.
  std::memset(out, 0, static_cast<size_t>(frames) * 4);
  if (!p) return;
  std::unique_lock<std::mutex> lock(p->ringMutex);
  const bool passes = g_waitForDecode.load();
  const uint64_t pass = g_soundPass.load();
  // Without waiting each read is a step of its own. With it, several reads in one pass add up, so
  // the position does not move in the middle of a pass.
  if (!passes || pass != p->lastPass) p->lastRead = 0;
  p->lastPass = pass;
  if (!p->running || p->clockMs) return;
  int64_t counted = frames;
  if (p->hasSound) {
    if (g_waitForDecode.load()) {
      auto deadline = std::chrono::steady_clock::now() + WaitBound();
      while (p->ringCount < static_cast<size_t>(frames) && !p->soundDone) {
        if (p->ringCv.wait_until(lock, deadline) == std::cv_status::timeout) break;
      }
    }
    size_t n = std::min(static_cast<size_t>(frames), p->ringCount);
    for (size_t done = 0; done < n;) {
      size_t chunk = std::min(n - done, static_cast<size_t>(kRingFrames) - p->ringRead);
      std::memcpy(out + done * 2, &p->ring[p->ringRead * 2], chunk * 4);
      done += chunk;
      p->ringRead = (p->ringRead + chunk) % kRingFrames;
    }
    p->ringCount -= n;
    // After the sound's end time goes on in silence; a gap before it
    // (the decoder behind) holds the time back, so the picture waits too.
    if (!p->soundDone || p->ringCount > 0) counted = static_cast<int64_t>(n);
  }
  p->consumed += counted;
  p->lastRead += counted;
  lock.unlock();
  // Sent without frameLock, so the thread can miss it; its wait on a full ring is timed and looks
  // again anyway.
  p->cv.notify_all();
}

// Gives 1 once per run, when the video is done, the queue is empty, the sound is used up and the
// last picture has had its duration. A seek arms it again.
int MovieTakeCompletion(MoviePlayer* p) {
  if (!p || !p->hasVideo) return 0;
  int64_t now;
  bool soundOut;
  {
    std::lock_guard<std::mutex> lock(p->ringMutex);
    now = PositionLocked(p);
    soundOut = p->clockMs || !p->hasSound || (p->soundDone && p->ringCount == 0);
  }
  std::lock_guard<std::mutex> lock(*p->frameLock);
  if (p->completionSent || !p->videoDone || !p->queue.empty() || !soundOut) return 0;
  if (now < p->lastQueuedEnd) return 0;
  p->completionSent = true;
  return 1;
}

std::string MovieLastError(const MoviePlayer* p) {
  if (!p) return {};
  std::lock_guard<std::mutex> lock(*p->frameLock);
  return p->lastError;
}
