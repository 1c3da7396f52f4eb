// The chip pass over a full scene: preset 2 (twinkles) on sprites 0 to 1499,
// with four spawns a step, warmed up until every sprite is taken, so that
// 1500 particles live and the spawns find no sprite. Against Eigen doing, on the same
// particles' positions and the same view and projection matrices, the
// projection's matrix work alone: three 4 x 4 single-precision row-vector
// transforms and two normalisations per particle. Goal: the whole pass
// (motion, random jitter, projection, sprites, boxes, the two sweeps of the
// table) within 3 x that time. The two run turn about (paired.h).
#include <Eigen/Dense>

#include <cstring>
#include <vector>

#include "effects/chip_commands.h"
#include "effects/chips.h"
#include "effects/effects_state.h"
#include "effects/saved_chip.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "paired_report.h"
#include "platform/process.h"
#include "script/random.h"
#include "support/operands.h"

namespace {

using RowVector = Eigen::Matrix<float, 1, 4>;
// The machine is shared: CPU time leaves out the time others take, and a
// turn of ten passes keeps the clock's microseconds fine enough.
constexpr int kPassesATurn = 10;
double CpuSeconds() { return static_cast<double>(PlatformProcessCpuMicros()) / 1e6; }
using Matrix = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

Matrix ToEigen(const Matrix4& m) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r(i, j) = m.m[i][j];
  return r;
}

struct Scene {
  int32_t particles = 0;
  Scene() {
    ResetGraphicsState();
    ResetEffects();
    DXGLcreateSurf(5, 8, 8, 0);
    RandomAState = 7;
    RegisterFile[100] = 0;
    Operands().Ints({100, 2, 0, 1, 1500, 5, 65536}).Run(RunChipAlloc);
    // Four spawns a step outrun the deaths: the sprites run out first.
    Operands().Ints({1, kChipSpawnCount, 4, 0}).Run(RunChipPrm);
    for (int k = 0; k < 800; ++k) UpdateChips();
    particles = ChipLiveCount() - 1;
  }
  ~Scene() {
    ResetEffects();
    ResetGraphicsState();
  }
};

void BM_ChipPassAgainstEigen(benchmark::State& state) {
  Scene scene;
  if (scene.particles < 1400) {
    state.SkipWithError("the scene did not fill");
    return;
  }
  // The peer's input: the particles' positions as the pass finds them.
  std::vector<RowVector> points;
  for (int32_t id = 1; id <= kChipCount; ++id) {
    const int32_t* w = GetChipRecord(id)->words;
    if (w[kChipOwner] > 0 && w[kChipOwner] != id)
      points.push_back(RowVector(w[kChipPosition] / 256.0f, w[kChipPosition + 1] / 256.0f,
                                 w[kChipPosition + 2] / 256.0f, 1.0f));
  }
  const Matrix view = ToEigen(ChipView().viewMatrix), projection = ToEigen(ChipView().projection);
  float sink = 0;
  paired::Options options;
  options.pairs = 31;
  options.clock = CpuSeconds;
  paired::Run(
      state, {"Chip pass, 1500 twinkles / Eigen's matrix work, CPU time", "pass", "eigen", 3.0, 1e6 / kPassesATurn, "us"},
      [] {
        for (int k = 0; k < kPassesATurn; ++k) UpdateChips();
      },
      [&] {
        for (int k = 0; k < kPassesATurn; ++k)
        for (const RowVector& p : points) {
          const RowVector v = p * view;
          const RowVector s = (RowVector(1.0f, 0.0f, v(2), 1.0f) * projection).normalized();
          const RowVector n = (v * projection).normalized();
          sink += s(0) + n(0) + n(1) + n(2);
        }
        benchmark::DoNotOptimize(sink);
      },
      options);
  state.counters["particles"] = scene.particles;
}
PAIRED_BENCHMARK(BM_ChipPassAgainstEigen)->Unit(benchmark::kMicrosecond);

// The restore's warm-up: a saved twinkle emitter put back with its 400
// passes (the scene builds from nothing to about 800 particles); the
// sprites' table is emptied before each.
void BM_RestoreWarmUp(benchmark::State& state) {
  Scene scene;
  uint8_t saved[kChipRecordBytes];
  std::memcpy(saved, GetChipRecord(1)->words, sizeof saved);
  for (auto _ : state) {
    ResetChrTable();
    RestoreSavedChipRecord(saved, 400);
  }
  state.counters["particles"] = ChipLiveCount() - 1;
}
BENCHMARK(BM_RestoreWarmUp)->Unit(benchmark::kMillisecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
