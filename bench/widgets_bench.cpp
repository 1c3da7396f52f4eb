// The widget menus' per-step update and their clearing, each turn about
// against a peer doing the reads and writes the update cannot avoid:
// - a settings screen (one menu of 20 animated items with hit pictures and
//   four triggers each, one under the mouse, the triggers' four buttons
//   pressed) against the
//   20 ChrPixelAtMouse calls with each record saved, its source swapped and
//   put back, and 20 SetChrCell calls; goal: at most 2 x, under 20 us;
// - the worst case, 64 menus of 64 such items with 32 triggers each, against
//   the same peer over 4096 items; goal: at most 2 x, under 1 ms;
// - MenuCtrl 0xFFFF against a memset of the table; goal: at most 1.1 x.
// Turns are timed by the thread's CPU clock, so that the time the machine
// gives other work weighs on neither side.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>

#include "base/input_state.h"
#include "base/reset.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "menus/menus_state.h"
#include "menus/widget_menus.h"
#include "paired_report.h"
#include "script/chr_scripts.h"

namespace {

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr int32_t kLook = 10, kHit = 11;

void Start() {
  ResetMenusState();
  ResetChrTable();
  ResetGraphicsState();
  ResetRecord(InputLayer);
  CursorPosition = CursorPoint{105, 105};
  MousePosition.x = 105;
  MousePosition.y = 105;
}

int32_t Ctl(int32_t menu, int32_t sub, std::initializer_list<int32_t> p) {
  int i = 0;
  for (int32_t v : p) MenuParams.integers[i++] = v;
  return ExecMenuCtrl(menu, sub, MenuParams.integers, MenuParams.strings, "");
}

// Item n's Chr: there are fewer sprites than the worst case's 4096 items,
// so items share them from the 1500th on.
int32_t ChrOf(int n) { return 1 + n % (kSpriteChrCount - 1); }

// `menus` menus of `items` items each, one Chr per item (ids from 1), laid
// out on a grid of 16 x 16 cells; item 0 of menu 0 under the mouse. Every
// item blinks between two cells while hovered and has `triggers` triggers
// on the pressed mask, all due.
void Build(int menus, int items, int triggers) {
  Start();
  DXGLcreateSurf(kLook, 32, 16, 0);
  DXGLfillRect(kLook, nullptr, 0xFF808080u);
  const CellRect looks[2] = {{0, 0, 16, 16, 0, 0}, {16, 0, 16, 16, 0, 0}};
  DXGLsetCellTable(kLook, looks, 2, 1);
  DXGLcreateSurf(kHit, 16, 16, 0);
  DXGLfillRect(kHit, nullptr, 0xFF000001u);
  const CellRect hit[1] = {{0, 0, 16, 16, 0, 0}};
  DXGLsetCellTable(kHit, hit, 1, 1);
  for (int m = 0; m < menus; ++m) {
    Ctl(m, kMenuDefine, {0, 0x1000002, 0});
    for (int k = 0; k < items; ++k) {
      const int32_t id = ChrOf(m * items + k);
      ChrRecord* c = ChrAt(id) ? ChrAt(id) : CreateChr(id);
      c->sourceSurface = kLook;
      c->sourceWidth = c->sourceHeight = 16;
      c->x = 100 + 16 * ((id - 1) % 40);
      c->y = 100 + 16 * ((id - 1) / 40 % 30);
      c->shown = 1;
      Ctl(m, kItemDefine, {k, 2, 0x1000002, id});
      int32_t* it = &WidgetMenu.words[m][WidgetItemBase(k)];
      it[kWiPicture] = kLook;
      it[kWiHitPicture] = kHit;
      const int32_t row3[8] = {0, 0, 4, 0, 1, 0, 4, -2};
      std::memcpy(it + kWiAnimation + 4 * 8 * 3, row3, sizeof row3);
      for (int t = 0; t < triggers; ++t) {
        it[kWiTriggers + 4 * t] = 0x1000000 | 0x10000 | 0x12;  // hovered: step value 1 up
        it[kWiTriggers + 4 * t + 1] = 1000;
      }
    }
  }
  for (int i = 0; i < kButtonMaskCount; ++i) LogicalButtons[i] = 0;
  // The buttons of the triggers pressed: every trigger is due, and those of
  // the item under the mouse fire.
  LogicalButtons[kButtonsPressed] = triggers == 32 ? 0xFFFFFFFFu : (1u << triggers) - 1;
}

// The reads and writes any update makes: each item's hit read through its
// hit picture, record saved and put back, and its cell.
void PeerOf(int items) {
  uint32_t any = 0;
  for (int n = 0; n < items; ++n) {
    const int32_t id = ChrOf(n);
    ChrRecord* c = ChrAt(id);
    const ChrRecord saved = *c;
    c->sourceSurface = kHit;
    SetChrCell(id, 0, kHit);
    c->colourKey = 0;
    any |= ChrPixelAtMouse(id);
    *c = saved;
    SetChrCell(id, 0, kLook);
  }
  benchmark::DoNotOptimize(any);
}

void Compare(benchmark::State& state, const char* title, int menus, int items, int triggers, int runs, double goal) {
  Build(menus, items, triggers);
  UpdateWidgetMenus();
  if (!(WidgetMenu.words[0][WidgetItemBase(0) + kWiState] & kWiHovered)) {
    state.SkipWithError("item 0 is not under the mouse");
    return;
  }
  paired::Options options;
  options.pairs = 31;
  options.clock = ThreadSeconds;
  const int total = menus * items;
  paired::Run(
      state, {title, "update", "peer", goal, 1e6 / runs, "us"},
      [runs] {
        for (int r = 0; r < runs; ++r) UpdateWidgetMenus();
      },
      [runs, total] {
        for (int r = 0; r < runs; ++r) PeerOf(total);
      },
      options);
  Start();
}

void BM_SettingsScreen(benchmark::State& state) {
  Compare(state, "UpdateWidgetMenus, 20 items / 20 reads and cells", 1, 20, 4, 1000, 2.0);
}
PAIRED_BENCHMARK(BM_SettingsScreen)->Unit(benchmark::kMicrosecond);

void BM_WorstCase(benchmark::State& state) {
  Compare(state, "UpdateWidgetMenus, 64 x 64 items / 4096 reads and cells", 64, 64, 32, 10, 2.0);
}
PAIRED_BENCHMARK(BM_WorstCase)->Unit(benchmark::kMicrosecond);

void BM_ClearAll(benchmark::State& state) {
  Start();
  paired::Options options;
  options.pairs = 31;
  options.clock = ThreadSeconds;
  constexpr int kRuns = 20;
  paired::Run(
      state, {"MenuCtrl 0xFFFF / memset of the table", "clear", "memset", 1.1, 1e6 / kRuns, "us"},
      [] {
        for (int r = 0; r < kRuns; ++r) benchmark::DoNotOptimize(Ctl(5, kMenuClearAll, {}));
      },
      [] {
        for (int r = 0; r < kRuns; ++r) {
          std::memset(&WidgetMenu, 0, sizeof WidgetMenu);
          benchmark::ClobberMemory();
        }
      },
      options);
}
PAIRED_BENCHMARK(BM_ClearAll)->Unit(benchmark::kMicrosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
