// The extended modes that read tables, on 800 x 600 layers, each path of the
// kernels, against a peer doing the same work on the same pixels, turn about
// (paired.h):
// - mode 19 through a 256-entry palette by the blue byte, drawn plainly,
//   against a loop of ours storing each pixel's entry (goal: at most 1.2x);
// - mode 22 with a table row for every line (each line shifted) against
//   BlitUnscaled of the same layer with the same Chr (goal: at most 1.1x);
// - mode 18 through a 256-entry parameter map and the demo's radial map
//   picture, its ripple half way out, against BlitUnscaled (goal: at most
//   2x: its writes scatter);
// both for a stand picture's look (source alpha) and a faded layer's (alpha
// blend at 128); and mode 20 with 8 x 8 cells of 16 samples each, timed
// alone (goal: within 1 ms, a sixteenth of a 16 ms frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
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
constexpr int32_t kLayer = 1, kMapSurf = 2, kPage = kWorkPage0;
constexpr int32_t kPalSlot = 0, kTableSlot = 1, kMapSlot = 2;
constexpr int kDrawsPerTurn = 5;

uint32_t* Pixels(int32_t id) { return reinterpret_cast<uint32_t*>(Graphics.SurfTable[id]->store); }

void RandomLayer(int32_t id, uint32_t seed, bool opaque) {
  std::mt19937 rng(seed);
  for (uint32_t* p = Pixels(id); p < Pixels(id) + kW * kH; ++p) *p = opaque ? rng() | 0xFF000000u : rng();
}

// The demo's ripple map: blue 255 at the centre falling by 255 over 320
// pixels, green the direction in sevenths of a turn, red full.
void RadialMap(int32_t id) {
  uint32_t* p = Pixels(id);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const double dx = x - kW / 2, dy = y - kH / 2, r = std::hypot(dx, dy);
      const double turn = std::atan2(dy, dx) / (2 * M_PI) + (dy < 0 ? 1.0 : 0.0);
      const uint32_t blue = static_cast<uint32_t>(std::max(0.0, 255 - r * 255 / 320));
      const uint32_t green = (static_cast<uint32_t>(turn * 7 + 0.5) % 8) << 5 | 16;
      p[y * kW + x] = 0xFFFF0000u | green << 8 | blue;
    }
}

struct Scene {
  Scene() {
    ResetGraphicsState();
    ResetEffects();
    DXGLcreateSurf(kPage, kW, kH, 0);
    DXGLcreateSurf(kLayer, kW, kH, 0);
    DXGLcreateSurf(kMapSurf, kW, kH, 0);
    RandomLayer(kPage, 2, true);
    RandomLayer(kLayer, 1, false);
    RadialMap(kMapSurf);
  }
  ~Scene() {
    Graphics.CurrentDrawChr = nullptr;
    SetBlitPath(kDefaultBlitPath);
    ResetEffects();
    ResetGraphicsState();
  }
};

BlitPath PathOf(const benchmark::State& state) { return state.range(0) ? BlitPath::Portable : BlitPath::Sse2; }
std::string PathName(const benchmark::State& state) { return state.range(0) ? "portable" : "SSE2"; }

const GfxRect kAll{0, 0, kW, kH};
const int32_t kZero[4] = {0, 0, 0, 0};
const int32_t kFull[4] = {255, 255, 255, 255};

int Draw(int mode, int32_t p0, int32_t* params) {
  return BlitTable[kBlitSlotExtended + mode](kPage, &kAll, &kAll, kZero, kLayer, &kAll, &kAll, kFull, p0, 0, 0,
                                             params, kZero, 0, kNoColourKey);
}
void Unscaled() {
  BlitUnscaled(kPage, &kAll, &kAll, kZero, kLayer, &kAll, &kAll, kFull, 0, 0, 0, nullptr, kZero, 0, kNoColourKey);
}

// range(1): 0 a stand picture's look, 1 a layer faded to half.
ChrRecord LookOf(const benchmark::State& state) {
  ChrRecord c = NewChrRecord();
  c.drawModeBits = 0x10001;
  if (state.range(1)) {
    c.blendMode = kBlendAlpha;
    c.alpha = 128;
    c.drawModeBits = 0x10003;
  }
  return c;
}
std::string LookName(const benchmark::State& state) { return state.range(1) ? "alpha 128" : "source alpha"; }

template <class Ours, class Peer>
void Compare(benchmark::State& state, const std::string& title, const char* peer, double goal, Ours ours, Peer theirs) {
  paired::Options options;
  options.pairs = 15;
  const std::string label = PathName(state) + (state.range(1) >= 0 ? ", " + LookName(state) : "");
  paired::Run(
      state, {title + " (" + label + ")", "ours", peer, goal, 1e6 / kDrawsPerTurn, "us_per_draw", label},
      [&] {
        for (int i = 0; i < kDrawsPerTurn; ++i) ours();
        benchmark::ClobberMemory();
      },
      [&] {
        for (int i = 0; i < kDrawsPerTurn; ++i) theirs();
        benchmark::ClobberMemory();
      },
      options);
}

void BM_PaletteMapAgainstLoop(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  RandomLayer(kLayer, 1, true);
  uint8_t* block = AllocDataBlock(kPalSlot, 256 * 4);
  std::mt19937 rng(3);
  std::vector<uint32_t> palette(256);
  for (uint32_t& e : palette) e = rng();
  std::memcpy(block, palette.data(), 256 * 4);
  const ChrRecord look = NewChrRecord();
  Graphics.CurrentDrawChr = &look;
  int32_t params[kExtDrawParamCount - 1] = {kPalSlot, 256, 0xFF, 0, 0};
  std::vector<uint32_t> peerPage(Pixels(kPage), Pixels(kPage) + kW * kH);
  const uint32_t* layer = Pixels(kLayer);
  Compare(state, "Mode 19 / a plain palette loop", "loop", 1.2, [&] { Draw(19, 0, params); },
          [&] {
            uint32_t* d = peerPage.data();
            const uint32_t* pal = palette.data();
            for (int32_t i = 0; i < kW * kH; ++i) d[i] = pal[layer[i] & 0xFF];
          });
}

void BM_RasterAgainstUnscaled(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  const ChrRecord look = LookOf(state);
  Graphics.CurrentDrawChr = &look;
  AllocRstExTable(kTableSlot, kH);
  const int32_t wave[kRstExAutoValues] = {8, 0, 900};
  RstExAuto(kTableSlot, kRstExSine, 0, kH, wave);
  int32_t params[kExtDrawParamCount - 1] = {kTableSlot, 0, 0, 0, 0, 0};
  Compare(state, "Mode 22 / BlitUnscaled", "unscaled", 1.1, [&] { Draw(22, 0, params); }, [&] { Unscaled(); });
}

void BM_DisplaceAgainstUnscaled(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  const ChrRecord look = LookOf(state);
  Graphics.CurrentDrawChr = &look;
  // 256 entries: red 2 bits (amplitude), green 3 (direction), blue 3 (fall-
  // off); the ripple's front 250 from the centre, as the demo has it half
  // way.
  BuildPrmMap(kMapSlot, 2, 3, 3, 4);
  int32_t params[kExtDrawParamCount - 1] = {kMapSlot, 3, 3, 2, 250 - 255, 0, 0};
  Compare(state, "Mode 18 / BlitUnscaled", "unscaled", 2.0, [&] { Draw(18, kMapSurf, params); },
          [&] { Unscaled(); });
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
  state.counters["median_us"] = median;
  state.SetLabel(PathName(state) + ", 8 x 8 cells of 16 samples, goal <= 1000 us: " + (median <= 1000 ? "met" : "NOT met"));
  paired::SummaryLines().push_back("Mode 20 over 800 x 600 (" + PathName(state) + ")" + std::string(30, ' ') +
                                   paired::Figure(median) + " us a draw  goal <= 1000 us: " +
                                   (median <= 1000 ? "met" : "NOT met"));
}

}  // namespace

PAIRED_BENCHMARK(BM_PaletteMapAgainstLoop)->Args({0, -1})->Args({1, -1})->Unit(benchmark::kMicrosecond);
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
