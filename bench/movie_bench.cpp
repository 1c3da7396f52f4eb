// Movies: a 30 s 640 x 480 MPEG-1 clip with a tone (made by the movie
// writer) played through the player as the headless device plays it, every
// picture taken as B,G,R,A and all its sound read at 44100 Hz 16-bit stereo,
// against FFmpeg's libraries doing the same work in this process: the same
// bytes read from memory, both streams decoded with one thread each, every
// picture scaled to B,G,R,A and the sound resampled with the player's
// settings. Goal: within 1.1x the libraries' time. And one frame of four
// mixed streams composed into an 800 x 600 window (goal: at most 0.2 of a
// 16 ms frame).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "movie/movie_compose.h"
#include "paired_report.h"
#include "platform/movie.h"
#include "platform/movie_writer.h"

namespace {

// 30 s at 25 pictures a second makes 750, the count both turns are checked against.
constexpr int kClipFrames = 30 * 25;
// At 44100 Hz this is 1764 frames with no remainder, so 750 reads cover the 30 s exactly.
constexpr int kFramesPerPicture = kMovieSoundRate / 25;  // the sound of one picture's time

// The clip is made on the first call and kept for the whole run, so both turns may hold pointers
// into it.
const std::vector<uint8_t>& TheClip() {
  static const std::vector<uint8_t> bytes = [] {
    MovieRecipe recipe;
    recipe.width = 640;
    recipe.height = 480;
    recipe.framesPerSecond = 25;
    recipe.frameCount = kClipFrames;
    // Each channel steps by its own odd factor modulo 256, so the 50 colours all differ; n = 3
    // gives 111, 17 and 159, that is 0x6F119F.
    for (int n = 0; n < 50; ++n)
      recipe.colours.push_back(static_cast<uint32_t>(((n * 37) & 0xFF) << 16 | ((n * 91) & 0xFF) << 8 | ((n * 53) & 0xFF)));
    recipe.toneHz = 440;
    std::vector<uint8_t> out;
    std::string error;
    if (!WriteMovie(recipe, &out, &error)) {
      std::fprintf(stderr, "movie_bench: %s\n", error.c_str());
      std::abort();
    }
    return out;
  }();
  return bytes;
}

// A read that crosses the end is cut short, and one starting at or past it gives 0: with 1000
// bytes, 300 asked for at 900 return 100.
int64_t ReadAt(void* context, int64_t offset, void* buffer, int64_t count) {
  const std::vector<uint8_t>& b = *static_cast<const std::vector<uint8_t>*>(context);
  if (offset < 0 || offset >= static_cast<int64_t>(b.size())) return 0;
  int64_t n = std::min<int64_t>(count, static_cast<int64_t>(b.size()) - offset);
  std::memcpy(buffer, b.data() + offset, static_cast<size_t>(n));
  return n;
}

// The player as the headless device drives it: each step reads one
// picture's time of sound, then takes the picture that is due.
void PlayerTurn(paired::Lap& lap) {
  const std::vector<uint8_t>& clip = TheClip();
  // Declared before the player is opened because the player is given its address; it has to
  // outlive CloseMoviePlayer.
  std::mutex lock;
  MovieSource source;
  // The cast only fits the field's type: ReadAt turns the pointer back to const and never writes
  // through it.
  source.context = const_cast<std::vector<uint8_t>*>(&clip);
  source.size = static_cast<int64_t>(clip.size());
  source.readAt = ReadAt;
  std::string error;
  MoviePlayer* player = OpenMoviePlayer(source, MovieContainers::Mpeg, &lock, &error);
  if (!player) return lap.Fail(error);
  MovieRun(player);
  // Two samples a frame for stereo, so 3528 values.
  std::vector<int16_t> sound(static_cast<size_t>(kFramesPerPicture) * 2);
  int64_t pictures = 0;
  uint32_t checksum = 0;
  for (int k = 0; k < kClipFrames; ++k) {
    MovieBeginSoundPass();
    MovieReadSound(player, sound.data(), kFramesPerPicture);
    MovieFrame frame;
    if (MovieTakeFrame(player, &frame)) ++pictures;
    // One pixel and one sample of each step go into the sum, so that the results of the decoding
    // are used.
    if (frame.pixels) checksum += frame.pixels[k % (640 * 480)] + static_cast<uint16_t>(sound[k % sound.size()]);
  }
  benchmark::DoNotOptimize(checksum);
  CloseMoviePlayer(player);
  // One picture fewer than the clip holds is accepted: 749 passes, 748 fails the lap.
  if (pictures < kClipFrames - 1) lap.Fail("the player gave " + std::to_string(pictures) + " pictures");
}

// Borrows the clip's bytes; the position is shared by ReadMemory and SeekMemory, which FFmpeg
// calls through the same opaque pointer.
struct MemoryInput {
  const std::vector<uint8_t>* bytes;
  int64_t position = 0;
};

// FFmpeg expects AVERROR_EOF at the end, not 0. The test also covers a position that a seek has
// left past the end.
int ReadMemory(void* opaque, uint8_t* buffer, int size) {
  MemoryInput* in = static_cast<MemoryInput*>(opaque);
  const int64_t n = std::min<int64_t>(size, static_cast<int64_t>(in->bytes->size()) - in->position);
  if (n <= 0) return AVERROR_EOF;
  std::memcpy(buffer, in->bytes->data() + in->position, static_cast<size_t>(n));
  in->position += n;
  return static_cast<int>(n);
}

// AVSEEK_SIZE asks for the length and must leave the position alone; AVSEEK_FORCE is only a flag
// and is masked off before the choice.
int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
  MemoryInput* in = static_cast<MemoryInput*>(opaque);
  const int64_t size = static_cast<int64_t>(in->bytes->size());
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: in->position = offset; break;
    case SEEK_CUR: in->position += offset; break;
    case SEEK_END: in->position = size + offset; break;
    default: return AVERROR(EINVAL);
  }
  return in->position;
}

// Gives null when the stream is missing, has no decoder or fails to open; decode() then skips that
// stream, and the final counts fail the lap. The caller frees the context.
AVCodecContext* OpenDecoder(AVFormatContext* format, int index) {
  if (index < 0) return nullptr;
  const AVCodecParameters* par = format->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!c) return nullptr;
  // Has to be set before avcodec_open2, which sets up the threading.
  c->thread_count = 1;
  // avcodec_free_context also clears c, so the return below gives null on failure.
  if (avcodec_parameters_to_context(c, par) < 0 || avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
  return c;
}

// FFmpeg's libraries doing the player's work, as a caller of them writes it.
void LibrariesTurn(paired::Lap& lap) {
  MemoryInput input{&TheClip()};
  constexpr int kIoBytes = 32768;
  // Comes from av_malloc because the library may free or replace the buffer; for that reason it is
  // later released through io->buffer, not through this pointer.
  uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBytes));
  AVIOContext* io = avio_alloc_context(ioBuffer, kIoBytes, 0, &input, ReadMemory, nullptr, SeekMemory);
  AVFormatContext* format = avformat_alloc_context();
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&format, "", nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0) {
    // A failed open has already freed the context and cleared the pointer, which makes this call
    // do nothing; after failed stream info it does the closing. Custom I/O is left to the caller
    // in both cases.
    avformat_close_input(&format);
    av_freep(&io->buffer);
    avio_context_free(&io);
    return lap.Fail("the libraries could not open the clip");
  }
  const int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
  AVCodecContext* video = OpenDecoder(format, videoIndex);
  AVCodecContext* audio = OpenDecoder(format, audioIndex);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  std::vector<uint32_t> picture;
  std::vector<int16_t> pcm;
  int64_t pictures = 0, soundFrames = 0;
  uint32_t checksum = 0;
  // Sends one packet and takes every frame it yields, so the decoder has room for the next packet.
  // A null packet starts the final drain.
  auto decode = [&](AVCodecContext* c, const AVPacket* in) {
    if (!c || avcodec_send_packet(c, in) < 0) return;
    while (avcodec_receive_frame(c, frame) == 0) {
      if (c == video) {
        picture.resize(static_cast<size_t>(frame->width) * frame->height);
        // The scaler is kept from picture to picture and rebuilt only if the size or format
        // changes.
        sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(picture.data()), nullptr, nullptr, nullptr};
        const int stride[4] = {frame->width * 4, 0, 0, 0};
        if (sws && sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride) > 0) {
          ++pictures;
          checksum += picture[static_cast<size_t>(pictures) % picture.size()];
        }
      } else {
        // Made from the first decoded frame, which states the real layout, format and rate. On
        // failure swr is null again, so no sound is counted and the next frame tries anew.
        if (!swr) {
          AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
          if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kMovieSoundRate, &frame->ch_layout,
                                  static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
              swr_init(swr) < 0)
            swr_free(&swr);
        }
        // An upper bound that includes samples the resampler still holds; swr_convert returns the
        // number really written.
        const int capacity = swr ? swr_get_out_samples(swr, frame->nb_samples) : 0;
        if (capacity > 0) {
          pcm.resize(static_cast<size_t>(capacity) * 2);
          uint8_t* out = reinterpret_cast<uint8_t*>(pcm.data());
          const int n = swr_convert(swr, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
          if (n > 0) soundFrames += n;
        }
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == videoIndex) decode(video, packet);
    if (packet->stream_index == audioIndex) decode(audio, packet);
    av_packet_unref(packet);
  }
  // Decoders hold frames back, so without these two drains the last pictures would be missing from
  // the exact count of 750.
  decode(video, nullptr);
  decode(audio, nullptr);
  benchmark::DoNotOptimize(checksum);
  av_frame_free(&frame);
  av_packet_free(&packet);
  sws_freeContext(sws);
  swr_free(&swr);
  avcodec_free_context(&video);
  avcodec_free_context(&audio);
  // The format context goes before the I/O it reads through, and the buffer before the context
  // that points to it.
  avformat_close_input(&format);
  av_freep(&io->buffer);
  avio_context_free(&io);
  // The sound may fall up to a second short: 1278900 frames are enough out of 1323000 for 30 s.
  if (pictures != kClipFrames || soundFrames < int64_t{kMovieSoundRate} * 29)
    lap.Fail("the libraries gave " + std::to_string(pictures) + " pictures and " + std::to_string(soundFrames) +
             " sound frames");
}

void BM_PlayerAgainstTheLibraries(benchmark::State& state) {
  // On for this comparison only, and put back afterwards so that later benchmarks do not inherit
  // it.
  SetMovieWaitForDecode(true);
  paired::Run(state, {"Movie player / FFmpeg's libraries", "player", "libraries", 1.1}, PlayerTurn, LibrariesTurn);
  SetMovieWaitForDecode(false);
}
PAIRED_BENCHMARK(BM_PlayerAgainstTheLibraries)->Unit(benchmark::kMillisecond);

// Stream 0 over the whole window, three more at 1/4 of it with alpha 0.5.
void BM_FourMixedStreamsInto800x600Window(benchmark::State& state) {
  std::vector<std::vector<uint32_t>> pictures(4);
  MovieLayer layers[4];
  // Left, top, right and bottom as fractions of the window: the second covers x 400 to 800 and y 0
  // to 300.
  const MovieMixerRect rects[4] = {{0, 0, 1, 1}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    pictures[i].resize(640 * 480);
    uint32_t x = 7 + i;
    // A linear congruential sequence, seeded differently for each picture, fills it with varied
    // pixels; the top byte is forced to 255 in the pixel but not in the running x.
    for (uint32_t& p : pictures[i]) p = (x = x * 1664525u + 1013904223u) | 0xFF000000u;
    layers[i] = MovieLayer{pictures[i].data(), 640, 480, rects[i], i == 0 ? 1.0f : 0.5f};
  }
  std::vector<uint32_t> window(800 * 600);
  for (auto _ : state) {
    ComposeMovieLayers(window.data(), 800, 600, 800, layers, 4);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  // The inverted rate is time / (0.016 x iterations), the part of a 16 ms frame one composition
  // takes: 1.6 ms shows as 0.1, and the goal of 0.2 is 3.2 ms.
  state.counters["share_of_16ms"] = benchmark::Counter(16e-3 * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FourMixedStreamsInto800x600Window)->Unit(benchmark::kMicrosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
