// The colour and blur filters on an 800 x 600 picture:
// - ColFilter's sepia in place against a plain loop of ours mapping the same
//   pixels through three 256-entry byte tables (the same work at its memory
//   floor); goal: at most 1.2 x;
// - the blur's summed-area table (kind 1) and box average (kind 2) at
//   r = 1, 8 and 64 against memcpy of the table's 7702416 bytes; goals:
//   kinds 1 and 2 together at most 4 x the copy and within 2 ms, kind 2
//   flat across the radii (within 1.2 x);
// - the reciprocal table's first build, timed apart.
// A pair runs turn about in every iteration on the same input, timed by
// the same clock; the counters give the median ratio and its spread (the
// 25th to 75th percentile of the iterations' ratios).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "effects/filters.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"

namespace {

constexpr int32_t kW = 800, kH = 600;
constexpr int32_t kPicture = 1, kTable = 2, kOutput = 3, kMask = 4;

using Clock = std::chrono::steady_clock;
double Micros(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

void FillRandom(int32_t id, uint32_t seed) {
  std::mt19937 rng(seed);
  SurfRecord* s = GetSurf(id);
  for (int32_t y = 0; y < s->height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(s->store + static_cast<size_t>(y) * s->pitch);
    for (int32_t x = 0; x < s->width; ++x) row[x] = rng();
  }
}

// Median and quartiles of the per-iteration ratios into the counters.
void ReportRatios(benchmark::State& state, std::vector<double> ratios, const char* name) {
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  const auto at = [&](double q) { return ratios[static_cast<size_t>(q * static_cast<double>(ratios.size() - 1))]; };
  state.counters[name] = at(0.5);
  state.counters[std::string(name) + "_p25"] = at(0.25);
  state.counters[std::string(name) + "_p75"] = at(0.75);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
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
  std::vector<double> ours, tables, ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ApplyColorFilter(kPicture, kPicture, sepia);
    const auto t1 = Clock::now();
    uint8_t* p = peer.data();
    for (size_t i = 0; i < peer.size(); i += 4) {
      p[i] = blue[p[i]];
      p[i + 1] = green[p[i + 1]];
      p[i + 2] = red[p[i + 2]];
    }
    const auto t2 = Clock::now();
    benchmark::ClobberMemory();
    ours.push_back(Micros(t0, t1));
    tables.push_back(Micros(t1, t2));
    ratios.push_back(ours.back() / tables.back());
  }
  state.counters["ours_us"] = Median(ours);
  state.counters["tables_us"] = Median(tables);
  ReportRatios(state, ratios, "ratio");
}
BENCHMARK(BM_SepiaAgainstTableLoop)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_BlurAgainstCopy(benchmark::State& state) {
  Pictures pictures;
  const int32_t radii[2] = {static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(0))};
  const size_t tableBytes = static_cast<size_t>(GetSurf(kTable)->pitch) * (kH + 1);
  std::vector<uint8_t> copy(tableBytes);
  BlurReciprocal(1, 1);  // the table of reciprocals exists before timing
  std::vector<double> build, box, copies, ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ApplyBlur(1, kTable, kPicture, nullptr);
    const auto t1 = Clock::now();
    ApplyBlur(2, kOutput, kTable, radii);
    const auto t2 = Clock::now();
    std::memcpy(copy.data(), GetSurf(kTable)->store, tableBytes);
    const auto t3 = Clock::now();
    benchmark::ClobberMemory();
    build.push_back(Micros(t0, t1));
    box.push_back(Micros(t1, t2));
    copies.push_back(Micros(t2, t3));
    ratios.push_back((build.back() + box.back()) / copies.back());
  }
  state.counters["kind1_us"] = Median(build);
  state.counters["kind2_us"] = Median(box);
  state.counters["copy_us"] = Median(copies);
  ReportRatios(state, ratios, "ratio");
  state.SetLabel(std::to_string(tableBytes) + " bytes copied");
}
BENCHMARK(BM_BlurAgainstCopy)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// Kind 2 at r = 8 and r = 64 against r = 1, turn about: the ratios show it flat.
void BM_BlurFlatAcrossRadii(benchmark::State& state) {
  Pictures pictures;
  ApplyBlur(1, kTable, kPicture, nullptr);
  const int32_t r1[2] = {1, 1}, r8[2] = {8, 8}, r64[2] = {64, 64};
  std::vector<double> ratio8, ratio64;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ApplyBlur(2, kOutput, kTable, r1);
    const auto t1 = Clock::now();
    ApplyBlur(2, kOutput, kTable, r8);
    const auto t2 = Clock::now();
    ApplyBlur(2, kOutput, kTable, r64);
    const auto t3 = Clock::now();
    benchmark::ClobberMemory();
    ratio8.push_back(Micros(t1, t2) / Micros(t0, t1));
    ratio64.push_back(Micros(t2, t3) / Micros(t0, t1));
  }
  ReportRatios(state, ratio8, "r8_over_r1");
  ReportRatios(state, ratio64, "r64_over_r1");
}
BENCHMARK(BM_BlurFlatAcrossRadii)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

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

BENCHMARK_MAIN();
