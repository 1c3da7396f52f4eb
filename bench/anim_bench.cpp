// The animation channels' frame with all 20 channels on stand-move arcs over
// Chr targets, against a plain loop of ours computing the same arc, cosine
// and projection into 20 plain records (goal: within 1.5 x); and the
// cross-fade's capture (a fresh 800 x 600 surface filled from the page)
// against a fresh buffer of the same size filled by memcpy (goal: within
// 1.2 x). Each pair runs turn about (paired.h).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "effects/anim_channels.h"
#include "effects/effects_state.h"
#include "effects/saved_effects.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "paired_report.h"
#include "platform/process.h"
#include "script/chr_scripts.h"
#include "script/random.h"

namespace {

constexpr int kFramesATurn = 100;
constexpr int32_t kStandTarget = 30, kArc = 31, kFade = 40;
double CpuSeconds() { return static_cast<double>(PlatformProcessCpuMicros()) / 1e6; }

void Step(int32_t id, int32_t type, uint32_t flags, std::initializer_list<int32_t> params) {
  int32_t v[kAutoDBStepValues] = {};
  v[0] = static_cast<int32_t>(flags);
  int k = 1;
  for (int32_t p : params) v[k++] = p;
  SetAutoDBStep(id, type, v);
}

// Twenty Chrs at different places, each on a channel that sets its target
// and then swings on a looping arc for good.
struct ArcScene {
  ArcScene() {
    ResetGraphicsState();
    ResetEffects();
    ResetAnimChannels();
    Step(kStandTarget, kStepStandTarget, 0, {256, -200, 40, 256, 5});
    Step(kArc, kStepStandMove, kAutoDBStepLooping, {16, 1, 2, 10, 0});
    for (int i = 0; i < kAutoDBChannelCount; ++i) {
      ChrRecord* chr = CreateChr(i);
      chr->x = 100 + 25 * i, chr->y = 200 + 7 * i, chr->z = 256, chr->priority = 5;
      chr->scaleX = chr->scaleY = 1.0f;
      chr->work[0] = 400, chr->work[1] = 300;
      SetAutoDBTarget(i, kAutoDBTargetChr, i);
      const int32_t ids[8] = {kStandTarget, kArc, -1, -1, -1, -1, -1, -1}, d[8] = {0, 240, 0, 0, 0, 0, 0, 0};
      StartAutoDBChannel(i, ids, d);
    }
  }
  ~ArcScene() {
    ResetAnimChannels();
    ResetGraphicsState();
  }
};

// The plain loop: the same formulas on plain records.
struct PlainRecord {
  int32_t x, y, z, priority, cx, cy;
  float scaleX, scaleY;
  int32_t w[4];
  float w4, w5;
  int32_t elapsed;
};

int32_t Ease(int32_t start, int32_t target, int32_t e, int32_t d) {
  const int32_t c = FixedCos(e * 32768 / d);
  const int32_t l = (65537 - c) >> 1, k = 65536 - l;
  return (target * l + start * k + 32768) >> 16;
}

// The move's parameters as the channels hold them (read at run time, as the
// frame reads its step records).
struct PlainMove {
  int32_t f, t[4], d, p1, p2, p3;
};

void PlainFrame(PlainRecord (&r)[kAutoDBChannelCount], const PlainMove& m) {
  const int32_t f = m.f, d = m.d;
  const int32_t (&t)[4] = m.t;
  for (PlainRecord& p : r) {
    const int32_t e = ++p.elapsed;
    const int32_t z = Ease(p.w[2], t[2], e, d), prio = Ease(p.w[3], t[3], e, d);
    const float sx = static_cast<float>(p.w[0]), sy = static_cast<float>(p.w[1]);
    const float mx = (sx + static_cast<float>(t[0])) * 0.5f, my = (sy + static_cast<float>(t[1])) * 0.5f;
    const int64_t dx0 = p.w[0] - t[0], dy0 = p.w[1] - t[1];
    const float radius = 0.5f * static_cast<float>(std::sqrt(static_cast<double>(dx0 * dx0 + dy0 * dy0)));
    const float a = static_cast<float>(e) * std::numbers::pi_v<float> / static_cast<float>(d);
    const float k = static_cast<float>(std::sin(static_cast<double>(a))) *
                    (static_cast<float>(m.p1) / static_cast<float>(m.p2) + static_cast<float>(m.p3) / radius);
    const float c = static_cast<float>(std::cos(static_cast<double>(a)));
    const float dx = sx - mx, dy = sy - my;
    const int32_t x = static_cast<int32_t>(mx + dx * c - k * dy + 0.5f);
    const int32_t y = static_cast<int32_t>(my + dy * c + k * dx + 0.5f);
    p.x = f * x / z + p.cx;
    p.y = f * y / z + p.cy;
    p.z = z;
    p.priority = prio;
    p.scaleX = static_cast<float>(static_cast<double>(f) * p.w4 / z);
    p.scaleY = static_cast<float>(static_cast<double>(f) * p.w5 / z);
  }
}

void BM_ArcFrameAgainstPlainLoop(benchmark::State& state) {
  ArcScene scene;
  UpdateAutoDBChannels(-1);  // every channel past its target step, on its arc
  PlainRecord plain[kAutoDBChannelCount];
  for (int i = 0; i < kAutoDBChannelCount; ++i) {
    const AutoDBChannelRecord& c = AutoDBChannel[i];
    plain[i] = PlainRecord{0, 0, 0, 0, 400, 300, 1.0f, 1.0f, {c.work[0], c.work[1], c.work[2], c.work[3]},
                           std::bit_cast<float>(c.work[4]), std::bit_cast<float>(c.work[5]), c.elapsed};
  }
  PlainMove move{256, {-200, 40, 256, 5}, 240, 1, 2, 10};
  benchmark::DoNotOptimize(move);
  paired::Options options;
  options.pairs = 31;
  options.clock = CpuSeconds;
  paired::Run(
      state,
      {"Channel frame, 20 stand-move arcs on Chrs / a plain loop of the same formulas, CPU time", "frame", "plain",
       1.5, 1e6 / kFramesATurn, "us"},
      [] {
        for (int k = 0; k < kFramesATurn; ++k) UpdateAutoDBChannels(-1);
      },
      [&] {
        for (int k = 0; k < kFramesATurn; ++k) PlainFrame(plain, move);
        benchmark::DoNotOptimize(plain);
      },
      options);
  state.counters["channels"] = kAutoDBChannelCount;
}
PAIRED_BENCHMARK(BM_ArcFrameAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

// The capture frame alone: the cross-fade's first frame on a channel, the
// capture released (untimed) before the next turn.
void BM_CrossFadeCaptureAgainstMemcpy(benchmark::State& state) {
  ResetGraphicsState();
  ResetEffects();
  ResetAnimChannels();
  constexpr int32_t kPage = 60;
  constexpr size_t kBytes = 800 * 600 * 4;
  DXGLcreateSurf(kPage, 800, 600, 0);
  DXGLfillRect(kPage, nullptr, 0xFF336699);
  ThumbnailSource = kPage;
  Step(kFade, kStepCrossFade, 0, {});
  const uint8_t* page = GetSurf(kPage)->store;
  paired::Options options;
  options.pairs = 31;
  options.clock = paired::WallSeconds;
  paired::Run(
      state, {"Cross-fade capture, 800 x 600 / a fresh buffer filled by memcpy", "capture", "memcpy", 1.2, 1e6, "us"},
      [&](paired::Lap& lap) {
        const int32_t ids[8] = {kFade, -1, -1, -1, -1, -1, -1, -1}, d[8] = {30, 0, 0, 0, 0, 0, 0, 0};
        int ch = -1;
        StartAutoDBChannel(0, ids, d, &ch);
        lap.Start();
        UpdateAutoDBChannels(-1);
        lap.Stop();
        if (!GetSurf(993)) lap.Fail("no capture");
        StopAutoDBChannel(ch);
        FreeChr(1493);
        DXGLdestroySurf(993);
      },
      [&](paired::Lap& lap) {
        lap.Start();
        void* copy = std::calloc(kBytes, 1);
        std::memcpy(copy, page, kBytes);
        benchmark::DoNotOptimize(copy);
        lap.Stop();
        std::free(copy);
      },
      options);
  ResetAnimChannels();
  ResetGraphicsState();
}
PAIRED_BENCHMARK(BM_CrossFadeCaptureAgainstMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
