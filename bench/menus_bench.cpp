// The menus' hit tests, each turn about against a peer doing the same reads:
// - one run of Menu over 32 items with a hit picture, all under the mouse,
//   against the 32 ChrPixelAtMouse calls of those items with each record
//   saved, its source swapped and put back (the work Menu cannot avoid);
//   goal: at most 1.3 x;
// - MWBTUpdate of 32 buttons on four hit maps (eight a map, nothing under
//   the mouse, so every map is read) against four ChrPixelAtMouse and 32
//   SetChrCell calls; goal: at most 1.2 x.
// A turn is 1000 runs, so that it lasts for the clock: the thread's CPU
// clock, so that the time the machine gives other work weighs on neither.
#include "base/input_state.h"
#include "base/reset.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "menus/hit_map_buttons.h"
#include "menus/menus_state.h"
#include "menus/sprite_menus.h"
#include "paired_report.h"
#include "script/chr_scripts.h"
#include "script/registers.h"

namespace {

constexpr int kRunsPerTurn = 1000;

constexpr int32_t kItemPicture = 10, kHitPicture = 11, kButtonPicture = 12, kMapPicture = 13;

void Start() {
  ResetMenusState();
  ResetChrTable();
  ResetGraphicsState();
  ResetRecord(InputLayer);
  CursorPosition = CursorPoint{110, 110};
  MousePosition.x = 110;
  MousePosition.y = 110;
}

ChrRecord* Place(int32_t id, int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h) {
  ChrRecord* c = CreateChr(id);
  c->sourceSurface = surface;
  c->sourceWidth = w;
  c->sourceHeight = h;
  c->x = x;
  c->y = y;
  c->shown = 1;
  return c;
}

void BM_MenuOf32ItemsAgainstPixelReads(benchmark::State& state) {
  Start();
  DXGLcreateSurf(kItemPicture, 32, 32, 0);
  DXGLcreateSurf(kHitPicture, 32, 32, 0);
  DXGLfillRect(kHitPicture, nullptr, 0xFF000001u);
  for (int32_t i = 0; i < kMenuItemCount; ++i) {
    Place(100 + i, kItemPicture, 100, 100, 32, 32);
    SetSpriteMenuItem(MenuSet, i, 100 + i, 1);
  }
  if (RunSpriteMenu(SpriteMenuKind::Menu, 32, 200, 0, kHitPicture, -1) != true ||
      !(MenuSet.itemFlags[31] & kItemHovered)) {
    state.SkipWithError("the items are not under the mouse");
    return;
  }
  paired::Options options;
  options.pairs = 31;
  options.clock = paired::ThreadCpuSeconds;
  paired::Run(
      state, {"Menu of 32 items / their 32 pixel reads", "menu", "reads", 1.3, 1e9 / kRunsPerTurn, "ns"},
      [] {
        for (int r = 0; r < kRunsPerTurn; ++r)
          benchmark::DoNotOptimize(RunSpriteMenu(SpriteMenuKind::Menu, 32, 200, 0, kHitPicture, -1));
      },
      [] {
        for (int r = 0; r < kRunsPerTurn; ++r) {
          uint32_t any = 0;
          for (int32_t i = 0; i < kMenuItemCount; ++i) {
            ChrRecord* c = ChrAt(100 + i);
            const ChrRecord saved = *c;
            c->sourceSurface = kHitPicture;
            c->colourKey = 0;
            any |= ChrPixelAtMouse(100 + i);
            *c = saved;
          }
          benchmark::DoNotOptimize(any);
        }
      },
      options);
  Start();
}
PAIRED_BENCHMARK(BM_MenuOf32ItemsAgainstPixelReads)->Unit(benchmark::kMicrosecond);

void BM_HitMapButtonsAgainstReadsAndCells(benchmark::State& state) {
  Start();
  DXGLcreateSurf(kButtonPicture, 64, 8, 0);
  CellRect cells[8] = {};
  for (int i = 0; i < 8; ++i) cells[i] = CellRect{8 * i, 0, 8, 8, 0, 0};
  DXGLsetCellTable(kButtonPicture, cells, 8, 1);
  DXGLcreateSurf(kMapPicture, 200, 200, 0);
  for (int32_t m = 0; m < 4; ++m) Place(300 + m, kMapPicture, 0, 0, 200, 200);
  for (int32_t i = 0; i < kHitMapButtonCount; ++i) {
    Place(200 + i, kButtonPicture, 8 * i, 300, 8, 8);
    SetHitMapButton(i, 200 + i, 0, 300 + i / 8);
  }
  RegisterFile[kHitMapEnabledRegister] = -1;
  const uint32_t masks[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  paired::Options options;
  options.pairs = 31;
  options.clock = paired::ThreadCpuSeconds;
  paired::Run(
      state, {"MWBTUpdate of 32 buttons / 4 reads, 32 cells", "update", "peer", 1.2, 1e9 / kRunsPerTurn, "ns"},
      [&] {
        for (int r = 0; r < kRunsPerTurn; ++r) {
          UpdateHitMapButtons(32, masks, 0);
          benchmark::DoNotOptimize(RegisterFile[kHitMapHoverRegister]);
        }
      },
      [] {
        for (int r = 0; r < kRunsPerTurn; ++r) {
          uint32_t any = 0;
          for (int32_t m = 0; m < 4; ++m) any |= ChrPixelAtMouse(300 + m);
          for (int32_t i = 0; i < kHitMapButtonCount; ++i) SetChrCell(200 + i, 2, -1);
          benchmark::DoNotOptimize(any);
        }
      },
      options);
  Start();
}
PAIRED_BENCHMARK(BM_HitMapButtonsAgainstReadsAndCells)->Unit(benchmark::kMicrosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
