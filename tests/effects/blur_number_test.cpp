// Extended modes 23 (the sideways blur) and 29 (a number from a strip of
// digit cells), drawn through DrawChr.
#include <climits>
#include <cstring>
#include <random>

#include "effects/blur.h"
#include "effects/effects_state.h"
#include "ext_draw_fixture.h"
#include "graphics/pixel_oracle.h"

namespace {

constexpr int32_t kSrc = 1, kDst = 2;

// --- The blur, from the formulas: both passes into rows A and B with their
// lead-ins, or one pass alone; T as defined, in double precision.
int32_t OracleLeadIn(int32_t k) {
  if (k == 0) return 0;
  return static_cast<int32_t>(std::log(2.0 / 3.0) / std::log(k / 2048.0)) / 2;
}

std::vector<uint32_t> OracleBlurLine(const std::vector<uint32_t>& p, int32_t p2, int32_t p3) {
  const int32_t w = static_cast<int32_t>(p.size());
  const int32_t k1 = p2 < 1 ? 0 : std::min(p2, 2047), k2 = p3 < 1 ? 0 : std::min(p3, 2047);
  std::vector<uint32_t> out(p.size());
  for (int c = 0; c < 4; ++c) {
    auto ch = [&](int32_t i) { return static_cast<int64_t>((p[i] >> (8 * c)) & 0xFF); };
    auto step = [](int64_t a, int64_t in, int64_t k) { return ((k * a) >> 11) + in * (2048 - k); };
    std::vector<int64_t> A(w), B(w);
    if (k1 && k2) {
      const int32_t sA = std::min(OracleLeadIn(k1), w - 1), sB = std::min(OracleLeadIn(k2), w - 1);
      int64_t a = ch(0) * 2048;
      for (int32_t i = 0; i <= w - 1 - sA; ++i) A[i] = a = step(a, ch(i + sA), k1);
      for (int32_t i = w - sA; i <= w - 1; ++i) A[i] = a = step(a, ch(w - 1), k1);
      int64_t b = ch(w - 1) * 2048;
      for (int32_t j = w - 1; j >= sB; --j) B[j] = b = step(b, ch(j - sB), k2);
      for (int32_t j = sB - 1; j >= 0; --j) B[j] = b = step(b, ch(0), k2);
      for (int32_t i = 0; i < w; ++i) out[i] |= static_cast<uint32_t>((A[i] + B[i]) >> 12) << (8 * c);
    } else if (k1) {
      int64_t a = ch(0) * 2048;
      for (int32_t i = 0; i < w; ++i) out[i] |= static_cast<uint32_t>((a = step(a, ch(i), k1)) >> 11) << (8 * c);
    } else {
      int64_t b = ch(w - 1) * 2048;
      for (int32_t j = w - 1; j >= 0; --j) out[j] |= static_cast<uint32_t>((b = step(b, ch(j), k2)) >> 11) << (8 * c);
    }
  }
  return out;
}

class BlurTest : public ExtDrawTest {
 protected:
  void TearDown() override {
    SetBlitPath(kDefaultBlitPath);
    ExtDrawTest::TearDown();
  }
  static void Fill(int32_t id, const std::vector<uint32_t>& px) {
    for (int32_t i = 0; i < static_cast<int32_t>(px.size()); ++i)
      SetPx(id, i % Graphics.SurfTable[id]->width, i / Graphics.SurfTable[id]->width, px[i]);
  }
};

TEST_F(BlurTest, LeadInTable) {
  const struct {
    int32_t k, t;
  } known[] = {{0, 0}, {1, 0}, {1672, 0}, {1673, 1}, {1900, 2}, {2000, 8}, {2024, 17}, {2046, 207}, {2047, 415}};
  for (const auto& e : known) EXPECT_EQ(BlurLeadIn(e.k), e.t) << e.k;
  for (int32_t k = 0; k < 2048; ++k) ASSERT_EQ(BlurLeadIn(k), OracleLeadIn(k)) << k;
}

TEST_F(BlurTest, BothPathsMatchTheFormulasOnRandomLines) {
  std::mt19937 rng(2301);
  const int32_t strengths[] = {-5, 0, 1, 1000, 1673, 2000, 2046, 2047, 5000};
  for (int32_t w : {1, 2, 3, 17, 208, 420}) {
    MakeSurf(kSrc, w, 3);
    MakeSurf(kDst, w, 3);
    std::vector<uint32_t> src(static_cast<size_t>(w) * 3);
    for (uint32_t& v : src) v = rng();
    Fill(kSrc, src);
    for (int32_t p2 : strengths) {
      for (int32_t p3 : strengths) {
        if (p2 < 1 && p3 < 1) continue;
        // Source alpha and blend 1 at 200: every channel reaches the page.
        ChrRecord* c = ModeChr(10, 23, kSrc, 0, 0, w, 3, 0, 0, {0, 0, p2, p3});
        c->drawModeBits = 0x10001;
        c->blendMode = kBlendAlpha;
        c->alpha = 200;
        StageInput in{200, 255, 1, 0x10001, {0, 0, 0, 0}, 0xFFFFFF};
        std::vector<uint32_t> want;
        std::vector<uint32_t> page(src.size());
        for (uint32_t& v : page) v = rng();
        for (int y = 0; y < 3; ++y) {
          const std::vector<uint32_t> line(src.begin() + y * w, src.begin() + (y + 1) * w);
          const std::vector<uint32_t> blurred = OracleBlurLine(line, p2, p3);
          for (int x = 0; x < w; ++x) want.push_back(OracleBlurPixel(page[y * w + x], blurred[x], in));
        }
        for (BlitPath path : {BlitPath::Sse2, BlitPath::Portable}) {
          if (!BlitPathAvailable(path)) continue;
          SetBlitPath(path);
          Fill(kDst, page);
          DrawChr(kDst, 10, nullptr);
          ASSERT_EQ(Pixels(kDst), want) << "w " << w << " P2 " << p2 << " P3 " << p3
                                        << (path == BlitPath::Sse2 ? " SSE2" : " portable");
        }
      }
    }
  }
}

TEST_F(BlurTest, ConstantLinesOnePixelLinesAndAStreakToTheRight) {
  MakeSurf(kSrc, 8, 1, 0xFF6496C8);
  MakeSurf(kDst, 8, 1);
  ChrRecord* c = ModeChr(10, 23, kSrc, 0, 0, 8, 1, 0, 0, {0, 0, 1900, 2047});
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Row(kDst, 0), std::vector<uint32_t>(8, 0xFF6496C8u));
  // One pixel wide: unchanged.
  c->sourceWidth = 1;
  SetPx(kSrc, 0, 0, 0xFF102030);
  DXGLfillRect(kDst, nullptr, 0);
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Px(kDst, 0, 0), 0xFF102030u);
  // A bright pixel under the rightward filter alone trails right only,
  // each step by 2000/2048.
  DXGLfillRect(kSrc, nullptr, 0xFF000000);
  SetPx(kSrc, 3, 0, 0xFFFFFFFF);
  c->sourceWidth = 8;
  Param(*c, 2) = 2000;
  Param(*c, 3) = 0;
  DXGLfillRect(kDst, nullptr, 0);
  DrawChr(kDst, 10, nullptr);
  std::vector<int> blue;
  for (uint32_t v : Row(kDst, 0)) blue.push_back(static_cast<int>(v & 0xFF));
  // a = 255 x 48 at the pixel, then a x 2000 >> 11 each step; out a >> 11.
  std::vector<int> want(8, 0);
  int64_t a = 255 * 48;
  for (int i = 3; i < 8; ++i, a = (2000 * a) >> 11) want[i] = static_cast<int>(a >> 11);
  EXPECT_EQ(blue, want);
  EXPECT_EQ(want[2], 0);
  EXPECT_GT(want[7], 0);
}

TEST_F(BlurTest, LeadInsOnA208PixelLineAndOpaqueWithTheChrAlpha) {
  MakeSurf(kSrc, 208, 1);
  MakeSurf(kDst, 208, 1);
  std::vector<uint32_t> line(208);
  for (int i = 0; i < 208; ++i) line[i] = 0x40000000u | (i << 16) | ((207 - i) << 8) | (i * 7 % 256);
  Fill(kSrc, line);
  // Draw-mode bit 1 (the Chr default): opaque output in blend 0.
  ModeChr(10, 23, kSrc, 0, 0, 208, 1, 0, 0, {0, 0, 2046, 2046});
  DrawChr(kDst, 10, nullptr);
  std::vector<uint32_t> want = OracleBlurLine(line, 2046, 2046);
  for (uint32_t& v : want) v |= 0xFF000000u;
  EXPECT_EQ(Row(kDst, 0), want);
}

TEST_F(BlurTest, WithoutStrengthsThePlainPictureWithoutItsKey) {
  MakeSurf(kSrc, 2, 1, 0xFF00FF00);
  MakeSurf(kDst, 2, 1);
  ChrRecord* c = ModeChr(10, 23, kSrc, 0, 0, 2, 1, 0, 0, {0, 0, 0, -3});
  c->colourKey = 0xFF00FF00;
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Row(kDst, 0), std::vector<uint32_t>(2, 0xFF00FF00u));
}

TEST_F(BlurTest, WorkingRowsAreKeptAndGrown) {
  MakeSurf(kSrc, 64, 2, 0xFF808080);
  MakeSurf(kDst, 64, 2);
  ChrRecord* c = ModeChr(10, 23, kSrc, 0, 0, 16, 2, 0, 0, {0, 0, 1000, 1000});
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Effects.BlurRows.capacity, 16);
  const int32_t* rows = Effects.BlurRows.acc.get();
  c->sourceWidth = 8;
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Effects.BlurRows.acc.get(), rows);  // not taken again for a shorter line
  c->sourceWidth = 64;
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Effects.BlurRows.capacity, 64);
  EXPECT_EQ(Row(kDst, 1), std::vector<uint32_t>(64, 0xFF808080u));
}

// --- The number: a strip of 12 cells of 2 x 1 pixels, cell g of colour
// 0xFF000000 + g + 1, read back glyph by glyph.

class NumberTest : public ExtDrawTest {
 protected:
  void SetUp() override {
    ExtDrawTest::SetUp();
    MakeSurf(kSrc, 24, 1);
    for (int g = 0; g < 12; ++g) {
      SetPx(kSrc, 2 * g, 0, 0xFF000000u + g + 1);
      SetPx(kSrc, 2 * g + 1, 0, 0xFF000000u + g + 1);
    }
    MakeSurf(kDst, 64, 1);
  }
  // The glyphs drawn, left to right, and the column of the first.
  static std::vector<int> Glyphs(int* first = nullptr) {
    std::vector<int> g;
    int at = -1;
    for (int x = 0; x < 64; x += 1) {
      const uint32_t v = Px(kDst, x, 0);
      if (v == 0) continue;
      if (at < 0) at = x;
      if ((x - at) % 2 == 0) g.push_back(static_cast<int>((v & 0xFF) - 1));
    }
    if (first) *first = at;
    return g;
  }
  // The number Chr at x 40: P1 .. P11 as given, glyphs 2 apart.
  ChrRecord* Number(std::initializer_list<int32_t> p1to11) {
    ChrRecord* c = ModeChr(10, 29, kSrc, 0, 0, 2, 1, 40, 0);
    int n = 1;
    for (int32_t v : p1to11) Param(*c, n++) = v;
    DXGLfillRect(kDst, nullptr, 0);
    DrawChr(kDst, 10, nullptr);
    return c;
  }
};

TEST_F(NumberTest, GlyphListsSignsPaddingAndAlignment) {
  const int32_t none = -1;
  struct Case {
    const char* what;
    std::initializer_list<int32_t> p;  // P1 to P11
    std::vector<int> glyphs;
    int first;  // column of the first glyph
  };
  const Case cases[] = {
      // P1, sign mode, sign place, align, pad, advance, number, extras P8-P11
      {"-42, sign next to the digits", {5, 0, 0, 0, 0, 2, -42, none, none, none, none}, {0, 0, 10, 4, 2}, 32},
      {"-42, sign at the far left", {5, 0, 1, 0, 0, 2, -42, none, none, none, none}, {10, 0, 0, 4, 2}, 32},
      {"12345 cut to 3", {3, 0, 0, 0, none, 2, 12345, none, none, none, none}, {3, 4, 5}, 36},
      {"0 with P2 1: no sign", {5, 1, 0, 0, none, 2, 0, none, none, none, none}, {0}, 40},
      {"0 with P2 2: plus", {5, 2, 0, 0, none, 2, 0, none, none, none, none}, {11, 0}, 38},
      {"-7 with P2 -1: no sign", {5, -1, 0, 0, none, 2, -7, none, none, none, none}, {7}, 40},
      {"P1 0 draws nothing", {0, 0, 0, 0, 0, 2, 5, none, none, none, none}, {}, -1},
      {"left-aligned", {5, 0, 0, -1, none, 2, 123, none, none, none, none}, {1, 2, 3}, 40},
      {"centred", {5, 0, 0, 1, none, 2, 123, none, none, none, none}, {1, 2, 3}, 38},
      {"the four extras", {9, 0, 0, 0, none, 2, 5, 6, 7, 8, 9}, {6, 7, 5, 8, 9}, 32},
      {"sign place 2: no sign glyph", {5, 1, 2, 0, 0, 2, 5, none, none, none, none}, {0, 0, 0, 0, 5}, 32},
      {"INT_MIN", {20, 0, 0, -1, none, 2, INT_MIN, none, none, none, none}, {10, 2, 1, 4, 7, 4, 8, 3, 6, 4, 8}, 40},
      {"P1 25 counts as 20", {25, 0, 0, -1, 0, 1, 1, none, none, none, none}, std::vector<int>(20, -2), 40},
  };
  for (const Case& c : cases) {
    Number(c.p);
    int first = -1;
    const std::vector<int> got = Glyphs(&first);
    if (c.glyphs.size() == 20 && c.glyphs[0] == -2) {
      // Twenty glyphs one pixel apart (each cell overdraws the last's
      // second column): 21 pixels in all.
      int count = 0;
      for (int x = 0; x < 64; ++x) count += Px(kDst, x, 0) != 0;
      EXPECT_EQ(count, 21) << c.what;
      continue;
    }
    EXPECT_EQ(got, c.glyphs) << c.what;
    EXPECT_EQ(first, c.first) << c.what;
  }
}

TEST_F(NumberTest, ScaledAndMirroredGlyphsAndTheRecordLeftAsItWas) {
  ChrRecord* c = ModeChr(10, 29, kSrc, 0, 0, 2, 1, 40, 0, {0, 3, 0, 0, 0, -1, 2, 12, -1, -1, -1, -1});
  c->scaleX = 2.0f;
  c->anchorX = 1;
  ChrRecord before;
  std::memcpy(&before, c, sizeof before);
  DrawChr(kDst, 10, nullptr);
  // Right-aligned "12", glyphs 2 apart: glyph 1 with anchor' = 1 + 2 at
  // 40 - trunc(3 x 2) = 34, glyph 2 at 40 - trunc(1 x 2) = 38, each
  // trunc(2 x 2) = 4 pixels wide.
  std::vector<uint32_t> want(64, 0);
  for (int x = 34; x < 38; ++x) want[x] = 0xFF000002u;  // glyph 1: anchor' = 1 + 2
  for (int x = 38; x < 42; ++x) want[x] = 0xFF000003u;  // glyph 2: anchor' = 1
  EXPECT_EQ(Row(kDst, 0), want);
  EXPECT_EQ(std::memcmp(&before, c, sizeof before), 0);
  // Mirrored: each cell reversed, placed as a mirrored Chr is.
  SetPx(kSrc, 2, 0, 0xFF0000AAu);  // glyph 1's first column
  c->scaleX = -1.0f;
  c->anchorX = 0;
  DXGLfillRect(kDst, nullptr, 0);
  DrawChr(kDst, 10, nullptr);
  std::fill(want.begin(), want.end(), 0u);
  // Glyph 1 (anchor' 2): left = 40 - 1 + trunc((2 - 2) x -1) = 39, its
  // columns reversed; glyph 2 (anchor' 0): 39 + trunc(2 x -1) = 37. The
  // number reads backwards, as a mirrored picture does.
  want[37] = 0xFF000003u, want[38] = 0xFF000003u;
  want[39] = 0xFF000002u, want[40] = 0xFF0000AAu;
  EXPECT_EQ(Row(kDst, 0), want);
}

TEST_F(NumberTest, CellsAndPlacesOutside32BitsAreSkipped) {
  // A glyph number whose cell lies past 32 bits, an advance that throws
  // the offset out of range: those glyphs are skipped, the rest drawn.
  Number({3, 0, 0, -1, -1, 2, 7, 0x7FFFFFFF, -1, -1, -1});
  EXPECT_EQ(Glyphs(), (std::vector<int>{7}));
  Number({3, 0, 0, 0, -1, INT_MAX, 45, -1, -1, -1, -1});
  EXPECT_EQ(Glyphs(), (std::vector<int>{5}));
}

}  // namespace
