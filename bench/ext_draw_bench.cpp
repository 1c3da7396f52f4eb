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
// - mode 23 with both filters (goal: within 2 ms).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "effects/effects_state.h"
#include "effects/effects_view.h"
#include "graphics/blit.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"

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

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// Times `ours` and `peer` turn about, once each per iteration.
template <class Ours, class Peer>
void TurnAbout(benchmark::State& state, Ours ours, Peer peer, const std::string& label) {
  std::vector<double> tOurs, tPeer, ratio;
  auto timed = [](auto& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  };
  bool oursFirst = true;
  for (auto _ : state) {
    // Which goes first changes every iteration, so neither always finds
    // the caches as the other left them.
    double o, p;
    if (oursFirst) {
      o = timed(ours);
      p = timed(peer);
    } else {
      p = timed(peer);
      o = timed(ours);
    }
    oursFirst = !oursFirst;
    tOurs.push_back(o);
    tPeer.push_back(p);
    ratio.push_back(o / p);
  }
  state.counters["ours_us"] = Percentile(tOurs, 0.5);
  state.counters["peer_us"] = Percentile(tPeer, 0.5);
  state.counters["ratio"] = Percentile(ratio, 0.5);
  state.counters["ratio_p10"] = Percentile(ratio, 0.1);
  state.counters["ratio_p90"] = Percentile(ratio, 0.9);
  state.SetLabel(label);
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
  TurnAbout(
      state, [&] { Draw(0, 0, params); },
      [&] { pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH); },
      std::string(PathName(PathOf(state))) + " vs pixman solid OVER");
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
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, Pixels(kLayer), kW * 4);
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, Pixels(kMaskSurf), kW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, peerPage.data(), kW * 4);
  TurnAbout(
      state, [&] { Draw(2, kMaskSurf, params); },
      [&] { pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH); },
      std::string(PathName(PathOf(state))) + " vs pixman OVER through a mask");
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
  TurnAbout(
      state, [&] { Draw(1, 0, params); }, [&] { Unscaled(); },
      std::string(PathName(PathOf(state))) + " " + LookName(state) + " vs BlitUnscaled");
}

void BM_ThresholdAgainstUnscaled(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  const ChrRecord look = LayerLook(state);
  Graphics.CurrentDrawChr = &look;
  const bool all = state.range(2) != 0;
  int32_t params[kExtDrawParamCount - 1] = {1, 0, 0, 0, 0, all ? 0 : 128, all ? 0 : 256};
  TurnAbout(
      state, [&] { Draw(34, kMaskSurf, params); }, [&] { Unscaled(); },
      std::string(PathName(PathOf(state))) + " " + LookName(state) + (all ? " every pixel" : " half the page") +
          " vs BlitUnscaled");
}

void BM_Blur(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  const ChrRecord look = Look(kBlendCopy, 255, 0x10001);
  Graphics.CurrentDrawChr = &look;
  int32_t params[kExtDrawParamCount - 1] = {0, 1900, 1900};
  std::vector<double> t;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Draw(23, 0, params);
    t.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    benchmark::ClobberMemory();
  }
  state.counters["median_us"] = Percentile(t, 0.5);
  state.counters["p90_us"] = Percentile(t, 0.9);
  state.SetLabel(std::string(PathName(PathOf(state))) + " both filters");
}

}  // namespace

BENCHMARK(BM_FillAgainstPixman)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskAgainstPixman)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveAgainstUnscaled)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThresholdAgainstUnscaled)
    ->Args({0, 0, 0})
    ->Args({0, 0, 1})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Args({1, 0, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blur)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
