// The geometry modes on an 800 x 600 alpha picture, each path of the
// kernels, against pixman in the same run, turn about (paired.h):
// - mode 3 turning the picture by 5461 angle units (30 degrees) about its
//   centre, against pixman's OVER through a nearest-filter affine
//   transform of the same angle on the same pixels (goal: at most 1.0x);
// - mode 21 drawing the picture through a ripple grid of 50 x 37 cells,
//   against the same pixman call: both take one source pixel per
//   destination pixel (goal: at most 1.0x).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "effects/effects_state.h"
#include "effects/effects_view.h"
#include "effects/warp_grids.h"
#include "graphics/blit.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "paired_report.h"

namespace {

constexpr int32_t kW = 800, kH = 600;
constexpr int32_t kPicture = 1, kPage = kWorkPage0, kGridSlot = 4;
constexpr int32_t kAngle = 5461;  // 30 degrees

uint32_t* Pixels(int32_t id) { return reinterpret_cast<uint32_t*>(Graphics.SurfTable[id]->store); }

// A picture of soft blobs over a clear ground, as stand pictures are: its
// alpha runs from 0 to 255.
void AlphaPicture(int32_t id) {
  std::mt19937 rng(3);
  uint32_t* p = Pixels(id);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const double v = 0.5 + 0.25 * std::sin(x * 0.031) + 0.25 * std::cos(y * 0.027 + x * 0.011);
      const uint32_t a = static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255);
      p[y * kW + x] = (a << 24) | (rng() & 0xFFFFFF);
    }
}

struct Scene {
  Scene() {
    ResetGraphicsState();
    ResetEffects();
    DXGLcreateSurf(kPage, kW, kH, 0);
    DXGLcreateSurf(kPicture, kW, kH, 0);
    std::mt19937 rng(2);
    for (uint32_t* p = Pixels(kPage); p < Pixels(kPage) + kW * kH; ++p) *p = rng() | 0xFF000000u;
    AlphaPicture(kPicture);
    look = NewChrRecord();
    look.drawModeBits = 0x10001;  // the picture's own alpha
    look.sourceWidth = kW;
    look.sourceHeight = kH;
    Graphics.CurrentDrawChr = &look;
  }
  ~Scene() {
    Graphics.CurrentDrawChr = nullptr;
    SetBlitPath(kDefaultBlitPath);
    ResetEffects();
    ResetGraphicsState();
  }
  ChrRecord look;
};

BlitPath PathOf(const benchmark::State& state) { return state.range(0) ? BlitPath::Portable : BlitPath::Sse2; }
const char* PathName(BlitPath p) { return p == BlitPath::Sse2 ? "SSE2" : "portable"; }

constexpr int kDrawsPerTurn = 5;

template <class Engine, class Peer>
void Compare(benchmark::State& state, const std::string& title, Engine engine, Peer peer) {
  paired::Options options;
  options.pairs = 21;
  paired::Run(
      state, {title + ", " + PathName(PathOf(state)), "ours", "pixman", 1.0, 1e6 / kDrawsPerTurn, "us_per_draw",
              PathName(PathOf(state))},
      [&] {
        for (int i = 0; i < kDrawsPerTurn; ++i) engine();
        benchmark::ClobberMemory();
      },
      [&] {
        for (int i = 0; i < kDrawsPerTurn; ++i) peer();
        benchmark::ClobberMemory();
      },
      options);
}

// pixman's side: the picture premultiplied, turned by the same angle about
// the same centre, nearest samples, OVER the page's copy.
class PixmanTurn {
 public:
  PixmanTurn() : page_(Pixels(kPage), Pixels(kPage) + kW * kH), picture_(Pixels(kPicture), Pixels(kPicture) + kW * kH) {
    for (uint32_t& p : picture_) {
      const uint32_t a = p >> 24;
      uint32_t v = a << 24;
      for (int c = 0; c < 3; ++c) v |= ((((p >> (8 * c)) & 0xFF) * a + 127) / 255) << (8 * c);
      p = v;
    }
    dst_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, page_.data(), kW * 4);
    src_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, picture_.data(), kW * 4);
    // Destination to source: the inverse turn about the centre.
    const double t = kAngle * 2 * M_PI / 65536, c = std::cos(t), s = std::sin(t), cx = kW / 2.0, cy = kH / 2.0;
    auto fx = [](double v) { return static_cast<pixman_fixed_t>(std::lround(v * 65536)); };
    pixman_transform_t m = {{{fx(c), fx(s), fx(cx - c * cx - s * cy)},
                             {fx(-s), fx(c), fx(cy + s * cx - c * cy)},
                             {0, 0, pixman_fixed_1}}};
    pixman_image_set_transform(src_, &m);
    pixman_image_set_filter(src_, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  ~PixmanTurn() {
    pixman_image_unref(src_);
    pixman_image_unref(dst_);
  }
  PixmanTurn(const PixmanTurn&) = delete;
  PixmanTurn& operator=(const PixmanTurn&) = delete;
  void operator()() { pixman_image_composite32(PIXMAN_OP_OVER, src_, nullptr, dst_, 0, 0, 0, 0, 0, 0, kW, kH); }

 private:
  std::vector<uint32_t> page_, picture_;
  pixman_image_t *dst_ = nullptr, *src_ = nullptr;
};

const GfxRect kAll{0, 0, kW, kH};
const int32_t kZero[4] = {0, 0, 0, 0};

int Draw(int mode, int32_t* params) {
  return BlitTable[kBlitSlotExtended + mode](kPage, &kAll, &kAll, kZero, kPicture, &kAll, &kAll, kZero, 0, 0, 0,
                                             params, kZero, 0, kNoColourKey);
}

void BM_RotatedAgainstPixman(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  int32_t params[kExtDrawParamCount - 1] = {kAngle, kW / 2, kH / 2};
  PixmanTurn peer;
  Compare(state, "BlitRotated 800 x 600 by 30 degrees", [&] { Draw(3, params); }, [&] { peer(); });
}

void BM_GridWarpAgainstPixman(benchmark::State& state) {
  Scene scene;
  SetBlitPath(PathOf(state));
  // 50 x 37 cells (51 x 38 points) of a ripple about the centre.
  AllocPDiv16Grid(kGridSlot, 51, 38);
  const int32_t ripple[12] = {kW / 2, kH / 2, 9000, 6, 64, 0, 0, -1};
  FillPDiv16Grid(kGridSlot, 16, ripple);
  int32_t params[kExtDrawParamCount - 1] = {kGridSlot, 0, 0, 50, 37};
  PixmanTurn peer;
  Compare(state, "BlitGridWarp 800 x 592 through a ripple", [&] { Draw(21, params); }, [&] { peer(); });
}

}  // namespace

PAIRED_BENCHMARK(BM_RotatedAgainstPixman)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
PAIRED_BENCHMARK(BM_GridWarpAgainstPixman)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

PAIRED_BENCHMARK_MAIN();
