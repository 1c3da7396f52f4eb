// The picture loader and the picture cache:
// - the loader's decode of an 800 x 600 PNG held in memory against libpng's
//   simplified API (png_image_finish_read to BGRA) on the same bytes in the
//   same run (goal: at most 1.1x its time);
// - a cache hit of that picture (a load that finds the copy) against its
//   decode (goal: at most 0.1x);
// - a frame step of a scene with ten moving Chrs while the loader decodes
//   against the same step with the loader idle (goal: at most 1.05x).
// Each compares turn about, timed by one clock (paired.h).
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/input_state.h"
#include "base/run_state.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/picture.h"
#include "graphics/picture_cache.h"
#include "paired_report.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/image_codec.h"
#include "platform/process.h"
#include "platform/window.h"
#include "script/chr_scripts.h"
#include "shell/app_info.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/startup.h"

namespace {

constexpr uint32_t kW = 800, kH = 600;

// A background as a game has them: a gradient with soft circles and a
// little grain, so that the file is neither trivial nor noise.
const std::vector<uint8_t>& ScenePng() {
  static std::vector<uint8_t> png = [] {
    std::vector<uint32_t> px(kW * kH);
    uint32_t seed = 1;
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        seed = seed * 1103515245u + 12345u;
        const int grain = static_cast<int>((seed >> 16) & 7) - 3;
        double lift = 0;
        for (int k = 0; k < 8; ++k) {
          const double cx = (k * 137 % 800), cy = (k * 89 % 600), r = 40 + k * 9;
          const double d = std::hypot(x - cx, y - cy) / r;
          if (d < 1) lift += 60 * (1 - d);
        }
        auto c = [&](double v) { return static_cast<uint32_t>(std::clamp(v + grain + lift, 0.0, 255.0)); };
        px[y * kW + x] = 0xFF000000u | (c(40 + 80.0 * y / kH) << 16) | (c(60 + 40.0 * x / kW) << 8) | c(120);
      }
    }
    std::vector<uint8_t> out;
    PlatformPngEncode(reinterpret_cast<const uint8_t*>(px.data()), kW * 4, kW, kH, false, &out);
    return out;
  }();
  return png;
}

// libpng's simplified reader into a buffer of its own, as a caller of it
// would make one.
bool SimplifiedDecode(const std::vector<uint8_t>& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(PNG_IMAGE_SIZE(image)));
  const bool ok = buffer && png_image_finish_read(&image, nullptr, buffer, 0, nullptr);
  benchmark::DoNotOptimize(buffer);
  std::free(buffer);
  png_image_free(&image);
  return ok;
}

bool LoaderDecode(const std::vector<uint8_t>& png) {
  FinishedPictureLoad job{};
  DecodePictureImage(png.data(), png.size(), &job);
  benchmark::DoNotOptimize(job.pixels);
  std::free(job.pixels);
  return job.outcome == LoadOutcome::Decoded;
}

void BM_LoaderDecodeAgainstSimplifiedApi(benchmark::State& state) {
  const std::vector<uint8_t>& png = ScenePng();
  paired::Options options;
  options.pairs = 15;
  paired::Run(
      state,
      {"Picture loader decode / libpng simplified API", "loader", "libpng", 1.1, 1e3, "ms",
       std::to_string(png.size()) + " bytes"},
      [&](paired::Lap& lap) {
        if (!LoaderDecode(png)) lap.Fail("the loader's decode failed");
      },
      [&](paired::Lap& lap) {
        if (!SimplifiedDecode(png)) lap.Fail("libpng's decode failed");
      },
      options);
}

// A game folder in the system's temporary folder with the scene picture, a
// system script that idles, and the engine started in it as a headless run
// starts it (manual clock, dummy drivers).
class EngineUp {
 public:
  EngineUp() {
    folder_ = (std::filesystem::temp_directory_path() / ("loaderbench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder_ + "/Graph");
    std::filesystem::create_directories(folder_ + "/Script");
    const std::vector<uint8_t>& png = ScenePng();
    std::ofstream(folder_ + "/Graph/scene.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::ofstream(folder_ + "/Script/_system.gks") << ":idle\nWait 1000\nJump \"idle\"\n";
    ResetEngineState();
    PlatformReuseLargeBlocks();  // as start-up does
    PlatformUseManualClock(true);
    PlatformUseDummyDrivers(true);
    PlatformScriptMessageBoxes(true);
    PlatformSetCurrentFolder(folder_);
    SetAppInfoDefaults();
    for (int32_t& e : InputEnables) e = 1;
    ok_ = CreateMainWindow() == 1 && EngineInit() == 1;
    ShutdownDue = 1;
    EngineRunning = 1;
    if (ok_) FrameStep(1);  // the settle run after start-up
  }
  ~EngineUp() {
    StopPictureLoader();
    ResetEngineState();
    PlatformVideoQuit();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  bool ok() const { return ok_; }

 private:
  std::string folder_;
  bool ok_ = false;
};

void BM_CacheHitAgainstDecode(benchmark::State& state) {
  EngineUp engine;
  if (!engine.ok()) {
    state.SkipWithError("the engine did not start");
    return;
  }
  DXGLsetCacheBudget(0, 0, 64 << 20, 0, -1);
  DXGLloadSurf(10, "scene.png", 0, 256);  // decoded once, copied into the cache
  const std::vector<uint8_t>& png = ScenePng();
  paired::Options options;
  options.pairs = 15;
  paired::Run(
      state,
      {"Picture cache hit / decode", "hit", "decode", 0.1, 1e3, "ms",
       Graphics.PictureCache.bytesUsed > 0 ? "cached" : "NOT cached"},
      [&](paired::Lap& lap) {
        if (!DXGLloadSurf(11, "scene.png", 0, 256)) lap.Fail("the cached load failed");
      },
      [&](paired::Lap& lap) {
        if (!LoaderDecode(png)) lap.Fail("the decode failed");
      },
      options);
}

void BM_FrameStepWhileTheLoaderDecodes(benchmark::State& state) {
  EngineUp engine;
  if (!engine.ok()) {
    state.SkipWithError("the engine did not start");
    return;
  }
  DXGLsetCacheBudget(0, 0, 0, 0, 0);  // the requests are not cached
  // A background and ten 160 x 160 pictures with soft edges that move each
  // step, so that every frame redraws the page.
  DXGLloadSurf(10, "scene.png", 0, 256);
  DXGLcreateSurf(11, 160, 160, 0);
  uint32_t* p = reinterpret_cast<uint32_t*>(Graphics.SurfTable[11]->store);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) {
      const double d = std::hypot(x - 80.0, y - 80.0) / 80.0;
      const uint32_t a = d >= 1 ? 0 : d < 0.7 ? 255 : static_cast<uint32_t>(255 * (1 - d) / 0.3);
      p[y * 160 + x] = (a << 24) | 0x00C08040u;
    }
  ChrRecord* bg = CreateChr(0);
  bg->sourceSurface = 10;
  bg->sourceWidth = kW;
  bg->sourceHeight = kH;
  bg->shown = 1;
  for (int i = 1; i <= 10; ++i) {
    ChrRecord* c = CreateChr(i);
    c->sourceSurface = 11;
    c->sourceWidth = c->sourceHeight = 160;
    c->drawModeBits = 0x10001;  // the pictures' own alpha
    c->priority = i;
    c->shown = 1;
  }
  SetLoadAllowance(1 << 30);
  constexpr int32_t kTarget = 900;
  int frame = 0;
  auto step = [&] {
    ++frame;
    for (int i = 1; i <= 10; ++i) {
      ChrRecord* c = GetChr(i);
      c->x = 40 + (i - 1) * 70 + frame % 50;
      c->y = 60 + (i % 3) * 150 + (frame / 2) % 40;
      c->changed = 1;
    }
    FrameStep(1);
  };
  auto loading = [&] { return GetPictureRequest(kTarget) == kRequestLoading; };
  // Nothing queued, nothing in hand: the last request finished and installed.
  std::vector<double> install;
  auto settle = [&] {
    while (loading() || GetPictureRequest(kTarget) == kRequestQueued) {
    }
    if (GetPictureRequest(kTarget) == kRequestFinished) {
      const double t0 = paired::WallSeconds();
      InstallFinishedLoads();
      install.push_back(paired::WallSeconds() - t0);
    }
  };
  // Each side times two steps after one untimed step (the install and the
  // queueing leave the caches unlike each other).
  constexpr int kStepsPerTurn = 2;
  int retries = 0;
  auto idleTurn = [&](paired::Lap& lap) {
    settle();
    step();
    lap.Start();
    for (int k = 0; k < kStepsPerTurn; ++k) step();
    lap.Stop();
  };
  // A decode in hand on the loader thread for the whole timed span; a try
  // that the loader outran is made again.
  auto busyTurn = [&](paired::Lap& lap) {
    for (int attempt = 0; attempt < 20; ++attempt, ++retries) {
      settle();
      DXGLqueueLoad(kTarget, "scene.png", kSurfBackground, -1);
      while (GetPictureRequest(kTarget) == kRequestQueued) {
      }
      step();
      lap.Start();
      for (int k = 0; k < kStepsPerTurn; ++k) step();
      lap.Stop();
      if (loading()) return;
    }
    lap.Fail("the loader finished before the timed steps, twenty times");
  };
  paired::Options options;
  options.pairs = 21;
  paired::Run(state, {"Frame step, loader busy / loader idle", "busy", "idle", 1.05}, busyTurn, idleTurn, options);
  state.counters["retries"] = retries;
  // What installing a finished picture costs the main thread (its step).
  state.counters["install_us"] = paired::Median(install) * 1e6;
}

}  // namespace

PAIRED_BENCHMARK(BM_LoaderDecodeAgainstSimplifiedApi)->Unit(benchmark::kMillisecond);
PAIRED_BENCHMARK(BM_CacheHitAgainstDecode)->Unit(benchmark::kMillisecond);
PAIRED_BENCHMARK(BM_FrameStepWhileTheLoaderDecodes)->Unit(benchmark::kMillisecond);

PAIRED_BENCHMARK_MAIN();
