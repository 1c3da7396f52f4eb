// The movie decoder's libraries, loaded when a movie first needs them. With
// their own dependencies they are well over a hundred shared objects, whose
// loading would otherwise come before the first picture of every run, movie
// or not. The player calls the functions below, which stand in for the
// libraries' own and hand each call on; should the libraries be missing, the
// allocations fail and a movie does not open.
#include <dlfcn.h>

#include <string>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// These values index the three tables in Open, so a new library needs an entry at the same place
// in each of them, before kLibraryCount, which sizes the tables.
enum Library { kAvUtil, kAvCodec, kAvFormat, kSwScale, kSwResample, kLibraryCount };

// Gives the handle of a library, loading it on first use, or null when it cannot be loaded. A
// failure is not stored, so the next call tries again. Handles are never closed, which keeps the
// function pointers taken from them valid until the process ends.
void* Open(Library which) {
  static void* handles[kLibraryCount] = {};
  // The majors come from the headers compiled against, so the library loaded has the struct
  // layouts this code was built with. Another major is not accepted, even when it is the only one
  // installed.
  static const int majors[kLibraryCount] = {LIBAVUTIL_VERSION_MAJOR, LIBAVCODEC_VERSION_MAJOR,
                                            LIBAVFORMAT_VERSION_MAJOR, LIBSWSCALE_VERSION_MAJOR,
                                            LIBSWRESAMPLE_VERSION_MAJOR};
  static const char* names[kLibraryCount] = {"libavutil", "libavcodec", "libavformat", "libswscale", "libswresample"};
  // The handle of a library already loaded comes back; several threads may
  // ask at once, and each gets the same one.
  if (!__atomic_load_n(&handles[which], __ATOMIC_ACQUIRE)) {
    // The name carries the major alone: with major N, kAvUtil gives "libavutil.so.N", and the
    // minor version is left to the system.
    const std::string soname = std::string(names[which]) + ".so." + std::to_string(majors[which]);
    // RTLD_NOW makes an unresolved symbol fail here, where it counts as a missing library, rather
    // than in the middle of a later call. RTLD_LOCAL keeps the library's symbols out of the global
    // scope, so they are reached through the handle.
    void* h = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Two threads that both found null may both get here. dlopen gives them the same handle, so
    // the second store changes nothing.
    if (h) __atomic_store_n(&handles[which], h, __ATOMIC_RELEASE);
  }
  return __atomic_load_n(&handles[which], __ATOMIC_ACQUIRE);
}

// Looks a function up as pointer type F. The search covers the handle's library and its
// dependencies, not the program itself, so a forwarder below finds the library's function and not
// its own name.
template <typename F>
F Resolve(Library which, const char* name) {
  void* h = Open(which);
  // Null means that either the library or the symbol is missing; callers treat both alike.
  return h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

// What a call gives when its library is missing: a failure.
template <typename R>
R Missing() {
  // A null pointer is what the libraries' allocators and finders themselves give on failure, so a
  // caller's usual null check covers a missing library too.
  if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else if constexpr (std::is_same_v<R, int>) {
    // AVERROR makes the code negative, which a caller testing for `ret < 0` takes as an error.
    // Only plain int gets this.
    return AVERROR(ENOSYS);
  } else if constexpr (!std::is_void_v<R>) {
    // The remaining types have no error value and get zeros: av_rescale then gives 0, and
    // av_guess_frame_rate gives 0/0, whose denominator must not be divided by.
    return R{};
  }
}

}  // namespace

// Defines a function under the library's own name and C linkage, so callers need no change. `next`
// is looked up once, at the first call, and C++ makes that initialisation safe between threads. A
// null result is kept as well: a forwarder that failed once goes on failing, even if Open would
// later succeed for another one. `ret` may be void, as returning a void expression is allowed.
#define FORWARD(lib, ret, name, params, args)                                   \
  extern "C" ret name params {                                                  \
    static const auto next = Resolve<decltype(&name)>(lib, #name);              \
    if (!next) return Missing<ret>();                                           \
    return next args;                                                           \
  }

// Each line must repeat the signature in the library's header, and its last argument must pass the
// parameters on in the same order. The first argument names the library that exports the function,
// which the prefix does not always tell: the av_packet functions are in libavcodec, while
// av_read_frame and av_find_best_stream are in libavformat.
FORWARD(kAvUtil, int, av_channel_layout_compare, (const AVChannelLayout* a, const AVChannelLayout* b), (a, b))
FORWARD(kAvUtil, int, av_channel_layout_copy, (AVChannelLayout* dst, const AVChannelLayout* src), (dst, src))
FORWARD(kAvUtil, void, av_channel_layout_default, (AVChannelLayout* layout, int channels), (layout, channels))
FORWARD(kAvUtil, void, av_channel_layout_uninit, (AVChannelLayout* layout), (layout))
FORWARD(kAvUtil, AVFrame*, av_frame_alloc, (void), ())
FORWARD(kAvUtil, void, av_frame_free, (AVFrame** frame), (frame))
FORWARD(kAvUtil, void, av_frame_move_ref, (AVFrame* dst, AVFrame* src), (dst, src))
FORWARD(kAvUtil, void, av_frame_unref, (AVFrame* frame), (frame))
FORWARD(kAvUtil, void, av_free, (void* ptr), (ptr))
FORWARD(kAvUtil, void, av_freep, (void* ptr), (ptr))
FORWARD(kAvUtil, void, av_log_set_level, (int level), (level))
FORWARD(kAvUtil, void*, av_malloc, (size_t size), (size))
FORWARD(kAvUtil, int64_t, av_rescale, (int64_t a, int64_t b, int64_t c), (a, b, c))
FORWARD(kAvUtil, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
FORWARD(kAvUtil, char*, av_strdup, (const char* s), (s))
FORWARD(kAvUtil, int, av_strerror, (int code, char* text, size_t size), (code, text, size))

FORWARD(kAvCodec, AVPacket*, av_packet_alloc, (void), ())
FORWARD(kAvCodec, AVPacket*, av_packet_clone, (const AVPacket* src), (src))
FORWARD(kAvCodec, void, av_packet_free, (AVPacket** packet), (packet))
FORWARD(kAvCodec, void, av_packet_unref, (AVPacket* packet), (packet))
FORWARD(kAvCodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
FORWARD(kAvCodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
FORWARD(kAvCodec, void, avcodec_flush_buffers, (AVCodecContext* context), (context))
FORWARD(kAvCodec, void, avcodec_free_context, (AVCodecContext** context), (context))
FORWARD(kAvCodec, int, avcodec_open2, (AVCodecContext* context, const AVCodec* codec, AVDictionary** options),
        (context, codec, options))
FORWARD(kAvCodec, int, avcodec_parameters_to_context, (AVCodecContext* context, const AVCodecParameters* par),
        (context, par))
FORWARD(kAvCodec, int, avcodec_receive_frame, (AVCodecContext* context, AVFrame* frame), (context, frame))
FORWARD(kAvCodec, int, avcodec_send_packet, (AVCodecContext* context, const AVPacket* packet), (context, packet))

FORWARD(kAvFormat, int, av_find_best_stream,
        (AVFormatContext* ic, enum AVMediaType type, int wanted, int related, const AVCodec** decoder, int flags),
        (ic, type, wanted, related, decoder, flags))
FORWARD(kAvFormat, AVRational, av_guess_frame_rate, (AVFormatContext* context, AVStream* stream, AVFrame* frame),
        (context, stream, frame))
FORWARD(kAvFormat, int, av_read_frame, (AVFormatContext* s, AVPacket* packet), (s, packet))
FORWARD(kAvFormat, int, av_seek_frame, (AVFormatContext* s, int stream, int64_t timestamp, int flags),
        (s, stream, timestamp, flags))
FORWARD(kAvFormat, AVFormatContext*, avformat_alloc_context, (void), ())
FORWARD(kAvFormat, void, avformat_close_input, (AVFormatContext** s), (s))
FORWARD(kAvFormat, int, avformat_find_stream_info, (AVFormatContext* ic, AVDictionary** options), (ic, options))
FORWARD(kAvFormat, int, avformat_open_input,
        (AVFormatContext** ps, const char* url, const AVInputFormat* format, AVDictionary** options),
        (ps, url, format, options))
FORWARD(kAvFormat, AVIOContext*, avio_alloc_context,
        (unsigned char* buffer, int size, int writeFlag, void* opaque, int (*readPacket)(void*, uint8_t*, int),
         int (*writePacket)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int)),
        (buffer, size, writeFlag, opaque, readPacket, writePacket, seek))
FORWARD(kAvFormat, void, avio_context_free, (AVIOContext** s), (s))

FORWARD(kSwResample, int, swr_alloc_set_opts2,
        (struct SwrContext** ps, AVChannelLayout* outLayout, enum AVSampleFormat outFormat, int outRate,
         AVChannelLayout* inLayout, enum AVSampleFormat inFormat, int inRate, int logOffset, void* logContext),
        (ps, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset, logContext))
FORWARD(kSwResample, int, swr_convert,
        (struct SwrContext* s, uint8_t** out, int outCount, const uint8_t** in, int inCount),
        (s, out, outCount, in, inCount))
FORWARD(kSwResample, void, swr_free, (struct SwrContext** s), (s))
FORWARD(kSwResample, int, swr_get_out_samples, (struct SwrContext* s, int inSamples), (s, inSamples))
FORWARD(kSwResample, int, swr_init, (struct SwrContext* s), (s))

FORWARD(kSwScale, void, sws_freeContext, (struct SwsContext* context), (context))
FORWARD(kSwScale, struct SwsContext*, sws_getCachedContext,
        (struct SwsContext* context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
         enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param),
        (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
FORWARD(kSwScale, int, sws_scale,
        (struct SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH,
         uint8_t* const dst[], const int dstStride[]),
        (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))
