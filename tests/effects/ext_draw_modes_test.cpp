// The extended draw frame and the per-pixel modes fill, wave, mask, mask
// threshold and mask offset, drawn through DrawChr: one table of single
// pixels for the stage and every mode, then each mode's geometry.
#include <climits>

#include "ext_draw_fixture.h"

namespace {

constexpr int32_t kSrc = 1, kDst = 2, kMask = 3;

struct ChrLook {
  int32_t alpha = 255, blend = 0, tone = 255;
  uint32_t toneColour = 0, drawModeBits = 0x10003, key = 0xFFFFFF;
};

struct PixelCase {
  const char* what;
  int32_t mode;
  std::initializer_list<int32_t> params;  // P0, P1, ...
  ChrLook look;
  uint32_t s, m, d, want;
};

class ExtDrawPixels : public ExtDrawTest {};

TEST_F(ExtDrawPixels, OnePixelThroughTheStageAndEveryMode) {
  const ChrLook plain;
  const ChrLook srcAlpha{255, 0, 255, 0, 0x10001};
  const PixelCase cases[] = {
      // The stage, through the wave with no wave.
      {"source alpha 255 at A 254 covers 254", 1, {}, {254, 1, 255, 0, 0x10001}, 0xFFFFFFFF, 0, 0, 0xFDFDFDFD},
      {"add at A 255 takes sa - 1", 1, {}, {255, 2, 255, 0, 0x10001}, 0x81FFFFFF, 0, 0x10101010, 0x508F8F8F},
      {"blend 1 at 255 copies, alpha too", 1, {}, {255, 1}, 0x80C0A0B0, 0, 0x11111111, 0x80C0A0B0},
      {"a key differing in alpha is drawn", 1, {}, {255, 0, 255, 0, 0x10003, 0xFF00FF00}, 0x0000FF00, 0, 0x11111111,
       0x0000FF00},
      {"the key itself is not", 1, {}, {255, 0, 255, 0, 0x10003, 0xFF00FF00}, 0xFF00FF00, 0, 0x11111111, 0x11111111},
      {"tone 0 gives the tone colour", 1, {}, {255, 0, 0, 0x102030}, 0x80FFFFFF, 0, 0, 0x80102030},
      // Fill: c = (ca x (A + 1)) >> 8, P1 the colour.
      {"fill 0x80FF0000 over white", 0, {0, static_cast<int32_t>(0x80FF0000)}, plain, 0, 0, 0xFFFFFFFF, 0xBFFE7F7F},
      {"fill of alpha 0, copy", 0, {0, 0x00FFFFFF}, plain, 0, 0, 0x12345678, 0x12345678},
      {"fill of alpha 0, alpha blend", 0, {0, 0x00FFFFFF}, {128, 1}, 0, 0, 0x12345678, 0x12345678},
      {"fill of alpha 0, add", 0, {0, 0x00FFFFFF}, {255, 2}, 0, 0, 0x12345678, 0x12345678},
      {"fill of alpha 0, subtract", 0, {0, 0x00FFFFFF}, {255, 3}, 0, 0, 0x12345678, 0x12345678},
      {"fill of alpha 255, copy: exactly P1", 0, {0, static_cast<int32_t>(0xFF123456)}, plain, 0, 0, 0xFFFFFFFF,
       0xFF123456},
      {"fill, add at A 127: about half", 0, {0, static_cast<int32_t>(0xFF808080)}, {127, 2}, 0, 0, 0x10101010,
       0x8F505050},
      {"fill ignores key and source alpha", 0, {0, static_cast<int32_t>(0xFF123456)},
       {255, 0, 255, 0, 0x10001, 0xFF123456}, 0, 0, 0, 0xFF123456},
      // Mask: k from the mask pixel, then c = (k (A + 1) - 1) >> 8.
      {"P1 200 on blue 200 wraps to k 0", 2, {kMask, 200}, plain, 0xFFFFFFFF, 0xFF0000C8, 0x11111111, 0x11111111},
      {"P1 = P2 = 100 on 200, 200 saturates", 2, {kMask, 100, 100}, plain, 0xFFFFFFFF, 0x0000C8C8, 0, 0xFDFDFDFD},
      {"P4 255: c 254 even in blend 0", 2, {kMask, 0, 0, 0, 255}, plain, 0, 0, 0xFFFFFFFF, 0x01010101},
      {"P4 -255: nothing shows", 2, {kMask, 0, 0, 0, -255}, plain, 0xFFFFFFFF, 0x00FFFFFF, 0x12345678, 0x12345678},
      {"source alpha: ((sa k - 1) >> 8) (A + 1) - 1 >> 8", 2, {kMask, 1}, {200, 1, 255, 0, 0x10001}, 0xC0FF8040,
       0x00000080, 0x40204080, 0x645F526D},
      {"mask: a key pixel is left", 2, {kMask, 0, 0, 0, 255}, {255, 0, 255, 0, 0x10003, 0xFF00FF00}, 0xFF00FF00, 0,
       0x11111111, 0x11111111},
      // Threshold: drawn when P5 <= k < P6 or k >= P7, through the unchanged stage.
      {"k 100 in [0, 128)", 34, {kMask, 1, 0, 0, 0, 0, 128, 256}, plain, 0x80FFFFFF, 0x64, 0, 0x80FFFFFF},
      {"k 200 outside [0, 128)", 34, {kMask, 1, 0, 0, 0, 0, 128, 256}, plain, 0x80FFFFFF, 0xC8, 0x1, 0x1},
      {"k 200 at or above P7 200", 34, {kMask, 1, 0, 0, 0, 0, 128, 200}, plain, 0x80FFFFFF, 0xC8, 0x1, 0x80FFFFFF},
      {"(0, 0, 0) draws every pixel", 34, {kMask}, srcAlpha, 0xFF0A0B0C, 0x12345678, 0x1, 0xFF0A0B0C},
      {"a gated pixel keeps the stage's key", 34, {kMask}, {255, 0, 255, 0, 0x10003, 0xFF0A0B0C}, 0xFF0A0B0C, 0, 0x1,
       0x1},
      // Offset: the mask placed at (P5, P6).
      {"offset mask at (0, 0) as mode 2", 35, {kMask, 0, 0, 0, 255}, plain, 0, 0, 0xFFFFFFFF, 0x01010101},
  };
  MakeSurf(kSrc, 1, 1);
  MakeSurf(kDst, 1, 1);
  MakeSurf(kMask, 1, 1);
  for (BlitPath path : {BlitPath::Sse2, BlitPath::Portable}) {
    if (!BlitPathAvailable(path)) continue;
    SetBlitPath(path);
    for (const PixelCase& c : cases) {
      ChrRecord* chr = ModeChr(10, c.mode, kSrc, 0, 0, 1, 1, 0, 0, c.params);
      chr->alpha = c.look.alpha;
      chr->blendMode = c.look.blend;
      chr->tone = c.look.tone;
      chr->toneColour = c.look.toneColour;
      chr->drawModeBits = c.look.drawModeBits;
      chr->colourKey = c.look.key;
      SetPx(kSrc, 0, 0, c.s);
      SetPx(kMask, 0, 0, c.m);
      SetPx(kDst, 0, 0, c.d);
      DrawChr(kDst, 10, nullptr);
      EXPECT_EQ(Px(kDst, 0, 0), c.want) << c.what << (path == BlitPath::Sse2 ? " (SSE2)" : " (portable)") << " got "
                                        << std::hex << Px(kDst, 0, 0);
    }
  }
  SetBlitPath(kDefaultBlitPath);
}

TEST_F(ExtDrawPixels, SlotsHoldTheRoutinesByName) {
  const struct {
    int mode;
    BlitRoutine routine;
    const char* name;
  } slots[] = {{0, BlitFill, "BlitFill"},     {1, BlitWave, "BlitWave"},
               {2, BlitMask, "BlitMask"},     {23, BlitBlur, "BlitBlur"},
               {29, BlitNumber, "BlitNumber"}, {34, BlitMaskThreshold, "BlitMaskThreshold"},
               {35, BlitMaskOffset, "BlitMaskOffset"}};
  for (const auto& s : slots) {
    EXPECT_EQ(BlitTable[kBlitSlotExtended + s.mode], s.routine) << s.name;
    EXPECT_STREQ(BlitSlotName(kBlitSlotExtended + s.mode), s.name);
  }
}

// --- The frame: results, missing surfaces, clipping, a Chr without a slot.

class ExtDrawFrame : public ExtDrawTest {
 protected:
  static int Call(int mode, int32_t dst, GfxRect d, const GfxRect* clip, int32_t src, GfxRect s,
                  const GfxRect* bounds, int32_t p0, std::vector<int32_t> params) {
    params.resize(kExtDrawParamCount - 1);
    const int32_t zero[4] = {0, 0, 0, 0};
    return BlitTable[kBlitSlotExtended + mode](dst, &d, clip, zero, src, &s, bounds, zero, p0, 0, 0, params.data(),
                                               zero, 0, kNoColourKey);
  }
};

TEST_F(ExtDrawFrame, ResultsForMissingSurfacesAndEmptyClips) {
  MakeSurf(kSrc, 4, 4, 0xFF0000FF);
  MakeSurf(kDst, 4, 4, 0xFF000000);
  MakeSurf(kMask, 4, 4, 0x000000FF);
  const GfxRect r{0, 0, 4, 4}, none{2, 2, 2, 2};
  ChrRecord look = NewChrRecord();
  Graphics.CurrentDrawChr = &look;
  struct Case {
    int mode;
    int32_t p0;
    std::vector<int32_t> params;
  };
  const Case modes[] = {{0, 0, {static_cast<int32_t>(0xFF00FF00)}}, {1, 0, {}},       {2, kMask, {1}},
                        {23, 0, {0, 100, 100}},                   {29, 0, {1}},      {34, kMask, {1}},
                        {35, kMask, {1}}};
  for (const Case& m : modes) {
    DXGLfillRect(kDst, nullptr, 0xFF000000);
    // A clip that leaves nothing: 1, nothing drawn.
    EXPECT_EQ(Call(m.mode, kDst, r, &none, kSrc, r, &r, m.p0, m.params), 1) << m.mode;
    EXPECT_EQ(Px(kDst, 2, 2), 0xFF000000u) << m.mode;
    // A missing surface: 0; but the fill needs no source, and the number
    // draws its glyphs through the basic routine (which draws nothing then)
    // and gives 1.
    EXPECT_EQ(Call(m.mode, 44, r, &r, kSrc, r, &r, m.p0, m.params), m.mode == 29 ? 1 : 0) << m.mode;
    EXPECT_EQ(Call(m.mode, kDst, r, &r, 44, r, nullptr, m.p0, m.params), m.mode == 0 || m.mode == 29 ? 1 : 0)
        << m.mode;
    if (m.mode == 0) {
      EXPECT_EQ(Px(kDst, 0, 0), 0xFF00FF00u);  // the fill without a source
    }
  }
  // A missing or out-of-range mask: 0, nothing drawn.
  DXGLfillRect(kDst, nullptr, 0xFF000000);
  for (int mode : {2, 34, 35}) {
    EXPECT_EQ(Call(mode, kDst, r, &r, kSrc, r, &r, 44, {0, 0, 0, 255}), 0) << mode;
    EXPECT_EQ(Call(mode, kDst, r, &r, kSrc, r, &r, 5000, {0, 0, 0, 255}), 0) << mode;
  }
  EXPECT_TRUE(Logged("SurfTable"));
  EXPECT_EQ(Pixels(kDst), std::vector<uint32_t>(16, 0xFF000000u));
  // The number mode with no Chr being drawn: 0.
  Graphics.CurrentDrawChr = nullptr;
  EXPECT_EQ(Call(29, kDst, r, &r, kSrc, r, &r, 0, {1}), 0);
}

TEST_F(ExtDrawFrame, AChrWithoutASlotDrawsWithZeroParameters) {
  MakeSurf(kSrc, 2, 1, 0xFF0000FF);
  MakeSurf(kDst, 4, 1, 0xFF000000);
  for (int mode : {0, 1, 2, 23, 29, 34, 35}) {
    ChrRecord* c = ModeChr(10, mode, kSrc, 0, 0, 2, 1, 1, 0);
    FreeExtDrawSlot(c->extDrawSlot);
    c->extDrawSlot = 0;
    DXGLfillRect(kDst, nullptr, 0xFF000000);
    DrawChr(kDst, 10, nullptr);
    // The fill, the number and the masks (P0 = 0 names surface 0, missing)
    // leave the page; the wave and the blur draw the plain picture.
    const bool plain = mode == 1 || mode == 23;
    const std::vector<uint32_t> drawn{0xFF000000, 0xFF0000FF, 0xFF0000FF, 0xFF000000};
    EXPECT_EQ(Row(kDst, 0), plain ? drawn : std::vector<uint32_t>(4, 0xFF000000)) << mode;
  }
}

TEST_F(ExtDrawFrame, HostileRectanglesClipsAndParametersStayInsideTheSurfaces) {
  // Tiny surfaces; every rectangle, clip and parameter from the extremes.
  MakeSurf(kSrc, 3, 2, 0xFF0000FF);
  MakeSurf(kDst, 5, 3, 0xFF000000);
  MakeSurf(kMask, 1, 1, 0xFFFFFFFF);
  ChrRecord look = NewChrRecord();
  look.drawModeBits = 0x10001;
  look.blendMode = kBlendAlpha;
  look.alpha = 100;
  look.tone = 20;
  Graphics.CurrentDrawChr = &look;
  const int32_t extremes[] = {INT_MIN, INT_MIN + 1, -65536, -256, -1, 0, 1, 2, 255, 256, 2047, 2048, 65536,
                              INT_MAX - 1, INT_MAX};
  const GfxRect rects[] = {{0, 0, 3, 2},           {-5, -5, 10, 10},  {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                           {2, 1, -1, -1},         {1, 1, 1, 1},      {INT_MAX - 1, 0, INT_MAX, 2},
                           {-3, 0, 0, 2}};
  std::vector<int32_t> params(kExtDrawParamCount - 1);
  for (int mode = 0; mode < kExtDrawModeCount; ++mode) {
    for (const GfxRect& d : rects) {
      for (const GfxRect& s : rects) {
        for (int32_t v : extremes) {
          for (size_t i = 0; i < params.size(); ++i) params[i] = extremes[(i * 7 + static_cast<size_t>(v & 15)) % 15];
          params[0] = v;  // P1: colour, amplitude, weight, count
          const int32_t p0 = (v & 1) ? kMask : v;
          // The clip, when given, reaches past the destination.
          Call(mode, kDst, d, &rects[2], kSrc, s, (v & 2) ? &rects[0] : nullptr, p0, params);
          Call(mode, kDst, d, nullptr, kSrc, s, &rects[0], p0, params);
        }
      }
    }
  }
  Graphics.CurrentDrawChr = nullptr;
  // A record from a save with an alpha far below 0 in alpha blending: its
  // weights are worked without overflow.
  ChrRecord* c = ModeChr(10, 0, kSrc, 0, 0, 3, 2, 0, 0, {0, -1});
  c->blendMode = kBlendAlpha;
  c->alpha = INT_MIN + 200;
  for (int mode = 0; mode < kExtDrawModeCount; ++mode) {
    c->extDrawMode = mode + 1;
    DrawChr(kDst, 10, nullptr);
  }
  SUCCEED();  // ASan and UBSan hold every access and every sum
}

// --- The fill's area: the destination's top-left and the source's size.

TEST_F(ExtDrawFrame, FillCoversTheSourceSizeAtTheDestinationCorner) {
  MakeSurf(kDst, 6, 3, 0xFF000000);
  ChrRecord* c = ModeChr(10, 0, 44, 0, 0, 3, 2, 2, 1, {0, static_cast<int32_t>(0xFFFFFFFF)});
  c->scaleX = 4.0f;  // scales move only the corner
  c->anchorX = 0;
  DrawChr(kDst, 10, nullptr);
  const uint32_t B = 0xFF000000, W = 0xFFFFFFFF;
  EXPECT_EQ(Row(kDst, 0), (std::vector<uint32_t>{B, B, B, B, B, B}));
  EXPECT_EQ(Row(kDst, 1), (std::vector<uint32_t>{B, B, W, W, W, B}));
  EXPECT_EQ(Row(kDst, 2), (std::vector<uint32_t>{B, B, W, W, W, B}));
}

// --- The wave.

class WaveTest : public ExtDrawTest {
 protected:
  // Source rows of four distinct opaque pixels: row r column x is 0xFF000000 | r << 8 | x + 1.
  void SetUp() override {
    ExtDrawTest::SetUp();
    MakeSurf(kSrc, 4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) SetPx(kSrc, x, y, 0xFF000000u | (y << 8) | (x + 1));
    MakeSurf(kDst, 8, 4);
  }
  // Where each destination row's picture starts (-1: nothing) and which
  // source row it shows.
  static std::vector<int> Starts(int rows) {
    std::vector<int> s;
    for (int y = 0; y < rows; ++y) {
      int at = -1;
      for (int x = 0; x < 8 && at < 0; ++x)
        if (Px(kDst, x, y) != 0) at = x - static_cast<int>((Px(kDst, x, y) & 0xFF) - 1);
      s.push_back(at);
    }
    return s;
  }
  static std::vector<int> SourceRows(int rows) {
    std::vector<int> s;
    for (int y = 0; y < rows; ++y) {
      int row = -1;
      for (int x = 0; x < 8 && row < 0; ++x)
        if (Px(kDst, x, y) != 0) row = static_cast<int>((Px(kDst, x, y) >> 8) & 0xFF);
      s.push_back(row);
    }
    return s;
  }
};

TEST_F(WaveTest, QuarterTurnStepsShiftRowsBySine) {
  ModeChr(10, 1, kSrc, 0, 0, 4, 4, 2, 0, {0, 1, 0, 16384});
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Starts(4), (std::vector<int>{2, 3, 2, 1}));
  EXPECT_EQ(SourceRows(4), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Px(kDst, 1, 3), 0xFF000301u);  // whole lines move: x = 1 shows column 0
}

TEST_F(WaveTest, AClippedTopKeepsThePhaseOfTheVisibleLines) {
  ChrRecord* c = ModeChr(10, 1, kSrc, 0, 0, 4, 4, 2, 0, {0, 1, 0, 16384});
  c->clipIndex = FindClipRect(10, GfxRect{0, 2, 800, 600});
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Starts(4), (std::vector<int>{-1, -1, 2, 1}));
  // Also when the Chr starts far above the clip.
  DXGLfillRect(kDst, nullptr, 0);
  c->y = -400000;
  c->sourceHeight = 400004;
  c->clipIndex = 0;
  Param(*c, 4) = 1;  // P4: sy = y - dt + st - v stays clamped to the last row
  DrawChr(kDst, 10, nullptr);
  // Row 0 is line 400000: 400000 quarter turns, a whole number of turns.
  EXPECT_EQ(Starts(4), (std::vector<int>{2, 3, 2, 1}));
  EXPECT_EQ(SourceRows(4), (std::vector<int>{3, 3, 3, 3}));
}

TEST_F(WaveTest, LargeVerticalAmplitudeRepeatsTheFirstAndLastRows) {
  ChrRecord* c = ModeChr(10, 1, kSrc, 0, 0, 4, 4, 0, 0, {0, 0, 0, 0, 1000, 16384});
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(SourceRows(4), (std::vector<int>{0, 0, 0, 0}));
  Param(*c, 5) = -16384;
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(SourceRows(4), (std::vector<int>{3, 3, 3, 3}));
}

TEST_F(WaveTest, PlainWithZerosNothingMirroredAndNoColumnsOffTheSource) {
  ChrRecord* c = ModeChr(10, 1, kSrc, 0, 0, 4, 4, 2, 0);
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Starts(4), (std::vector<int>{2, 2, 2, 2}));
  // Mirrored: the source rectangle runs backwards, nothing is drawn.
  DXGLfillRect(kDst, nullptr, 0);
  c->scaleX = -1.0f;
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Pixels(kDst), std::vector<uint32_t>(32, 0u));
  // A source rectangle past the picture: columns 4 and 5 are not drawn.
  c->scaleX = 1.0f;
  c->sourceX = 2;
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Row(kDst, 0), (std::vector<uint32_t>{0, 0, 0xFF000003, 0xFF000004, 0, 0, 0, 0}));
}

TEST_F(WaveTest, ProductsWrapInThirtyTwoBits) {
  // sin(16384) = 65536; 65536 x 65537 wraps to 65536, shifted: 1.
  ModeChr(10, 1, kSrc, 0, 0, 4, 1, 2, 0, {0, 65537, 16384});
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Starts(1), (std::vector<int>{3}));
}

// --- The masks' geometry.

class MaskTest : public ExtDrawTest {
 protected:
  void SetUp() override {
    ExtDrawTest::SetUp();
    MakeSurf(kSrc, 4, 2, 0xFFFFFFFF);
    MakeSurf(kDst, 6, 3, 0xFF000000);
    MakeSurf(kMask, 8, 4, 0);
    // The mask's blue is 10 x column + row.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) SetPx(kMask, x, y, 10u * x + y);
  }
};

TEST_F(MaskTest, TheMaskLiesOverTheSourceAndTheOffsetMovesIt) {
  // Threshold: drawn where k is exactly the mask value of source (2, 1).
  ModeChr(10, 34, kSrc, 1, 0, 3, 2, 0, 0, {kMask, 1, 0, 0, 0, 21, 22, 256});
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Px(kDst, 1, 1), 0xFFFFFFFFu);
  const std::vector<uint32_t> drawn = Pixels(kDst);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0xFFFFFFFFu), 1);
  // Mode 35 with P5 = sl, P6 = st draws what mode 2 draws.
  ChrRecord* m2 = ModeChr(11, 2, kSrc, 1, 0, 3, 2, 0, 0, {kMask, 4});
  DXGLfillRect(kDst, nullptr, 0xFF000000);
  DrawChr(kDst, 11, nullptr);
  const std::vector<uint32_t> byMode2 = Pixels(kDst);
  m2->extDrawMode = 35 + 1;
  Param(*m2, 5) = 1;
  Param(*m2, 6) = 0;
  DXGLfillRect(kDst, nullptr, 0xFF000000);
  DrawChr(kDst, 11, nullptr);
  EXPECT_EQ(Pixels(kDst), byMode2);
  // Placed at (5, 2): source (1, 0) reads mask (5, 2), k = 4 x 52.
  Param(*m2, 5) = 5;
  Param(*m2, 6) = 2;
  DXGLfillRect(kDst, nullptr, 0xFF000000);
  DrawChr(kDst, 11, nullptr);
  const int32_t k = std::min(4 * 52, 255), c = std::max(k * 256 - 1, 0) >> 8;
  const uint32_t v = (255u * ((c + 1) >> 1)) >> 7, a = v + ((255u * ((256 - c) >> 1)) >> 7);
  EXPECT_EQ(Px(kDst, 0, 0), a << 24 | v << 16 | v << 8 | v) << std::hex << Px(kDst, 0, 0);
}

TEST_F(MaskTest, PixelsWhoseMaskPositionLiesOutsideTheMaskAreLeft) {
  // A 2 x 1 mask under a 4 x 2 source; the offset mode reaching out of the
  // mask on every side.
  MakeSurf(kMask, 2, 1, 0x000000FF);
  for (int mode : {2, 34, 35}) {
    DXGLfillRect(kDst, nullptr, 0xFF000000);
    ModeChr(10, mode, kSrc, 0, 0, 4, 2, 0, 0, {kMask, 1, 0, 0, 0, 0, 0, 0});
    if (mode == 35) {
      Param(*GetChr(10), 5) = -1;
      Param(*GetChr(10), 6) = -1;
    }
    DrawChr(kDst, 10, nullptr);
    // Modes 2 and 34: source (0..1, 0) has a mask; mode 35 at (-1, -1):
    // only source (1..2, 1) does.
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 6; ++x) {
        const bool masked = mode == 35 ? (y == 1 && (x == 1 || x == 2)) : (y == 0 && x < 2);
        EXPECT_EQ(Px(kDst, x, y) != 0xFF000000u, masked) << mode << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(MaskTest, SourceBoundsAndClipCutTheWalkWithTheMaskFollowing) {
  ChrRecord* c = ModeChr(10, 34, kSrc, -1, 0, 4, 2, 0, 0, {kMask, 1, 0, 0, 0, 0, 256, 256});
  c->clipIndex = FindClipRect(10, GfxRect{0, 0, 2, 800});
  DrawChr(kDst, 10, nullptr);
  // Source column -1 is cut: the picture starts at x 1; the clip ends at 2.
  EXPECT_EQ(Row(kDst, 0), (std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000,
                                                 0xFF000000}));
}

}  // namespace
