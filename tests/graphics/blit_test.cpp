// The blitter core: the pixel stage against an oracle written from the
// formulas alone, both kernel paths, the scaled walk, the DDA step and the
// BlitTable.
#include <array>
#include <random>

#include "graphics/blit.h"
#include "graphics/pixel_oracle.h"
#include "graphics_fixture.h"

namespace {

uint32_t KernelPixel(BlitPath path, uint32_t d, uint32_t s, const StageInput& in) {
  const ChrRecord chr = RecordOf(in);
  const PixelStage st = MakePixelStage(&chr, in.offsets, in.key);
  GetPixelRowKernel(path, st.variant)(&d, &s, 1, st);
  return d;
}

const BlitPath kPaths[] = {BlitPath::Sse2, BlitPath::Portable};

// The worked examples of the pixel stage, each through both paths.
TEST(PixelStage, WorkedExamples) {
  struct Case {
    const char* name;
    StageInput in;
    uint32_t d, s, want;
  };
  const Case cases[] = {
      {"no key: 0x00FFFFFF is drawn", {255, 255, 0, 0x10003, {}, 0xFFFFFF}, 0x12345678, 0x00FFFFFF, 0x00FFFFFF},
      {"key pixel leaves d", {255, 255, 0, 0x10003, {}, 0xFF00FF00}, 0x12345678, 0xFF00FF00, 0x12345678},
      {"alpha 255 in mode 1 is a copy", {255, 255, 1, 0x10003, {}, 0xFFFFFF}, 0x11111111, 0x80C0A0B0, 0x80C0A0B0},
      {"add with alpha 0 and bit 1", {0, 255, 2, 0x10003, {}, 0xFFFFFF}, 0x40404040, 0xFFFFFFFF, 0x40404040},
      // x = 128: weights 64 and 64; 100 under 200 gives 50 + 100.
      {"alpha blend at 128", {128, 255, 1, 0x10003, {}, 0xFFFFFF}, 0x64646464, 0xC8C8C8C8, 0x96969696},
      {"source alpha 0 in mode 0", {255, 255, 0, 0x10001, {}, 0xFFFFFF}, 0x11223344, 0x00FFFFFF, 0x11223344},
      {"source alpha 255 in mode 0", {255, 255, 0, 0x10001, {}, 0xFFFFFF}, 0x11223344, 0xFF0A0B0C, 0xFF0A0B0C},
      // Tone 128 (weight 64) with offsets 64: 200 gives 100 + 64; alpha
      // gets only its offset (0).
      {"tone 128", {255, 128, 0, 0x10003, {64, 64, 64, 0}, 0xFFFFFF}, 0, 0x7BC8C8C8, 0x7BA4A4A4},
      {"add saturates", {255, 255, 2, 0x10003, {}, 0xFFFFFF}, 0xF0F0F0F0, 0x20202020, 0xFFFFFFFF},
      {"subtract saturates", {255, 255, 3, 0x10003, {}, 0xFFFFFF}, 0x10101010, 0x20202020, 0x00000000},
      // Full source alpha in mode 1 covers at most 254: weights 127 and 1.
      {"coverage is 254 at full", {254, 255, 1, 0x10001, {}, 0xFFFFFF}, 0x00000000, 0xFFFFFFFF, 0xFDFDFDFD},
      // The destination's alpha byte is blended like a colour.
      {"d's alpha is blended", {128, 255, 1, 0x10003, {}, 0xFFFFFF}, 0x00000000, 0xFF000000, 0x7F000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OraclePixel(c.d, c.s, c.in), c.want) << c.name << " (oracle)";
    for (BlitPath p : kPaths) {
      if (!BlitPathAvailable(p)) continue;
      EXPECT_EQ(KernelPixel(p, c.d, c.s, c.in), c.want) << c.name << (p == BlitPath::Sse2 ? " (SSE2)" : " (portable)");
    }
  }
}

// Every variant of both paths against the oracle on random pixels, at
// widths that leave every tail, from unaligned starts.
TEST(PixelStage, EveryVariantOfBothPathsMatchesTheOracle) {
  std::mt19937 rng(20240611);
  auto byte = [&] { return static_cast<int32_t>(rng() & 0xFF); };
  std::vector<int> seen(kPixelVariantCount, 0);
  for (int variant = 0; variant < kPixelVariantCount; ++variant) {
    for (int round = 0; round < 4; ++round) {
      StageInput in{};
      const int mode = (variant >> kVariantModeShift) & 3;
      in.blendMode = mode;
      in.drawModeBits = (variant & kVariantObjectAlpha) ? 0x10003 : 0x10001;
      in.alpha = mode == 0 ? 255 : mode == 1 ? byte() % 255 : byte();
      in.tone = (variant & kVariantTone) ? byte() % 255 : 255;
      // Offsets of -300 to 300 in the low half, anything in the high half.
      for (int32_t& o : in.offsets) o = static_cast<int32_t>((rng() % 601) - 300u + (rng() & 0xFFFF0000u));
      for (int width : {1, 3, 7, 17, 800}) {
        for (int start = 0; start < 4; ++start) {
          std::vector<uint32_t> src(width + 8), dst(width + 8);
          for (uint32_t& v : src) v = rng();
          for (uint32_t& v : dst) v = rng();
          // Pixels of the extremes, which the fast groups take.
          for (int i = 0; i < width; i += 5) src[start + i] = (rng() & 1) ? (src[start + i] | 0xFF000000u) : (src[start + i] & 0xFFFFFFu);
          in.key = (variant & kVariantKey) ? src[start + width / 2] : 0xFFFFFF;
          if (in.key != 0xFFFFFF && width > 2) src[start] = in.key;
          const ChrRecord chr = RecordOf(in);
          const PixelStage st = MakePixelStage(&chr, in.offsets, in.key);
          ASSERT_EQ(st.variant, variant);
          std::vector<uint32_t> want = dst;
          for (int i = 0; i < width; ++i) want[start + i] = OraclePixel(dst[start + i], src[start + i], in);
          for (BlitPath p : kPaths) {
            if (!BlitPathAvailable(p)) continue;
            std::vector<uint32_t> got = dst;
            GetPixelRowKernel(p, variant)(got.data() + start, src.data() + start, width, st);
            ASSERT_EQ(got, want) << "variant " << variant << " width " << width << " start " << start
                                 << (p == BlitPath::Sse2 ? " SSE2" : " portable");
          }
          ++seen[variant];
        }
      }
    }
  }
  for (int v = 0; v < kPixelVariantCount; ++v) EXPECT_GT(seen[v], 0) << v;
}

TEST(PixelStage, SetUpFoldsModesAndTakesTheLowHalfOfOffsets) {
  struct Case {
    int32_t alpha, tone, mode;
    int32_t wantAlpha, wantMode;
  };
  const Case cases[] = {
      {300, 255, 1, 255, 0},   // mode 1 at 255 or more: a copy
      {-5, 255, 2, 0, 2},      // clamped, add keeps its alpha
      {100, 255, 3, 100, 3},
      {100, 255, 0, 255, 0},   // copy ignores the alpha
      {100, 255, 9, 255, 0},   // an unknown mode is a copy
      {128, -20, 1, 128, 1},   // tone clamped to 0: toning on
  };
  for (const Case& c : cases) {
    ChrRecord chr{};
    chr.alpha = c.alpha;
    chr.tone = c.tone;
    chr.blendMode = c.mode;
    chr.drawModeBits = 0x10003;
    const int32_t offsets[4] = {0x12340005, -1, 0x7FFF8000, 0};
    const PixelStage st = MakePixelStage(&chr, offsets, 0xFFFFFF);
    EXPECT_EQ(st.alpha, c.wantAlpha) << c.alpha << "/" << c.mode;
    EXPECT_EQ((st.variant >> kVariantModeShift) & 3, c.wantMode) << c.alpha << "/" << c.mode;
    EXPECT_EQ(st.offsets[0], 5);
    EXPECT_EQ(st.offsets[1], -1);
    EXPECT_EQ(st.offsets[2], -32768);
    EXPECT_EQ((st.variant & kVariantTone) != 0, c.tone < 255);
  }
}

class BlitRoutineTest : public GraphicsTest {
 protected:
  static int Unscaled(int32_t dst, GfxRect d, const GfxRect* clip, int32_t src, GfxRect s, const GfxRect* bounds,
                      uint32_t key = 0xFFFFFF) {
    static const int32_t zero[4] = {0, 0, 0, 0};
    return BlitUnscaled(dst, &d, clip, nullptr, src, &s, bounds, nullptr, 0, 0, 0, nullptr, zero, 0, key);
  }
  static int Scaled(int32_t dst, GfxRect d, const GfxRect* clip, int32_t src, GfxRect s) {
    static const int32_t zero[4] = {0, 0, 0, 0};
    return BlitScaled(dst, &d, clip, nullptr, src, &s, nullptr, nullptr, 0, 0, 0, nullptr, zero, 0, 0xFFFFFF);
  }
  // A 1-pixel-high source whose column c holds the value c.
  static void MakeRamp(int32_t id, int32_t w, int32_t h = 1) {
    MakeSurf(id, w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) SetPx(id, x, y, static_cast<uint32_t>(y * 100 + x));
  }
  static std::vector<uint32_t> Row(int32_t id, int32_t y, int32_t w) {
    std::vector<uint32_t> r;
    for (int32_t x = 0; x < w; ++x) r.push_back(Px(id, x, y));
    return r;
  }
};

TEST_F(BlitRoutineTest, UnscaledCopiesTheSourceSizeAndKeepsToBothSurfaces) {
  MakeRamp(1, 4, 2);
  MakeSurf(2, 8, 4, 0xEEEEEEEE);
  // A destination rectangle larger than the source: the source's size only.
  EXPECT_EQ(Unscaled(2, {2, 1, 8, 4}, nullptr, 1, {0, 0, 4, 2}, nullptr), 1);
  EXPECT_EQ(Row(2, 1, 8), (std::vector<uint32_t>{0xEEEEEEEE, 0xEEEEEEEE, 0, 1, 2, 3, 0xEEEEEEEE, 0xEEEEEEEE}));
  EXPECT_EQ(Px(2, 2, 3), 0xEEEEEEEEu);
  // Rectangles far outside both surfaces, with no clip or bounds: only
  // the overlap is touched (ASan holds the rest).
  EXPECT_EQ(Unscaled(2, {-2147483647, -5, 0, 0}, nullptr, 1, {-2147483647, -3, 2147483647, 2147483647}, nullptr), 1);
  EXPECT_EQ(Unscaled(2, {6, 3, 0, 0}, nullptr, 1, {0, 0, 4, 2}, nullptr), 1);
  EXPECT_EQ(Px(2, 7, 3), 1u);
  // A clip that leaves nothing returns 1 without touching (or locking) anything.
  SurfRecord* dd = MakeSurf(3, 4, 4, 0, kSurfDirect);
  const GfxRect none{0, 0, 0, 0};
  EXPECT_EQ(Unscaled(3, {0, 0, 0, 0}, &none, 1, {0, 0, 4, 2}, nullptr), 1);
  EXPECT_EQ(dd->pixels, nullptr);
  // Missing surfaces.
  EXPECT_EQ(Unscaled(2, {0, 0, 0, 0}, nullptr, 44, {0, 0, 4, 2}, nullptr), 0);
  EXPECT_EQ(Unscaled(2, {0, 0, 0, 0}, nullptr, 5000, {0, 0, 4, 2}, nullptr), 0);
}

TEST_F(BlitRoutineTest, ScaledWalkRepeatsMirrorsAndClips) {
  MakeRamp(1, 4);
  MakeSurf(2, 8, 1);
  EXPECT_EQ(Scaled(2, {0, 0, 8, 1}, nullptr, 1, {0, 0, 4, 1}), 1);
  EXPECT_EQ(Row(2, 0, 8), (std::vector<uint32_t>{0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(Scaled(2, {0, 0, 8, 1}, nullptr, 1, {3, 0, -1, 1}), 1);
  EXPECT_EQ(Row(2, 0, 8), (std::vector<uint32_t>{3, 3, 2, 2, 1, 1, 0, 0}));
  // A clip at the left still advances the walk.
  DXGLfillRect(2, nullptr, 99);
  const GfxRect clip{3, 0, 8, 1};
  EXPECT_EQ(Scaled(2, {0, 0, 8, 1}, &clip, 1, {0, 0, 4, 1}), 1);
  EXPECT_EQ(Row(2, 0, 8), (std::vector<uint32_t>{99, 99, 99, 1, 2, 2, 3, 3}));
  // At full size, as is and mirrored, past a chunk of the walk, with a clip
  // at the left.
  MakeRamp(3, 300);
  MakeSurf(4, 300, 1);
  std::vector<uint32_t> want(300);
  for (uint32_t x = 0; x < 300; ++x) want[x] = x;
  EXPECT_EQ(Scaled(4, {0, 0, 300, 1}, nullptr, 3, {0, 0, 300, 1}), 1);
  EXPECT_EQ(Row(4, 0, 300), want);
  const GfxRect left{5, 0, 300, 1};
  EXPECT_EQ(Scaled(4, {0, 0, 300, 1}, &left, 3, {299, 0, -1, 1}), 1);
  for (uint32_t x = 5; x < 300; ++x) want[x] = 299 - x;
  EXPECT_EQ(Row(4, 0, 300), want);
}

TEST_F(BlitRoutineTest, ScaledClipAtTheTopAdvancesRowsAndOutsideSamplesAreSkipped) {
  MakeRamp(1, 2, 4);  // row y holds 100 y + x
  MakeSurf(2, 2, 8, 7);
  const GfxRect clip{0, 3, 2, 8};
  EXPECT_EQ(Scaled(2, {0, 0, 2, 8}, &clip, 1, {0, 0, 2, 4}), 1);
  std::vector<uint32_t> col;
  for (int y = 0; y < 8; ++y) col.push_back(Px(2, 0, y));
  EXPECT_EQ(col, (std::vector<uint32_t>{7, 7, 7, 100, 200, 200, 300, 300}));
  // A source rectangle reaching past the source: those samples are not
  // drawn; a clip wider than the destination is cut to it.
  DXGLfillRect(2, nullptr, 7);
  const GfxRect wide{-100, -100, 100, 100};
  EXPECT_EQ(Scaled(2, {0, 0, 3, 2}, &wide, 1, {-1, 0, 2, 2}), 1);
  EXPECT_EQ(Row(2, 0, 2), (std::vector<uint32_t>{7, 0}));
  EXPECT_EQ(Row(2, 1, 2), (std::vector<uint32_t>{7, 100}));
  // Huge steps in 64 bits.
  EXPECT_EQ(Scaled(2, {0, 0, 1, 1}, nullptr, 1, {0, 0, 2147483647, 1}), 1);
  EXPECT_EQ(Scaled(2, {0, 0, 2, 2}, nullptr, 1, {-2147483647, 0, 2147483647, 1}), 1);
}

TEST(DdaStep, SplitsSixteenSixteenSteps) {
  struct Case {
    int32_t num, den;
    DdaStep want;
  };
  const Case cases[] = {
      {0, 65536, {0, 0, 0, 0}},
      {65536, 0, {0, 0, 0, 0}},
      {32768, 65536, {1, 0, 32768, 0}},
      {-32768, 65536, {-1, 0, 32768, 0}},
      {3 * 65536 + 5, 65536, {1, 3, 5, 0}},
      {-(2 * 65536 + 1), 65536, {-1, -2, 1, 0}},
      {10, 3, {1, 3, 21846, 0}},  // (1 x 65536 + 2) / 3, rounded up
  };
  for (const Case& c : cases) {
    DdaStep got{9, 9, 9, 9};
    ComputeDdaStep(&got, c.num, c.den);
    EXPECT_EQ(got.sign, c.want.sign) << c.num << "/" << c.den;
    EXPECT_EQ(got.whole, c.want.whole) << c.num << "/" << c.den;
    EXPECT_EQ(got.fraction, c.want.fraction) << c.num << "/" << c.den;
    EXPECT_EQ(got.accumulator, 0);
  }
}

TEST(BlitTableTest, SlotsByNameAndNoEmptyEntry) {
  EXPECT_EQ(InitBlitTable(), 1);
  for (int i = 0; i < kBlitTableSize; ++i) ASSERT_NE(BlitTable[i], nullptr) << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(BlitTable[i], &BlitUnscaled);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(BlitTable[i], &BlitScaled);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(BlitTable[i], &BlitUnscaled);
  EXPECT_STREQ(BlitSlotName(32), "BlitFill");
  EXPECT_STREQ(BlitSlotName(32 + 17), "BlitHalfSize");
  EXPECT_STREQ(BlitSlotName(32 + 35), "BlitMaskOffset");
  EXPECT_STREQ(BlitSlotName(32 + 4), "BlitUnscaled");
  EXPECT_STREQ(BlitSlotName(79), "BlitUnscaled");
  EXPECT_STREQ(BlitSlotName(80), "");
}

}  // namespace
