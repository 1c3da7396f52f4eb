/*
 * Makes an MPEG-1 movie in memory from a recipe: flat pictures that cycle through a list of
 * colours and, if asked for, a stereo sine tone. The muxer writes through two callbacks into the
 * caller's byte vector. Pictures and sound are encoded in turn, the sound catching up after each
 * picture, so the two stay close together in the stream. The encoders must be drained before the
 * trailer is written, and the output buffer is flushed last. One owner object frees the library
 * state on every return, and a thin wrapper saves the finished bytes to disk.
 */
#include "platform/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The muxer's output: `bytes` is borrowed from the caller, and `position` is where the next write
// goes, which a seek may put before or past the end.
struct MemoryOut {
  std::vector<uint8_t>* bytes;
  int64_t position = 0;
};

// Overwrites what lies at the position and grows the vector only for the rest: with 100 bytes held
// and position 90, writing 20 gives 110 bytes. A gap left by a seek past the end is filled with
// zeros.
int WritePacket(void* opaque, uint8_t* buffer, int size) {
  MemoryOut* out = static_cast<MemoryOut*>(opaque);
  size_t end = static_cast<size_t>(out->position) + static_cast<size_t>(size);
  if (out->bytes->size() < end) out->bytes->resize(end);
  std::memcpy(out->bytes->data() + out->position, buffer, static_cast<size_t>(size));
  out->position = static_cast<int64_t>(end);
  return size;
}

int64_t SeekOut(void* opaque, int64_t offset, int whence) {
  MemoryOut* out = static_cast<MemoryOut*>(opaque);
  int64_t base = 0;
  // AVSEEK_FORCE is only a hint that may be added to any mode. AVSEEK_SIZE asks for the size and
  // must not move the position.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = out->position; break;
    case SEEK_END: base = static_cast<int64_t>(out->bytes->size()); break;
    case AVSEEK_SIZE: return static_cast<int64_t>(out->bytes->size());
    default: return -1;
  }
  if (base + offset < 0) return -1;
  out->position = base + offset;
  return out->position;
}

// Owns everything except the two streams, which belong to `format` and are freed with it.
struct Writer {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~Writer() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) avformat_free_context(format);
    if (io) {
      // The buffer is taken from `io` because the library may have replaced the one first given to
      // it. Freeing the context does not free it.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

// Sends one frame (null: flush) and writes every packet it gives.
int Encode(Writer& w, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  // A frame may give no packet or several, since the encoder holds pictures back to order its
  // B-frames.
  int ret = avcodec_send_frame(codec, frame);
  if (ret < 0) return ret;
  for (;;) {
    ret = avcodec_receive_packet(codec, w.packet);
    // EAGAIN means the encoder wants another frame, EOF that it is fully drained; both are a
    // normal end.
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
    if (ret < 0) return ret;
    // The muxer may change the stream's time base when the header is written. With 1/90000,
    // picture 1 at 25 per second becomes 3600.
    av_packet_rescale_ts(w.packet, codec->time_base, stream->time_base);
    w.packet->stream_index = stream->index;
    // The call takes over the packet's data and leaves the packet blank, ready for the next round.
    ret = av_interleaved_write_frame(w.format, w.packet);
    if (ret < 0) return ret;
  }
}

uint8_t Clamp8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

// BT.601, limited range: what the decoder's conversion back to RGB assumes.
void RgbToYuv(uint32_t rgb, uint8_t* y, uint8_t* u, uint8_t* v) {
  // The colour is 0xRRGGBB. Red, 0xFF0000, gives Y 81, U 90, V 240; white gives 235, 128, 128.
  double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  *y = Clamp8(16 + 65.481 * r / 255 + 128.553 * g / 255 + 24.966 * b / 255);
  *u = Clamp8(128 - 37.797 * r / 255 - 74.203 * g / 255 + 112.0 * b / 255);
  *v = Clamp8(128 + 112.0 * r / 255 - 93.786 * g / 255 - 18.214 * b / 255);
}

bool Fail(std::string* error, const std::string& what, int code = 0) {
  if (error) *error = code ? what + ": " + AvError(code) : what;
  return false;
}

}  // namespace

bool WriteMovie(const MovieRecipe& recipe, std::vector<uint8_t>* out, std::string* error) {
  if (!out) return Fail(error, "no output");
  // Even sizes are needed because the colour planes have half the width and height.
  if (recipe.width < 16 || recipe.height < 16 || recipe.width > 4096 || recipe.height > 4096 || (recipe.width & 1) ||
      (recipe.height & 1))
    return Fail(error, "width and height must be even, 16 to 4096");
  if (recipe.frameCount < 1 || recipe.framesPerSecond < 1) return Fail(error, "no frames");
  out->clear();
  av_log_set_level(AV_LOG_QUIET);
  Writer w;
  MemoryOut sink{out};
  int ret = avformat_alloc_output_context2(&w.format, nullptr, "mpeg", nullptr);
  if (ret < 0 || !w.format) return Fail(error, "mpeg muxer", ret);
  const int ioSize = 65536;
  uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(ioSize));
  if (!ioBuffer) return Fail(error, "no memory");
  w.io = avio_alloc_context(ioBuffer, ioSize, 1, &sink, nullptr, WritePacket, SeekOut);
  if (!w.io) {
    // Until the context exists, the buffer is still this function's to free.
    av_free(ioBuffer);
    return Fail(error, "no memory");
  }
  w.format->pb = w.io;
  w.format->flags |= AVFMT_FLAG_CUSTOM_IO;

  const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (!videoCodec) return Fail(error, "no MPEG-1 video encoder");
  w.video = avcodec_alloc_context3(videoCodec);
  w.video->width = recipe.width;
  w.video->height = recipe.height;
  w.video->time_base = AVRational{1, recipe.framesPerSecond};
  w.video->framerate = AVRational{recipe.framesPerSecond, 1};
  w.video->pix_fmt = AV_PIX_FMT_YUV420P;
  w.video->gop_size = 12;
  w.video->max_b_frames = 2;
  w.video->thread_count = 1;
  // A 320x240 picture gives 614400; 176x144 would give 202752 and is raised to 400000.
  w.video->bit_rate = recipe.videoBitRate > 0 ? recipe.videoBitRate
                                            : std::max<int64_t>(400000, int64_t{recipe.width} * recipe.height * 8);
  // Flat frames: a fixed, fine quantiser keeps each colour close.
  w.video->flags |= AV_CODEC_FLAG_QSCALE;
  // FF_QP2LAMBDA turns a quantiser into the encoder's quality units, so this asks for quantiser 2.
  w.video->global_quality = FF_QP2LAMBDA * 2;
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ret = avcodec_open2(w.video, videoCodec, nullptr);
  if (ret < 0) return Fail(error, "MPEG-1 video encoder", ret);
  w.videoStream = avformat_new_stream(w.format, nullptr);
  if (!w.videoStream) return Fail(error, "no memory");
  w.videoStream->time_base = w.video->time_base;
  // Copied after the encoder is opened, since opening may fill in header data the stream needs.
  avcodec_parameters_from_context(w.videoStream->codecpar, w.video);

  if (recipe.toneHz > 0) {
    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!audioCodec) return Fail(error, "no MP2 encoder");
    w.audio = avcodec_alloc_context3(audioCodec);
    w.audio->sample_rate = 44100;
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&w.audio->ch_layout, 2);
    w.audio->bit_rate = 192000;
    w.audio->time_base = AVRational{1, 44100};
    w.audio->thread_count = 1;
    ret = avcodec_open2(w.audio, audioCodec, nullptr);
    if (ret < 0) return Fail(error, "MP2 encoder", ret);
    w.audioStream = avformat_new_stream(w.format, nullptr);
    if (!w.audioStream) return Fail(error, "no memory");
    w.audioStream->time_base = w.audio->time_base;
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
  }

  ret = avformat_write_header(w.format, nullptr);
  if (ret < 0) return Fail(error, "header", ret);
  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  if (!w.frame || !w.packet) return Fail(error, "no memory");

  AVFrame* picture = av_frame_alloc();
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> pictureGuard(picture, [](AVFrame* f) { av_frame_free(&f); });
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = recipe.width;
  picture->height = recipe.height;
  if ((ret = av_frame_get_buffer(picture, 0)) < 0) return Fail(error, "no memory", ret);

  AVFrame* sound = nullptr;
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> soundGuard(nullptr, [](AVFrame* f) { av_frame_free(&f); });
  int64_t soundTotal = 0, soundDone = 0;
  if (w.audio) {
    sound = av_frame_alloc();
    soundGuard.reset(sound);
    sound->format = AV_SAMPLE_FMT_S16;
    sound->nb_samples = w.audio->frame_size;
    sound->sample_rate = 44100;
    av_channel_layout_copy(&sound->ch_layout, &w.audio->ch_layout);
    if ((ret = av_frame_get_buffer(sound, 0)) < 0) return Fail(error, "no memory", ret);
    // 30 pictures at 25 per second give 52920 samples per channel.
    soundTotal = int64_t{recipe.frameCount} * 44100 / recipe.framesPerSecond;
  }
  const double pi = 3.14159265358979323846;
  int rightHz = recipe.toneHzRight > 0 ? recipe.toneHzRight : recipe.toneHz;

  for (int n = 0; n < recipe.frameCount; ++n) {
    // The encoder may still hold a reference to the last picture's buffer; this gives a fresh one
    // in that case.
    if ((ret = av_frame_make_writable(picture)) < 0) return Fail(error, "frame", ret);
    uint32_t rgb = recipe.colours.empty() ? 0 : recipe.colours[static_cast<size_t>(n) % recipe.colours.size()];
    uint8_t y, u, v;
    RgbToYuv(rgb, &y, &u, &v);
    // Row by row, because linesize may be larger than the width.
    for (int row = 0; row < recipe.height; ++row) std::memset(picture->data[0] + row * picture->linesize[0], y, recipe.width);
    for (int row = 0; row < recipe.height / 2; ++row) {
      std::memset(picture->data[1] + row * picture->linesize[1], u, recipe.width / 2);
      std::memset(picture->data[2] + row * picture->linesize[2], v, recipe.width / 2);
    }
    picture->pts = n;
    if ((ret = Encode(w, w.video, w.videoStream, picture)) < 0) return Fail(error, "video", ret);
    // Sound up to the end of this picture, in whole encoder frames.
    int64_t soundDue = int64_t{n + 1} * 44100 / recipe.framesPerSecond;
    // At 25 pictures per second, 1764 samples are due after the first picture; with 1152 in a
    // frame, two frames are sent and the sound is then 540 ahead.
    while (sound && soundDone < soundDue) {
      if ((ret = av_frame_make_writable(sound)) < 0) return Fail(error, "sound", ret);
      int16_t* s = reinterpret_cast<int16_t*>(sound->data[0]);
      for (int i = 0; i < sound->nb_samples; ++i) {
        int64_t t = soundDone + i;
        // The last frame is sent whole, with silence past the movie's end.
        bool inside = t < soundTotal;
        s[2 * i] = inside ? static_cast<int16_t>(recipe.toneAmplitude * std::sin(2 * pi * recipe.toneHz * t / 44100.0)) : 0;
        s[2 * i + 1] = inside ? static_cast<int16_t>(recipe.toneAmplitude * std::sin(2 * pi * rightHz * t / 44100.0)) : 0;
      }
      sound->pts = soundDone;
      if ((ret = Encode(w, w.audio, w.audioStream, sound)) < 0) return Fail(error, "sound", ret);
      soundDone += sound->nb_samples;
    }
  }
  // A null frame drains the pictures and sound still held, which must be written before the
  // trailer.
  if ((ret = Encode(w, w.video, w.videoStream, nullptr)) < 0) return Fail(error, "video", ret);
  if (w.audio && (ret = Encode(w, w.audio, w.audioStream, nullptr)) < 0) return Fail(error, "sound", ret);
  if ((ret = av_write_trailer(w.format)) < 0) return Fail(error, "trailer", ret);
  avio_flush(w.io);
  return true;
}

bool WriteMovieFile(const MovieRecipe& recipe, const char* hostPath, std::string* error) {
  // The movie is built before the file is opened, so a failed encode leaves an existing file
  // untouched.
  std::vector<uint8_t> bytes;
  if (!WriteMovie(recipe, &bytes, error)) return false;
  FILE* f = std::fopen(hostPath, "wb");
  if (!f) return Fail(error, std::string("cannot create ") + hostPath);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short write; it also reports errors in data
  // that was still buffered.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return Fail(error, std::string("cannot write ") + hostPath);
  return true;
}
