// The extended draw modes on 800 x 600 layers, each path of the kernels,
// against a peer doing the same work on the same pixels in the same run:
// the two run turn about in every iteration (first one, then the other),
// timed by one clock, and the
// median of the per-iteration ratios is reported with its spread (the 10th
// and 90th percentiles) and each one's median time.
// - mode 0 (blend 1, alpha 128, an opaque colour) against pixman's OVER
//   from a solid source of half alpha (goal: at most 1.0x);
// - mode 2 (source alpha, blend 0, a grey mask, P1 = 1) against pixman's
//   OVER through an a8r8g8b8 mask of the same greys (goal: at most 1.0x);
// - mode 1 (a haze) and mode 34 (threshold 0, 128, 256 on a gradient, and
//   0, 0, 0: every pixel drawn) against BlitUnscaled of the same layer with
//   the same Chr (goal: at most 1.1x), for a stand picture's look (source
//   alpha) and a background's (a plain copy);
// - mode 23 with both filters (goal: within 2 ms);
// - mode 19 through a 256-entry palette by the blue byte, drawn plainly,
//   against a loop of ours storing each pixel's entry (goal: at most 1.2x);
// - mode 22 with a table row for every line (each line shifted) and mode 18
//   through a 256-entry parameter map and the demo's radial map picture,
//   its ripple half way out, against BlitUnscaled (goals: at most 1.1x and
//   2x, as its writes scatter), for a stand picture's look (source alpha)
//   and a faded layer's (alpha 128);
// - mode 20 with 8 x 8 cells of 16 samples each (goal: within 1 ms, a
//   sixteenth of a 16 ms frame).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "effects/data_blocks.h"
#include "effects/effects_state.h"
#include "effects/effects_view.h"
#include "effects/param_maps.h"
#include "effects/raster_tables.h"
#include "graphics/blit.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "paired_report.h"

namespace {

constexpr int32_t kW = 800, kH = 600;
constexpr int32_t kLayer = 1, kMaskSurf = 2, kPage = kWorkPage0;

uint32_t* Pixels(int32_t id) { return reinterpret_cast<uint32_t*>(Graphics.SurfTable[id]->store); }

void RandomLayer(int32_t id, uint32_t seed, bool opaque) {
  std::mt19937 rng(seed);
  for (uint32_t* p = Pixels(id); p < Pixels(id) + kW * kH; ++p) *p = opaque ? rng() | 0xFF000000u : rng();
}

// Grey from left to right, alpha the same grey (pixman weighs by alpha,
// the mask mode by blue with P1 = 1).
void GreyGradient(int32_t id) {
  uint32_t* p = Pixels(id);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const uint32_t g = static_cast<uint32_t>(x * 255 / (kW - 1));
      p[y * kW + x] = g * 0x01010101u;
    }
}

struct Scene {
  Scene() {
    ResetGraphicsState();
    ResetEffects();
    DXGLcreateSurf(kPage, kW, kH, 0);
    DXGLcreateSurf(kLayer, kW, kH, 0);
    DXGLcreateSurf(kMaskSurf, kW, kH, 0);
    RandomLayer(kPage, 2, true);
    RandomLayer(kLayer, 1, false);
    GreyGradient(kMaskSurf);
  }
  ~Scene() {
    Graphics.CurrentDrawChr = nullptr;
    SetBlitPath(kDefaultBlitPath);
    ResetEffects();
    ResetGraphicsState();
  }
};

BlitPath PathOf(const benchmark::State& state) { return state.range(0) ? BlitPath::Portable : BlitPath::Sse2; }
const char* PathName(BlitPath p) { return p == BlitPath::Sse2 ? "SSE2" : "portable"; }

// A turn is a few draws, so that it lasts long enough for the clock.
constexpr int kDrawsPerTurn = 5;

template <class Engine, class Peer>
void Compare(benchmark::State& state, const std::string& title, const char* peerName, double goal, Engine engine,
             Peer peer) {
  paired::Options options;
  options.pairs = 21;
  paired::Run(
      state, {title, "ours", peerName, goal, 1e6 / kDrawsPerTurn, "us_per_draw", PathName(PathOf(state))},
      [&] {
        for (int i = 0; i < kDrawsPerTurn; ++i) engine();
        benchmark::ClobberMemory();
      },
      [&] {
        for (int i = 0; i < kDrawsPerTurn; ++i) peer();
        benchmark::ClobberMemory();
      },
      options);
}

// The layer premultiplied, as pixman takes a8r8g8b8.
std::vector<uint32_t> Premultiplied(int32_t id) {
  std::vector<uint32_t> out(Pixels(id), Pixels(id) + kW * kH);
  for (uint32_t& p : out) {
    const uint32_t a = p >> 24;
    uint32_t v = a << 24;
    for (int c = 0; c < 3; ++c) v |= ((((p >> (8 * c)) & 0xFF) * a + 127) / 255) << (8 * c);
    p = v;
  }
  return out;
}

const GfxRect kAll{0, 0, kW, kH};
const int32_t kZero[4] = {0, 0, 0, 0};

int Draw(int mode, int32_t p0, int32_t* params) {
  return BlitTable[kBlitSlotExtended + mode](kPage, &kAll, &kAll, kZero, kLayer, &kAll, &kAll, kZero, p0, 0, 0,
                                             params, kZero, 0, kNoColourKey);
}
int Unscaled() {
  return BlitUnscaled(kPage, &kAll, &kAll, kZero, kLayer, &kAll, &kAll, kZero, 0, 0, 0, nullptr, kZero, 0,
                      kNoColourKey);
}

ChrRecord Look(int32_t blend, int32_t alpha, uint32_t drawModeBits) {
  ChrRecord c = NewChrRecord();
  c.blendMode = blend;
  c.alpha = alpha;
  c.drawModeBits = drawModeBits;
  return c;
}

void BM_FillAgainstPixman(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  const ChrRecord look = Look(kBlendAlpha, 128, 0x10003);
  Graphics.CurrentDrawChr = &look;
  int32_t params[kExtDrawParamCount - 1] = {static_cast<int32_t>(0xFF4080C0u)};
  std::vector<uint32_t> peerPage(Pixels(kPage), Pixels(kPage) + kW * kH);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, peerPage.data(), kW * 4);
  const pixman_color_t half{0x2020, 0x4040, 0x6060, 0x8080};  // premultiplied, alpha 128
  pixman_image_t* solid = pixman_image_create_solid_fill(&half);
  Compare(
      state, std::string("Mode 0 fill / pixman solid OVER, ") + PathName(PathOf(state)), "pixman", 1.0,
      [&] { Draw(0, 0, params); },
      [&] { pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH); });
  pixman_image_unref(solid);
  pixman_image_unref(dst);
}

void BM_MaskAgainstPixman(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  const ChrRecord look = Look(kBlendCopy, 255, 0x10001);
  Graphics.CurrentDrawChr = &look;
  int32_t params[kExtDrawParamCount - 1] = {1};
  std::vector<uint32_t> peerPage(Pixels(kPage), Pixels(kPage) + kW * kH);
  std::vector<uint32_t> layer = Premultiplied(kLayer);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, layer.data(), kW * 4);
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, Pixels(kMaskSurf), kW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, peerPage.data(), kW * 4);
  Compare(
      state, std::string("Mode 2 mask / pixman OVER through a mask, ") + PathName(PathOf(state)), "pixman", 1.0,
      [&] { Draw(2, kMaskSurf, params); },
      [&] { pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH); });
  pixman_image_unref(src);
  pixman_image_unref(mask);
  pixman_image_unref(dst);
}

// range(1): 0 a stand picture's look (source alpha, random pixels), 1 a
// background's (a plain copy of an opaque picture).
ChrRecord LayerLook(benchmark::State& state) {
  if (state.range(1)) {
    RandomLayer(kLayer, 1, true);
    return Look(kBlendCopy, 255, 0x10003);
  }
  return Look(kBlendCopy, 255, 0x10001);
}
const char* LookName(const benchmark::State& state) { return state.range(1) ? "plain copy" : "source alpha"; }

void BM_WaveAgainstUnscaled(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  const ChrRecord look = LayerLook(state);
  Graphics.CurrentDrawChr = &look;
  // A heat haze: 6 pixels sideways, 2 lines up and down.
  int32_t params[kExtDrawParamCount - 1] = {6, 0, 1200, 2, 0, 700};
  Compare(
      state, std::string("Mode 1 wave / BlitUnscaled, ") + LookName(state) + ", " + PathName(PathOf(state)),
      "unscaled", 1.1, [&] { Draw(1, 0, params); }, [&] { Unscaled(); });
}

void BM_ThresholdAgainstUnscaled(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  const ChrRecord look = LayerLook(state);
  Graphics.CurrentDrawChr = &look;
  const bool all = state.range(2) != 0;
  int32_t params[kExtDrawParamCount - 1] = {1, 0, 0, 0, 0, all ? 0 : 128, all ? 0 : 256};
  Compare(
      state,
      std::string("Mode 34 threshold / BlitUnscaled, ") + LookName(state) + (all ? ", every pixel, " : ", half, ") +
          PathName(PathOf(state)),
      "unscaled", 1.1, [&] { Draw(34, kMaskSurf, params); }, [&] { Unscaled(); });
}

void BM_Blur(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  const ChrRecord look = Look(kBlendCopy, 255, 0x10001);
  Graphics.CurrentDrawChr = &look;
  int32_t params[kExtDrawParamCount - 1] = {0, 1900, 1900};
  for (auto _ : state) {
    Draw(23, 0, params);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(PathName(PathOf(state))) + ", both filters; goal: within 2 ms");
}

void BM_PaletteMapAgainstLoop(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  RandomLayer(kLayer, 1, true);
  std::mt19937 rng(3);
  std::vector<uint32_t> palette(256);
  for (uint32_t& e : palette) e = rng();
  std::memcpy(AllocDataBlock(0, 256 * 4), palette.data(), 256 * 4);
  const ChrRecord look = NewChrRecord();
  Graphics.CurrentDrawChr = &look;
  // Drawn plainly: DrawChr's weights of 255 and no inverse weights.
  const int32_t full[4] = {255, 255, 255, 255};
  int32_t params[kExtDrawParamCount - 1] = {0, 256, 0xFF, 0, 0};
  std::vector<uint32_t> peerPage(Pixels(kPage), Pixels(kPage) + kW * kH);
  const uint32_t* layer = Pixels(kLayer);
  Compare(
      state, std::string("Mode 19 palette map / a palette loop, ") + PathName(PathOf(state)), "loop", 1.2,
      [&] {
        BlitPaletteMap(kPage, &kAll, &kAll, kZero, kLayer, &kAll, &kAll, full, 0, 0, 0, params, kZero, 0,
                       kNoColourKey);
      },
      [&] {
        uint32_t* d = peerPage.data();
        for (int32_t i = 0; i < kW * kH; ++i) d[i] = palette[layer[i] & 0xFF];
      });
}

// range(1): 0 a stand picture's look (source alpha), 1 a layer faded to
// half (alpha 128, the Chr's alpha alone).
ChrRecord FadedLook(benchmark::State& state) {
  return state.range(1) ? Look(kBlendAlpha, 128, 0x10003) : Look(kBlendCopy, 255, 0x10001);
}
const char* FadedName(const benchmark::State& state) { return state.range(1) ? "alpha 128" : "source alpha"; }

void BM_RasterAgainstUnscaled(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  const ChrRecord look = FadedLook(state);
  Graphics.CurrentDrawChr = &look;
  AllocRstExTable(0, kH);
  const int32_t wave[kRstExAutoValues] = {8, 0, 900};
  RstExAuto(0, kRstExSine, 0, kH, wave);
  int32_t params[kExtDrawParamCount - 1] = {0, 0, 0, 0, 0, 0};
  Compare(
      state, std::string("Mode 22 raster / BlitUnscaled, ") + FadedName(state) + ", " + PathName(PathOf(state)),
      "unscaled", 1.1, [&] { Draw(22, 0, params); }, [&] { Unscaled(); });
}

// The demo's ripple map: blue the distance from the centre (255 at 480
// pixels), green the direction in sevenths of a turn, red full.
void RippleMap(int32_t id) {
  uint32_t* p = Pixels(id);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const double dx = x - kW / 2, dy = y - kH / 2;
      const double turn = std::atan2(dy, dx) / (2 * M_PI) + (dy < 0 ? 1.0 : 0.0);
      const uint32_t green = (static_cast<uint32_t>(turn * 7 + 0.5) % 8) << 5 | 16;
      const uint32_t blue = static_cast<uint32_t>(std::min(255.0, std::hypot(dx, dy) * 255 / 480));
      p[y * kW + x] = 0xFFFF0000u | green << 8 | blue;
    }
}

void BM_DisplaceAgainstUnscaled(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  RippleMap(kMaskSurf);
  const ChrRecord look = FadedLook(state);
  Graphics.CurrentDrawChr = &look;
  // 256 entries: red 2 bits (radius), green 3 (direction), blue 3 (fall-
  // off); the blue bias puts the ripple's front 120 units out.
  BuildPrmMap(0, 2, 3, 3, 1);
  int32_t params[kExtDrawParamCount - 1] = {0, 3, 3, 2, 224 - 120, 0, 0};
  Compare(
      state, std::string("Mode 18 displacement / BlitUnscaled, ") + FadedName(state) + ", " + PathName(PathOf(state)),
      "unscaled", 2.0, [&] { Draw(18, kMaskSurf, params); }, [&] { Unscaled(); });
}

void BM_Mosaic(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  ChrRecord look = NewChrRecord();
  look.sourceSurface = kLayer;
  look.sourceWidth = kW;
  look.sourceHeight = kH;
  Graphics.CurrentDrawChr = &look;
  // Cells of 8 x 8, a 4 x 4 grid of samples over each (steps of 2).
  int32_t params[kExtDrawParamCount - 1] = {0, 0, 8, 8, 1, 0, -4, -4, 8, 8, 2, 2};
  std::vector<double> t;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Draw(20, kLayer, params);
    benchmark::ClobberMemory();
    t.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  const double median = paired::Median(t);
  const std::string goal = std::string("goal: within 1000 us: ") + (median <= 1000 ? "met" : "NOT met");
  state.counters["median_us"] = median;
  state.SetLabel(std::string(PathName(PathOf(state))) + ", 8 x 8 cells of 16 samples; " + goal);
  paired::SummaryLines().push_back(std::string("Mode 20 mosaic, ") + PathName(PathOf(state)) + ": " +
                                   paired::Figure(median) + " us a draw  " + goal);
}

}  // namespace

PAIRED_BENCHMARK(BM_FillAgainstPixman)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
PAIRED_BENCHMARK(BM_MaskAgainstPixman)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
PAIRED_BENCHMARK(BM_WaveAgainstUnscaled)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMicrosecond);
PAIRED_BENCHMARK(BM_ThresholdAgainstUnscaled)
    ->Args({0, 0, 0})
    ->Args({0, 0, 1})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Args({1, 0, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
PAIRED_BENCHMARK(BM_PaletteMapAgainstLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
PAIRED_BENCHMARK(BM_RasterAgainstUnscaled)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
PAIRED_BENCHMARK(BM_DisplaceAgainstUnscaled)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mosaic)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);

PAIRED_BENCHMARK_MAIN();
