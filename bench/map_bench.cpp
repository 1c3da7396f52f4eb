// The map screen and the event roll against peers doing the same work in
// the same run, turn about, timed by one clock (paired.h):
// - one logic step of the map (sub-commands 241 and 242 over 14 markers,
//   the pointer on a marker) and its frame in phase 0x100 at t = 60 (the
//   800 x 600 map at alpha 113 over the page, the arrived highlight, ten
//   masked pins) against pixman's OVER of one 800 x 600 layer at the same
//   constant alpha (goal: at most 1.5x: the frame is one full-screen blend
//   and a few small ones);
// - the roll of 1024 events that pass the first four tests, into five
//   lists, through EvtCtrl 48 on a private random state, against a plain
//   loop of ours over the same records making the same draws (goal: at
//   most 1.2x).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/input_state.h"
#include "base/reset.h"
#include "effects/effects_state.h"
#include "graphics/chr.h"
#include "graphics/compose.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "paired_report.h"
#include "progress/global_save.h"
#include "progress/progress_state.h"
#include "script/random.h"
#include "script/registers.h"
#include "script/script_engine.h"
#include "simulation/evt_ctrl.h"
#include "simulation/evt_lists.h"
#include "simulation/evt_map.h"
#include "simulation/evt_tables.h"
#include "support/operands.h"

namespace {

constexpr int32_t kW = 800, kH = 600;
constexpr int32_t kPhaseRegister = 4000;

uint32_t* Pixels(int32_t id) { return reinterpret_cast<uint32_t*>(Graphics.SurfTable[id]->store); }

void RandomFill(int32_t id, uint32_t seed) {
  std::mt19937 rng(seed);
  SurfRecord* s = Graphics.SurfTable[id];
  for (uint32_t* p = Pixels(id); p < Pixels(id) + static_cast<size_t>(s->width) * s->height; ++p)
    *p = rng() | 0xFF000000u;
}

void Evt(std::initializer_list<int32_t> ops) { Operands().Ints(ops).Run(RunEvtCtrl); }

void ResetAll() {
  ResetEventTables();
  ResetEventLists();
  ResetChrTable();
  ResetGraphicsState();
  ResetEffects();
  ResetProgressState();
  ResetRecord(InputLayer);
  std::memset(RegisterFile, 0, sizeof RegisterFile);
}

// Ten places in a row, each with one event of the pin category; the pins'
// sheet of two 32 x 40 cells with its mask; the map, the hit picture and
// the two name plates.
struct MapScene {
  MapScene() {
    ResetAll();
    SetGlobalValue(25, 1);
    DXGLcreateSurf(kWorkPage0, kW, kH, 0);
    RandomFill(kWorkPage0, 1);
    DXGLcreateSurf(kMapMarkerSheet, 64, 40, 0);
    RandomFill(kMapMarkerSheet, 2);
    const CellRect cells[] = {{0, 0, 32, 40, 16, 40}, {32, 0, 32, 40, 16, 40}};
    DXGLsetCellTable(kMapMarkerSheet, cells, 2, 1);
    DXGLcreateSurf(kMapMarkerMask, 64, 40, 0);
    DXGLfillRect(kMapMarkerMask, nullptr, 0xFF0000C0u);
    DXGLcreateSurf(kMapBackdrop, kW, kH, 0);
    RandomFill(kMapBackdrop, 3);
    DXGLcreateSurf(kMapHitPicture, kW, kH, 0);
    for (int32_t s : {kMapHighlightSurface, kMapLeavingSurface}) {
      DXGLcreateSurf(s, 160, 48, 0);
      RandomFill(s, 4);
    }
    Operands().Ints({1, 1}).Str("none").Run(RunEvtCtrl);
    Operands().Ints({1, 2}).Str("pin").Run(RunEvtCtrl);
    Evt({2, 2, 0, 0, 4, 1, 4, -2, 0});
    Evt({2, 2, 1, 1, 4, -1, 0});
    for (int32_t i = 0; i < 10; ++i) {
      Operands()
          .Ints({3, 100 + i})
          .Str("p")
          .Ints({60 + 70 * i, 300 + 10 * i, 10 + i, 60 + 70 * i, 220, 0, -1, -1, -1, -1, -1, -1})
          .Run(RunEvtCtrl);
      Operands()
          .Int(4)
          .Str("e")
          .Ints({i + 1, -1, 2, 0, 100 + i, 2, -1, 0, 0, 0, 10, 0, 0, 0})
          .Run(RunEvtCtrl);
      Evt({25, 2, i + 1});
    }
    BuildMapMarkers();
    // The pointer on pin 3; the highlight has arrived there.
    CursorPosition = CursorPoint{270, 310};
    RegisterFile[kPhaseRegister + 1] = 0;
    PointMapMarkers(Regs());
    EvtMapMarkers[2].state = 0x200;
    Graphics.RedrawAllFlag = 1;
    ComposeFrame(1);
  }
  ~MapScene() { ResetAll(); }
  static MapPointRegisters Regs() {
    return {kPhaseRegister + 1, kPhaseRegister + 2, kPhaseRegister + 3, kPhaseRegister + 4, kPhaseRegister + 5,
            kPhaseRegister + 6};
  }
};

void BM_MapFrameAgainstPixman(benchmark::State& state) {
  MapScene scene;
  std::vector<uint32_t> peerPage(Pixels(kWorkPage0), Pixels(kWorkPage0) + kW * kH);
  std::vector<uint32_t> layer(Pixels(kMapBackdrop), Pixels(kMapBackdrop) + kW * kH);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, layer.data(), kW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, peerPage.data(), kW * 4);
  const pixman_color_t alpha{0, 0, 0, static_cast<uint16_t>(113 * 257)};
  pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
  paired::Options options;
  options.pairs = 21;
  paired::Run(
      state, {"Map step and frame / pixman OVER at alpha 113", "ours", "pixman", 1.5, 1e6, "us"},
      [&] {
        RegisterFile[kPhaseRegister] = static_cast<int32_t>(0x100u << 16 | 60u);
        StepMapMarkers(kPhaseRegister, -1);
        RegisterFile[kPhaseRegister + 1] = 0;
        PointMapMarkers(MapScene::Regs());
        ComposeFrame(1);
        benchmark::ClobberMemory();
      },
      [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
      },
      options);
  pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

// 1024 events on condition register 4001 (byte 0 is 1), into lists i % 5,
// groups i % 64 without a limit, chance 2 %.
constexpr int32_t kCondition = 4001, kState = 4002;

struct PeerList {
  int32_t index[16], time[16], count;
  int32_t group[64];
};

// The same five tests on the same records, written plainly.
void PeerRoll(const EvtRecord* events, int32_t n, PeerList* lists, uint32_t* state) {
  for (int32_t i = 0; i < n; ++i) {
    const EvtRecord& e = events[i];
    if (e.conditionRegister < 0 || static_cast<int8_t>(RegisterFile[e.conditionRegister] & 0xFF) <= 0) continue;
    const int32_t l = e.targetList & 0xFF;
    if (l > 4) continue;
    PeerList& list = lists[l];
    bool held = false;
    for (int32_t k = 0; k < list.count; ++k) held |= list.index[k] == i;
    if (held) continue;
    const int32_t g = e.categoryId;
    if (g >= 0 && g < 64 && e.groupLimit >= 0 && list.group[g] >= e.groupLimit) continue;
    if (list.count >= 15) continue;
    const uint32_t kept = RandomAState;
    RandomAState = *state;
    const uint32_t r = RandomA(100);
    *state = RandomAState;
    RandomAState = kept;
    if (static_cast<int64_t>(r) >= e.chance) continue;
    list.index[list.count] = i;
    list.time[list.count++] = e.duration;
    if (g >= 0 && g < 64) ++list.group[g];
  }
}

void BM_RollAgainstLoop(benchmark::State& state) {
  ResetAll();
  RegisterFile[kCondition] = 1;
  for (int32_t i = 0; i < 1024; ++i)
    Operands()
        .Int(4)
        .Str("e")
        .Ints({i, kCondition, i % 5, 0, 0, i % 64, -1, 0, 0, 0, 2, 10, 0, 0, 0})
        .Run(RunEvtCtrl);
  PeerList lists[5];
  uint32_t peerState = 0;
  paired::Options options;
  options.pairs = 21;
  paired::Run(
      state, {"Roll of 1024 events / a plain loop", "ours", "loop", 1.2, 1e6, "us"},
      [&](paired::Lap& lap) {
        Evt({16, -1});
        RegisterFile[kState] = 12345;
        lap.Start();
        Evt({48, kState, 0});
        lap.Stop();
        benchmark::ClobberMemory();
      },
      [&](paired::Lap& lap) {
        std::memset(lists, 0, sizeof lists);
        peerState = 12345;
        lap.Start();
        PeerRoll(EvtTables.events, EvtTables.eventCount, lists, &peerState);
        lap.Stop();
        benchmark::DoNotOptimize(lists);
      },
      options);
  // The same draws and the same admissions on both sides.
  bool same = peerState == static_cast<uint32_t>(RegisterFile[kState]);
  for (int l = 0; l < 5; ++l) {
    same = same && lists[l].count == EvtList.count[l];
    for (int k = 0; same && k < lists[l].count; ++k) same = lists[l].index[k] == EvtList.eventIndex[l][k];
  }
  if (!same) state.SkipWithError("the two rolls differ");
  ResetAll();
}

}  // namespace

PAIRED_BENCHMARK(BM_MapFrameAgainstPixman)->Unit(benchmark::kMicrosecond);
PAIRED_BENCHMARK(BM_RollAgainstLoop)->Unit(benchmark::kMicrosecond);

PAIRED_BENCHMARK_MAIN();
