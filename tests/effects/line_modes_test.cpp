// The thick line and the polyline: the quad's own cases through DrawChr,
// the mix by blend mode, then random lines against the oracle on both kernel
// paths, and the polyline's rows, placement and limits.
#include <cstring>
#include <random>

#include "effects/data_blocks.h"
#include "ext_draw_fixture.h"
#include "geometry_oracle.h"

namespace {

constexpr int32_t kDst = 2, kOut = 3;
constexpr uint32_t kBack = 0xFF204060u;

class LineModes : public ExtDrawTest {
 protected:
  // Chr 10 in mode m at (x, y), no picture, with the parameters given.
  static ChrRecord* LineChr(int32_t mode, std::initializer_list<int32_t> params, int32_t x = 0, int32_t y = 0) {
    return ModeChr(10, mode, -1, 0, 0, 1, 1, x, y, params);
  }
  // The pixels of a row of the destination that differ from the back colour.
  static std::vector<int32_t> Changed(int32_t id, int32_t y) {
    std::vector<int32_t> xs;
    for (int32_t x = 0; x < Graphics.SurfTable[id]->width; ++x)
      if (Px(id, x, y) != kBack) xs.push_back(x);
    return xs;
  }
  static std::vector<int32_t> Run(int32_t from, int32_t to) {
    std::vector<int32_t> xs;
    for (int32_t x = from; x <= to; ++x) xs.push_back(x);
    return xs;
  }
};

TEST_F(LineModes, TheQuadCoversItsBandAndNothingElse) {
  const uint32_t colour = 0xFFC08040u;
  const struct Case {
    const char* what;
    int32_t w, e1, e2;
    std::vector<int32_t> line8, line9, line10, line11, line12;
  } cases[] = {
      {"width 2", 2, 0, 0, {}, {}, Run(10, 19), Run(10, 19), {}},
      {"extensions of 1", 2, 1, 1, {}, {}, Run(9, 20), Run(9, 20), {}},
      {"extensions of -1", 2, -1, -1, {}, {}, Run(11, 18), Run(11, 18), {}},
      {"width 3: a ramp above", 3, 0, 0, {}, Run(10, 19), Run(10, 19), Run(10, 19), {}},
  };
  for (const Case& c : cases) {
    MakeSurf(kDst, 32, 16, kBack);
    LineChr(6, {0, static_cast<int32_t>(colour), 10, 10, 20, 10, c.w, c.e1, c.e2});
    DrawChr(kDst, 10, nullptr);
    EXPECT_EQ(Changed(kDst, 8), c.line8) << c.what;
    EXPECT_EQ(Changed(kDst, 9), c.line9) << c.what;
    EXPECT_EQ(Changed(kDst, 10), c.line10) << c.what;
    EXPECT_EQ(Changed(kDst, 11), c.line11) << c.what;
    EXPECT_EQ(Changed(kDst, 12), c.line12) << c.what;
    EXPECT_EQ(Px(kDst, 12, 10), colour) << c.what << ": full coverage takes the colour";
    if (c.w == 3) {
      // Coverage 63 on line 9: ws = (63 + 1) >> 1, wd = (256 - 63) >> 1.
      const auto mix = [](uint32_t s, uint32_t d) { return ((s * 32) >> 7) + ((d * 96) >> 7); };
      EXPECT_EQ(Px(kDst, 12, 9), Argb(mix(0xFF, 0xFF), mix(0xC0, 0x20), mix(0x80, 0x40), mix(0x40, 0x60)));
    }
  }
}

TEST_F(LineModes, NothingIsDrawnForAnEmptyLine) {
  const struct {
    const char* what;
    std::initializer_list<int32_t> params;
  } cases[] = {{"width 0", {0, -1, 2, 2, 20, 2, 0}},
               {"a point", {0, -1, 5, 5, 5, 5, 4}},
               {"shortened to nothing", {0, -1, 2, 2, 6, 2, 4, -3, -2}},
               {"a Chr without parameters", {}}};
  for (const auto& c : cases) {
    MakeSurf(kDst, 24, 8, kBack);
    LineChr(6, c.params);
    DrawChr(kDst, 10, nullptr);
    for (int32_t y = 0; y < 8; ++y) EXPECT_TRUE(Changed(kDst, y).empty()) << c.what << " line " << y;
  }
}

TEST_F(LineModes, TheMixByBlendMode) {
  // One fully covered pixel and one on the ramp (width 3, line 9), over
  // 0x40 in every channel, the colour 0x80 in every channel.
  const struct Case {
    const char* what;
    int32_t alpha, blend, tone;
    uint32_t toneColour;
    uint32_t full, ramp;
  } cases[] = {
      {"copy", 255, 0, 255, 0, 0x80808080, 0x50505050},
      // Alpha 128: ws = (255 x 128 / 255 + 1) >> 1 = 64, wd = (256 - 128) >> 1.
      {"alpha 128", 128, 1, 255, 0, 0x60606060, 0x48484848},
      {"add at 255", 255, 2, 255, 0, 0xC0C0C0C0, 0x60606060},
      // Subtract takes the colour whatever the alpha.
      {"subtract at 10", 10, 3, 255, 0, 0x00000000, 0x21212121},
      // Tone 0 with a white tone colour: F = 0, the offsets whole at full
      // coverage (alpha's offset is 0) and 63 / 255 of them on the ramp.
      {"tone 0", 255, 0, 0, 0xFFFFFF, 0x00FFFFFF, 0x306F6F6F},
  };
  for (const Case& c : cases) {
    MakeSurf(kDst, 32, 16, 0x40404040);
    ChrRecord* chr = LineChr(6, {0, static_cast<int32_t>(0x80808080u), 10, 10, 20, 10, 3});
    chr->alpha = c.alpha;
    chr->blendMode = c.blend;
    chr->tone = c.tone;
    chr->toneColour = c.toneColour;
    for (BlitPath path : {BlitPath::Sse2, BlitPath::Portable}) {
      if (!BlitPathAvailable(path)) continue;
      SetBlitPath(path);
      DXGLfillRect(kDst, nullptr, 0x40404040);
      DrawChr(kDst, 10, nullptr);
      EXPECT_EQ(Px(kDst, 12, 10), c.full) << c.what << std::hex << " got " << Px(kDst, 12, 10);
      EXPECT_EQ(Px(kDst, 12, 9), c.ramp) << c.what << std::hex << " got " << Px(kDst, 12, 9);
      EXPECT_EQ(Px(kDst, 12, 8), 0x40404040u) << c.what << ": coverage 0 leaves the pixel";
    }
  }
  SetBlitPath(kDefaultBlitPath);
}

TEST_F(LineModes, ALongLineKeepsItsWay) {
  // 3000 pixels: its unit vector and corners overflow 32 bits, and its
  // start lies far left of the page.
  MakeSurf(kDst, 48, 40, kBack);
  LineChr(6, {0, -1, -1000, 20, 2000, 20, 2});
  DrawChr(kDst, 10, nullptr);
  for (int32_t y = 0; y < 40; ++y) EXPECT_EQ(Changed(kDst, y), y == 20 || y == 21 ? Run(0, 47) : std::vector<int32_t>{}) << y;
  // Steep and long, from far above the page to far below it.
  MakeSurf(kDst, 48, 40, kBack);
  LineChr(6, {0, -1, 30, -2500, 30, 2500, 4});
  DrawChr(kDst, 10, nullptr);
  for (int32_t y = 0; y < 40; ++y) EXPECT_EQ(Changed(kDst, y), Run(28, 31)) << y;
}

// Random lines on a small page, with random looks and clips (alpha, tone,
// inverse weight and offsets also outside their usual ranges), on both
// paths, against the oracle.
TEST_F(LineModes, RandomLinesMatchTheOracle) {
  std::mt19937 rng(7);
  auto in = [&](int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(lo, hi)(rng));
  };
  constexpr int32_t kW = 48, kH = 40;
  MakeSurf(kDst, kW, kH);
  int drawn = 0;
  for (int round = 0; round < 800; ++round) {
    int32_t p[9] = {0, static_cast<int32_t>(rng())};
    const bool far = round % 10 == 0;
    for (int i = 2; i <= 5; ++i) p[i] = far ? in(-3000, 3000) : in(-10, 57);
    p[6] = in(0, 9);
    p[7] = in(-4, 4);
    p[8] = in(-4, 4);
    OracleLineLook look;
    look.blend = in(0, 4);
    look.alpha = round % 7 == 0 ? in(-300, 600) : in(1, 255);
    look.tone = round % 5 == 0 ? in(0, 254) : round % 11 == 0 ? in(-50, 400) : 255;
    look.inverse = round % 13 == 0 ? in(-100, 400) : in(0, 255);
    int32_t offsets[4] = {in(0, 255), in(0, 255), in(0, 255), in(0, 255)};
    if (round % 17 == 0) offsets[1] = in(-300, 300);
    for (int c = 0; c < 4; ++c) look.offsets[c] = offsets[c];
    const int32_t inverse[4] = {static_cast<int32_t>(look.inverse), 0, 0, 0};
    const GfxRect clip{in(-5, 20), in(-5, 20), in(20, 60), in(20, 50)};
    ChrRecord chr = NewChrRecord();
    chr.alpha = static_cast<int32_t>(look.alpha);
    chr.tone = static_cast<int32_t>(look.tone);
    chr.blendMode = static_cast<int32_t>(look.blend);

    OracleImage want{kW, kH, std::vector<uint32_t>(kW * kH)};
    for (uint32_t& v : want.px) v = rng();
    const std::vector<uint32_t> start = want.px;
    OracleThickLine(want, p, {clip.left, clip.top, clip.right, clip.bottom}, look);
    drawn += want.px != start;
    for (BlitPath path : {BlitPath::Sse2, BlitPath::Portable}) {
      if (!BlitPathAvailable(path)) continue;
      SetBlitPath(path);
      std::memcpy(Graphics.SurfTable[kDst]->store, start.data(), start.size() * 4);
      Graphics.CurrentDrawChr = &chr;
      const GfxRect none{0, 0, 0, 0};
      EXPECT_EQ(BlitTable[kBlitSlotExtended + 6](kDst, &none, &clip, inverse, -1, &none, nullptr, inverse, 0, 0, 0,
                                                 p + 1, offsets, 0, kNoColourKey),
                1);
      Graphics.CurrentDrawChr = nullptr;
      ASSERT_EQ(Pixels(kDst), want.px) << "round " << round << (path == BlitPath::Sse2 ? " (SSE2)" : " (portable)")
                                       << " line (" << p[2] << ", " << p[3] << ")-(" << p[4] << ", " << p[5]
                                       << ") width " << p[6];
    }
  }
  EXPECT_GT(drawn, 400);
  SetBlitPath(kDefaultBlitPath);
}

// --- The polyline, against the same segments drawn one by one.

struct PointRow {
  int32_t flags;
  float x, y;
};

void StorePoints(int32_t slot, const std::vector<PointRow>& rows) {
  uint8_t* b = AllocDataBlock(slot, rows.size() * 24);
  ASSERT_NE(b, nullptr);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::memcpy(b + 24 * i, &rows[i].flags, 4);
    std::memcpy(b + 24 * i + 4, &rows[i].x, 4);
    std::memcpy(b + 24 * i + 8, &rows[i].y, 4);
    std::memset(b + 24 * i + 12, 0xEE, 12);  // not read
  }
}

TEST_F(LineModes, APolylineDrawsItsRowsAsSegments) {
  struct Segment {
    int32_t x1, y1, x2, y2;
  };
  constexpr int32_t kEnd = 1, kSkip = static_cast<int32_t>(0x80000000u);
  const PointRow a{0, 2, 3}, b{0, 20, 3}, c{0, 20.9f, 15}, d{0, -0.5f, 15.5f};
  const struct Case {
    const char* what;
    std::vector<PointRow> rows;
    int32_t slot, first, count, angle;
    float scale;
    std::vector<Segment> want;  // Chr 10 stands at (4, 4)
  } cases[] = {
      {"three points, two segments", {a, b, c}, 1, 0, 3, 0, 1, {{6, 7, 24, 7}, {24, 7, 24, 19}}},
      {"fractions truncate toward zero", {c, d}, 1, 0, 2, 0, 1, {{24, 19, 4, 19}}},
      {"a skipped row joins its neighbours", {a, {kSkip | kEnd, 9, 9}, c}, 1, 0, 3, 0, 1, {{6, 7, 24, 19}}},
      {"bit 0 on the first point does not end", {{kEnd, 2, 3}, b, c}, 1, 0, 3, 0, 1, {{6, 7, 24, 7}, {24, 7, 24, 19}}},
      {"bit 0 later ends", {a, {kEnd, 20, 3}, c}, 1, 0, 3, 0, 1, {{6, 7, 24, 7}}},
      {"rows past the block are cut", {a, b, c}, 1, 1, 40, 0, 1, {{24, 7, 24, 19}}},
      {"rows before the block are cut", {a, b, c}, 1, -2, 4, 0, 1, {{6, 7, 24, 7}}},
      {"no rows", {a, b, c}, 1, 0, 0, 0, 1, {}},
      {"a slot outside the table", {a, b, c}, 40, 0, 3, 0, 1, {}},
      {"an empty slot", {a, b, c}, 2, 0, 3, 0, 1, {}},
      // Scale 2 and a quarter turn: (x, y) goes to (-2y, 2x).
      {"scale 2, a quarter turn", {{0, 3, 1}, {0, 10, 1}}, 1, 0, 2, 16384, 2, {{2, 10, 2, 24}}},
  };
  for (const Case& k : cases) {
    ReleaseDataBlock(2);
    StorePoints(1, k.rows);
    MakeSurf(kDst, 32, 32, kBack);
    MakeSurf(kOut, 32, 32, kBack);
    ChrRecord* chr = LineChr(7, {0, k.slot, k.first, k.count, k.angle, static_cast<int32_t>(0xFFFFD040u), 2, 1, 0}, 4, 4);
    chr->scaleX = chr->scaleY = k.scale;
    chr->alpha = 200;
    chr->blendMode = 1;
    DrawChr(kDst, 10, nullptr);
    ChrRecord* seg = ModeChr(11, 6, -1, 0, 0, 1, 1, 0, 0);
    seg->alpha = 200;
    seg->blendMode = 1;
    for (const Segment& g : k.want) {
      SetParams(*seg, {0, static_cast<int32_t>(0xFFFFD040u), g.x1, g.y1, g.x2, g.y2, 2, 1, 0});
      DrawChr(kOut, 11, nullptr);
    }
    EXPECT_EQ(Pixels(kDst), Pixels(kOut)) << k.what;
  }
}

}  // namespace
