// The colour and blur filters on an 800 x 600 picture:
// - ColFilter's sepia in place against a plain loop of ours mapping the same
//   pixels through three 256-entry byte tables (the same work at its memory
//   floor); goal: at most 1.2 x;
// - the blur's summed-area table (kind 1) and box average (kind 2) at
//   r = 1, 8 and 64 against memcpy of the table's 7702416 bytes; goals:
//   kinds 1 and 2 together at most 4 x the copy and within 2 ms, kind 2
//   flat across the radii (within 1.2 x);
// - the reciprocal table's first build, timed apart.
// Each pair runs turn about (paired.h) on the same input, timed by the
// thread's CPU clock.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "effects/filters.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "paired_report.h"

namespace {

constexpr int32_t kW = 800, kH = 600;
constexpr int32_t kPicture = 1, kTable = 2, kOutput = 3, kMask = 4;

paired::Options CpuPairs() {
  paired::Options options;
  options.pairs = 15;
  options.clock = paired::ThreadCpuSeconds;
  return options;
}

void FillRandom(int32_t id, uint32_t seed) {
  std::mt19937 rng(seed);
  SurfRecord* s = GetSurf(id);
  for (int32_t y = 0; y < s->height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(s->store + static_cast<size_t>(y) * s->pitch);
    for (int32_t x = 0; x < s->width; ++x) row[x] = rng();
  }
}

struct Pictures {
  Pictures() {
    ResetGraphicsState();
    DXGLcreateSurf(kPicture, kW, kH, 0);
    DXGLcreateSurf(kTable, 4 * (kW + 1), kH + 1, 0);
    DXGLcreateSurf(kOutput, kW, kH, 0);
    FillRandom(kPicture, 1);
  }
  ~Pictures() { ResetGraphicsState(); }
};

void BM_SepiaAgainstTableLoop(benchmark::State& state) {
  Pictures pictures;
  SurfRecord* pic = GetSurf(kPicture);
  std::vector<uint8_t> peer(pic->store, pic->store + static_cast<size_t>(pic->pitch) * kH);
  uint8_t blue[256], green[256], red[256];
  for (int v = 0; v < 256; ++v) blue[v] = static_cast<uint8_t>(v * 90 / 128), green[v] = static_cast<uint8_t>(v * 105 / 128),
                                red[v] = static_cast<uint8_t>(v);
  const ColorFilterSettings sepia = ColFilterSettings(255, kColFilterSepia, nullptr);
  paired::Run(
      state, {"ColFilter sepia, 800 x 600 / three byte tables", "sepia", "tables", 1.2, 1e6, "us"},
      [&] {
        ApplyColorFilter(kPicture, kPicture, sepia);
        benchmark::ClobberMemory();
      },
      [&] {
        uint8_t* p = peer.data();
        for (size_t i = 0; i < peer.size(); i += 4) {
          p[i] = blue[p[i]];
          p[i + 1] = green[p[i + 1]];
          p[i + 2] = red[p[i + 2]];
        }
        benchmark::ClobberMemory();
      },
      CpuPairs());
}
PAIRED_BENCHMARK(BM_SepiaAgainstTableLoop)->Unit(benchmark::kMicrosecond);

void BM_BlurAgainstCopy(benchmark::State& state) {
  Pictures pictures;
  const int32_t radii[2] = {static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(0))};
  const size_t tableBytes = static_cast<size_t>(GetSurf(kTable)->pitch) * (kH + 1);
  std::vector<uint8_t> copy(tableBytes);
  BlurReciprocal(1, 1);  // the table of reciprocals exists before timing
  const std::string title = std::string("Blur kinds 1 + 2, r = ").append(std::to_string(radii[0])).append(" / memcpy of the table");
  const paired::Result r = paired::Run(
      state, {title, "blur", "copy", 4.0, 1e6, "us", std::to_string(tableBytes) + " bytes copied"},
      [&] {
        ApplyBlur(1, kTable, kPicture, nullptr);
        ApplyBlur(2, kOutput, kTable, radii);
        benchmark::ClobberMemory();
      },
      [&] {
        std::memcpy(copy.data(), GetSurf(kTable)->store, tableBytes);
        benchmark::ClobberMemory();
      },
      CpuPairs());
  // The blur has a goal of its own besides the ratio: within 2 ms.
  if (r.ok()) state.counters["blur_within_2ms"] = r.engineSeconds <= 0.002;
}
PAIRED_BENCHMARK(BM_BlurAgainstCopy)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

// Kind 2 at r = 8 and r = 64 against r = 1, turn about: the ratios show it
// flat (goal: within 1.2 x).
void BM_BlurFlatAcrossRadii(benchmark::State& state) {
  Pictures pictures;
  ApplyBlur(1, kTable, kPicture, nullptr);
  const int32_t r1[2] = {1, 1};
  const int32_t radius = static_cast<int32_t>(state.range(0));
  const int32_t rn[2] = {radius, radius};
  const std::string title = std::string("Blur kind 2, r = ").append(std::to_string(radius)).append(" / r = 1");
  const std::string engine = std::string("r").append(std::to_string(radius));
  paired::Run(
      state, {title, engine, "r1", 1.2, 1e6, "us"},
      [&] {
        ApplyBlur(2, kOutput, kTable, rn);
        benchmark::ClobberMemory();
      },
      [&] {
        ApplyBlur(2, kOutput, kTable, r1);
        benchmark::ClobberMemory();
      },
      CpuPairs());
}
PAIRED_BENCHMARK(BM_BlurFlatAcrossRadii)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

// Kind 3 with a mask that keeps a band sharp and blurs the rest up to r = 16.
void BM_BlurMasked(benchmark::State& state) {
  Pictures pictures;
  ApplyBlur(1, kTable, kPicture, nullptr);
  DXGLcreateSurf(kMask, kW, kH, 0);
  FillRandom(kMask, 2);
  const int32_t params[kBlurMaskParams] = {kMask, 0, 0, 128, 0, 16, 16, 32, 16, 32};
  for (auto _ : state) ApplyBlur(3, kOutput, kTable, params);
}
BENCHMARK(BM_BlurMasked)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_ReciprocalTableBuild(benchmark::State& state) {
  for (auto _ : state) {
    BuildBlurReciprocalTable();
    benchmark::ClobberMemory();
  }
  state.SetLabel("1023 x 1023 entries");
}
BENCHMARK(BM_ReciprocalTableBuild)->Unit(benchmark::kMillisecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
