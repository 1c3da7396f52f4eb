// The blitter core and the composition:
// - the source-alpha blit of an 800 x 600 layer against pixman's OVER of
//   the same pixels, turn about (goal: at most 1.0x pixman's time), for
//   random pixels (no shortcut for either) and for a picture-like layer
//   (clear margins, an opaque body, soft edges). pixman takes premultiplied
//   pixels, so it gets the layer premultiplied, as a caller of it keeps
//   pictures: colour 0 wherever alpha is 0, which it may skip as our blitter
//   skips those pixels of the straight layer;
// - the scaled blit 400 x 300 -> 800 x 600, plain and mirrored;
// - a typical scene composed whole: a background, three 400 x 600 alpha
//   pictures, an 800 x 200 window at alpha 200 and a cursor (goal: 1 ms).
// Each runs on the SSE2 path; the portable path is timed beside it.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/chr.h"
#include "graphics/compose.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "base/reset.h"
#include "script/chr_scripts.h"
#include "paired_report.h"
#include "shell/cursor_state.h"
#include "shell/shell_state.h"

namespace {

constexpr int32_t kW = 800, kH = 600;

uint32_t* Pixels(int32_t id) { return reinterpret_cast<uint32_t*>(Graphics.SurfTable[id]->store); }

// Random colours and alphas, or a stand picture's shape.
void FillLayer(int32_t id, bool pictureLike, uint32_t seed) {
  std::mt19937 rng(seed);
  SurfRecord* s = Graphics.SurfTable[id];
  uint32_t* p = Pixels(id);
  for (int32_t y = 0; y < s->height; ++y) {
    for (int32_t x = 0; x < s->width; ++x) {
      uint32_t v = rng() & 0x00FFFFFFu;
      uint32_t a = rng() >> 24;
      if (pictureLike) {
        const int32_t dx = x - s->width / 2, dy = y - s->height / 2;
        const int64_t r2 = int64_t(dx) * dx * 4 + int64_t(dy) * dy;
        const int64_t body = int64_t(s->width / 3) * (s->width / 3) * 4;
        a = r2 < body ? 255 : r2 < body + body / 4 ? static_cast<uint32_t>(255 - 255 * (r2 - body) / (body / 4)) : 0;
      }
      p[static_cast<size_t>(y) * s->width + x] = (a << 24) | v;
    }
  }
}

// The layer as pixman takes it: each colour scaled by its alpha.
std::vector<uint32_t> Premultiplied(int32_t id) {
  const SurfRecord* s = Graphics.SurfTable[id];
  std::vector<uint32_t> out(Pixels(id), Pixels(id) + static_cast<size_t>(s->width) * s->height);
  for (uint32_t& v : out) {
    const uint32_t a = v >> 24;
    auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
    v = (a << 24) | (scale((v >> 16) & 0xFF) << 16) | (scale((v >> 8) & 0xFF) << 8) | scale(v & 0xFF);
  }
  return out;
}

struct Scene {
  Scene() {
    ResetGraphicsState();
    DXGLcreateSurf(kWorkPage0, kW, kH, 0);
  }
  ~Scene() { ResetGraphicsState(); }
};

void SetPath(benchmark::State& state) {
  const BlitPath path = state.range(0) ? BlitPath::Portable : BlitPath::Sse2;
  SetBlitPath(path);
  state.SetLabel(path == BlitPath::Sse2 ? "SSE2" : "portable");
}

void BlitLayer(benchmark::State& state, bool pictureLike) {
  Scene scene;
  SetPath(state);
  DXGLcreateSurf(1, kW, kH, 0);
  FillLayer(1, pictureLike, 1);
  FillLayer(kWorkPage0, false, 2);
  ChrRecord chr{};
  chr.alpha = 255;
  chr.tone = kUntoned;
  chr.blendMode = kBlendCopy;
  chr.drawModeBits = 0x10001;  // the source pixels' own alpha
  Graphics.CurrentDrawChr = &chr;
  const GfxRect r{0, 0, kW, kH};
  const int32_t zero[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    BlitUnscaled(kWorkPage0, &r, &r, nullptr, 1, &r, &r, nullptr, 0, 0, 0, nullptr, zero, 0, kNoColourKey);
    benchmark::ClobberMemory();
  }
  Graphics.CurrentDrawChr = nullptr;
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void PixmanOver(benchmark::State& state, bool pictureLike) {
  Scene scene;
  DXGLcreateSurf(1, kW, kH, 0);
  FillLayer(1, pictureLike, 1);
  FillLayer(kWorkPage0, false, 2);
  std::vector<uint32_t> layer = Premultiplied(1);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, layer.data(), kW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, Pixels(kWorkPage0), kW * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

// Both on the same layer, each blending into a page of its own; a turn is
// ten blits, so that it lasts long enough for the clock.
void BM_AlphaBlitAgainstPixman(benchmark::State& state) {
  Scene scene;
  SetBlitPath(BlitPath::Sse2);
  const bool pictureLike = state.range(0) != 0;
  DXGLcreateSurf(1, kW, kH, 0);
  FillLayer(1, pictureLike, 1);
  FillLayer(kWorkPage0, false, 2);
  std::vector<uint32_t> pixmanPage(Pixels(kWorkPage0), Pixels(kWorkPage0) + kW * kH);
  std::vector<uint32_t> layer = Premultiplied(1);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, layer.data(), kW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, pixmanPage.data(), kW * 4);
  ChrRecord chr{};
  chr.alpha = 255;
  chr.tone = kUntoned;
  chr.drawModeBits = 0x10001;
  Graphics.CurrentDrawChr = &chr;
  const GfxRect r{0, 0, kW, kH};
  const int32_t zero[4] = {0, 0, 0, 0};
  constexpr int kBlitsPerTurn = 10;
  paired::Options options;
  options.pairs = 21;
  paired::Run(
      state,
      {pictureLike ? "Alpha blit, picture-like layer / pixman OVER" : "Alpha blit, random pixels / pixman OVER", "ours",
       "pixman", 1.0, 1e6 / kBlitsPerTurn, "us_per_blit", pictureLike ? "picture-like layer" : "random pixels"},
      [&] {
        for (int i = 0; i < kBlitsPerTurn; ++i)
          BlitUnscaled(kWorkPage0, &r, &r, nullptr, 1, &r, &r, nullptr, 0, 0, 0, nullptr, zero, 0, kNoColourKey);
        benchmark::ClobberMemory();
      },
      [&] {
        for (int i = 0; i < kBlitsPerTurn; ++i)
          pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
      },
      options);
  Graphics.CurrentDrawChr = nullptr;
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

void BM_AlphaBlitRandom(benchmark::State& state) { BlitLayer(state, false); }
void BM_PixmanOverRandom(benchmark::State& state) { PixmanOver(state, false); }
void BM_AlphaBlitPicture(benchmark::State& state) { BlitLayer(state, true); }
void BM_PixmanOverPicture(benchmark::State& state) { PixmanOver(state, true); }

void BM_ScaledBlit(benchmark::State& state) {
  Scene scene;
  SetPath(state);
  const bool mirrored = state.range(1) != 0;
  DXGLcreateSurf(1, 400, 300, 0);
  FillLayer(1, true, 3);
  ChrRecord chr{};
  chr.alpha = 255;
  chr.tone = kUntoned;
  chr.drawModeBits = 0x10001;
  Graphics.CurrentDrawChr = &chr;
  const GfxRect d{0, 0, kW, kH};
  const GfxRect s = mirrored ? GfxRect{399, 0, -1, 300} : GfxRect{0, 0, 400, 300};
  const int32_t zero[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    BlitScaled(kWorkPage0, &d, &d, nullptr, 1, &s, nullptr, nullptr, 0, 0, 0, nullptr, zero, 0, kNoColourKey);
    benchmark::ClobberMemory();
  }
  Graphics.CurrentDrawChr = nullptr;
  state.SetLabel(std::string(state.range(0) ? "portable" : "SSE2") + (mirrored ? " mirrored" : " plain"));
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_TypicalScene(benchmark::State& state) {
  Scene scene;
  SetPath(state);
  DXGLcreateSurf(10, kW, kH, 0);
  FillLayer(10, false, 4);
  for (uint32_t* p = Pixels(10); p < Pixels(10) + kW * kH; ++p) *p |= 0xFF000000u;
  ChrRecord* bg = CreateChr(0);
  bg->sourceSurface = 10;
  bg->sourceWidth = kW;
  bg->sourceHeight = kH;
  bg->shown = 1;
  for (int i = 0; i < 3; ++i) {
    DXGLcreateSurf(11 + i, 400, 600, 0);
    FillLayer(11 + i, true, 5 + i);
    ChrRecord* c = CreateChr(1 + i);
    c->sourceSurface = 11 + i;
    c->sourceWidth = 400;
    c->sourceHeight = 600;
    c->x = i * 200;
    c->priority = 10 + i;
    c->drawModeBits = 0x10001;
    c->shown = 1;
  }
  DXGLcreateSurf(14, kW, 200, 0);
  FillLayer(14, false, 9);
  ChrRecord* window = CreateChr(10);
  window->sourceSurface = 14;
  window->sourceWidth = kW;
  window->sourceHeight = 200;
  window->y = 400;
  window->priority = 100;
  window->alpha = 200;
  window->blendMode = kBlendAlpha;
  window->shown = 1;
  DXGLcreateSurf(kCursorPictureSurface, 32, 32, 0);
  DXGLcreateSurf(kCursorSaveSurface, 32, 32, 0);
  DXGLfillRect(kCursorPictureSurface, nullptr, 0xFFFFFFFFu);
  CursorMode = 1;
  CursorFrameTable[0][0] = CursorFrame{0, 0, 0, 0, 32, 32, 0, 0};
  CursorPosition = {300, 300};
  for (auto _ : state) {
    Graphics.RedrawAllFlag = 1;
    ComposeFrame(1);
    benchmark::ClobberMemory();
  }
  ResetRecord(Shell.cursor);
}

}  // namespace

PAIRED_BENCHMARK(BM_AlphaBlitAgainstPixman)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlphaBlitRandom)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOverRandom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlphaBlitPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOverPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledBlit)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalScene)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

PAIRED_BENCHMARK_MAIN();
