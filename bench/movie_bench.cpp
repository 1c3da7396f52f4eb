// Movies: a 30 s 640 x 480 MPEG-1 clip (made by the movie writer) decoded
// to B,G,R,A pictures through the player, against Debian's ffmpeg command
// converting the same clip to raw BGRA in the same run, one decoding thread
// each (goal: within 1.1x its time); and one frame of four mixed streams
// composed into an 800 x 600 window (goal: at most 0.2 of a 16 ms frame).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "movie/movie_compose.h"
#include "platform/movie.h"
#include "platform/movie_writer.h"

extern char** environ;

namespace {

constexpr int kClipFrames = 30 * 25;

struct Clip {
  std::vector<uint8_t> bytes;
  std::string path;
  Clip() {
    MovieRecipe recipe;
    recipe.width = 640;
    recipe.height = 480;
    recipe.framesPerSecond = 25;
    recipe.frameCount = kClipFrames;
    for (int n = 0; n < 50; ++n)
      recipe.colours.push_back(static_cast<uint32_t>(((n * 37) & 0xFF) << 16 | ((n * 91) & 0xFF) << 8 | ((n * 53) & 0xFF)));
    recipe.toneHz = 440;
    std::string error;
    if (!WriteMovie(recipe, &bytes, &error)) {
      std::fprintf(stderr, "movie_bench: %s\n", error.c_str());
      std::abort();
    }
    path = (std::filesystem::temp_directory_path() / ("movie-bench-" + std::to_string(getpid()) + ".mpg")).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
  }
  ~Clip() { std::remove(path.c_str()); }
};

Clip& TheClip() {
  static Clip clip;
  return clip;
}

double g_playerSeconds = 0, g_ffmpegSeconds = 0;

int64_t ReadAt(void* context, int64_t offset, void* buffer, int64_t count) {
  const std::vector<uint8_t>& b = *static_cast<const std::vector<uint8_t>*>(context);
  if (offset < 0 || offset >= static_cast<int64_t>(b.size())) return 0;
  int64_t n = std::min<int64_t>(count, static_cast<int64_t>(b.size()) - offset);
  std::memcpy(buffer, b.data() + offset, static_cast<size_t>(n));
  return n;
}

uint32_t g_clockMs = 0;

// Every picture of the clip, in order: the clock moves one frame at a
// time, and each take waits for the decode thread's next picture.
void BM_PlayerDecodesClipToBgra(benchmark::State& state) {
  Clip& clip = TheClip();
  SetMovieWaitForDecode(true);
  double best = 1e9;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::mutex lock;
    MovieSource source;
    source.context = &clip.bytes;
    source.size = static_cast<int64_t>(clip.bytes.size());
    source.readAt = ReadAt;
    std::string error;
    MoviePlayer* player = OpenMoviePlayer(source, MovieContainers::Mpeg, &lock, &error);
    if (!player) {
      state.SkipWithError(error.c_str());
      return;
    }
    g_clockMs = 0;
    MovieUseClock(player, [] { return g_clockMs; });
    MovieRun(player);
    int64_t pictures = 0;
    uint32_t checksum = 0;
    for (int k = 0; k < kClipFrames; ++k) {
      MovieFrame frame;
      if (MovieTakeFrame(player, &frame)) ++pictures;
      if (frame.pixels) checksum += frame.pixels[k % (640 * 480)];
      g_clockMs += 40;
    }
    benchmark::DoNotOptimize(checksum);
    CloseMoviePlayer(player);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, seconds);
    state.counters["pictures"] = static_cast<double>(pictures);
  }
  SetMovieWaitForDecode(false);
  g_playerSeconds = best;
}
BENCHMARK(BM_PlayerDecodesClipToBgra)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FfmpegCommandConvertsClipToBgra(benchmark::State& state) {
  Clip& clip = TheClip();
  double best = 1e9;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const char* argv[] = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1",
                          "-filter_threads", "1", "-i", clip.path.c_str(), "-threads", "1", "-f", "rawvideo",
                          "-pix_fmt", "bgra", "-y", "/dev/null", nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      state.SkipWithError("ffmpeg is not installed (scripts/setup.sh adds it)");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  g_ffmpegSeconds = best;
  if (g_playerSeconds > 0) state.counters["player_to_ffmpeg"] = g_playerSeconds / g_ffmpegSeconds;
}
BENCHMARK(BM_FfmpegCommandConvertsClipToBgra)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Stream 0 over the whole window, three more at 1/4 of it with alpha 0.5.
void BM_FourMixedStreamsInto800x600Window(benchmark::State& state) {
  std::vector<std::vector<uint32_t>> pictures(4);
  MovieLayer layers[4];
  const MovieMixerRect rects[4] = {{0, 0, 1, 1}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    pictures[i].resize(640 * 480);
    uint32_t x = 7 + i;
    for (uint32_t& p : pictures[i]) p = (x = x * 1664525u + 1013904223u) | 0xFF000000u;
    layers[i] = MovieLayer{pictures[i].data(), 640, 480, rects[i], i == 0 ? 1.0f : 0.5f};
  }
  std::vector<uint32_t> window(800 * 600);
  for (auto _ : state) {
    ComposeMovieLayers(window.data(), 800, 600, 800, layers, 4);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  state.counters["share_of_16ms"] = benchmark::Counter(16e-3 * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FourMixedStreamsInto800x600Window)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (g_playerSeconds > 0 && g_ffmpegSeconds > 0)
    std::printf("player %.3f s, ffmpeg %.3f s: %.2fx its time (goal: at most 1.10x)\n", g_playerSeconds,
                g_ffmpegSeconds, g_playerSeconds / g_ffmpegSeconds);
  benchmark::Shutdown();
  return 0;
}
