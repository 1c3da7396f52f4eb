// Extended mode 17: the 2 x 2 reduction, its key rule, and the quarter
// drawn as it is while smooth text is off.
#include <gtest/gtest.h>

#include <vector>

#include "effects/effects_view.h"
#include "graphics/blit.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "text/text_draw.h"

namespace {

constexpr uint32_t kKey = 0xFF00FF00u;

class HalfSize : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGraphicsState();
    TextDraw.SmoothTextOff = 0;
  }
  void TearDown() override {
    ResetGraphicsState();
    TextDraw.SmoothTextOff = 0;
  }
  static uint32_t* Px(int32_t id, int32_t x, int32_t y) {
    SurfRecord* s = GetSurf(id);
    return reinterpret_cast<uint32_t*>(s->pixels + static_cast<size_t>(y) * s->pitch) + x;
  }
  static void Make(int32_t id, int32_t w, int32_t h, uint32_t fill) {
    ASSERT_EQ(DXGLcreateSurf(id, w, h, kSurfDib), 1);
    DXGLfillRect(id, nullptr, fill);
  }
  // The mode-17 sprite from source rectangle (sx, sy, w, h) at (x, y).
  static ChrRecord Sprite(int32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y) {
    ChrRecord c = NewChrRecord();
    c.sourceSurface = src;
    c.sourceX = sx;
    c.sourceY = sy;
    c.sourceWidth = w;
    c.sourceHeight = h;
    c.x = x;
    c.y = y;
    c.extDrawMode = 17 + 1;
    c.colourKey = kKey;
    c.shown = 1;
    return c;
  }
};

TEST_F(HalfSize, InTheTable) {
  EXPECT_EQ(BlitTable[kBlitSlotExtended + 17], &BlitHalfSize);
  EXPECT_STREQ(BlitSlotName(49), "BlitHalfSize");
}

TEST_F(HalfSize, AveragesBlocksWithTheKeyRule) {
  Make(1, 8, 4, kKey);
  Make(2, 8, 8, 0x20406080u);
  // Block 0: four pixels, alpha forced to 255 before the sum.
  *Px(1, 0, 0) = 0x00000004u;
  *Px(1, 1, 0) = 0x00000008u;
  *Px(1, 0, 1) = 0x0000000Cu;
  *Px(1, 1, 1) = 0x10000010u;
  // Block 1: one key pixel, the destination stands in for it.
  *Px(1, 2, 0) = 0x00FF0000u;
  *Px(1, 3, 0) = 0x00FF0000u;
  *Px(1, 2, 1) = 0x00FF0000u;
  // Block 2: all key, left alone. Block 3: three keys.
  *Px(1, 6, 1) = 0x00000000u;
  const ChrRecord c = Sprite(1, 0, 0, 8, 4, 1, 1);
  DrawChrRecord(2, c, nullptr);
  EXPECT_EQ(*Px(2, 0, 0), 0x20406080u);  // outside the destination rectangle
  EXPECT_EQ(*Px(2, 1, 1), 0xFF00000Au);  // (4 + 8 + 12 + 16) / 4, alpha 255
  // (3 x 0xFF + 0x20 ... ): blue (0 x 3 + 0x80) / 4, green 0x60 / 4, red (3 x 0xFF + 0x40) / 4, alpha (765 + 0x20) / 4
  EXPECT_EQ(*Px(2, 2, 1), (((3 * 0xFFu + 0x20) >> 2) << 24) | (((3 * 0xFFu + 0x40) >> 2) << 16) | ((0x60u >> 2) << 8) |
                              (0x80u >> 2));
  EXPECT_EQ(*Px(2, 3, 1), 0x20406080u);
  EXPECT_EQ(*Px(2, 4, 1), ((255u + 3 * 0x20) >> 2) << 24 | ((3 * 0x40u) >> 2) << 16 | ((3 * 0x60u) >> 2) << 8 |
                              ((3 * 0x80u) >> 2));
  // The second row of blocks is all key.
  for (int x = 1; x < 5; ++x) EXPECT_EQ(*Px(2, x, 2), 0x20406080u) << x;
  EXPECT_EQ(*Px(2, 5, 1), 0x20406080u);  // only 4 columns
  // No key (0xFFFFFF): every pixel counts, a key-coloured one too.
  ChrRecord plain = Sprite(1, 2, 2, 2, 2, 0, 0);
  plain.colourKey = kNoColourKey;
  DrawChrRecord(2, plain, nullptr);
  EXPECT_EQ(*Px(2, 0, 0), kKey);
}

// Rows of every length follow the rule pixel by pixel: the four of a block
// averaged, alpha forced to 255 and key pixels (whatever their alpha)
// counted as the destination pixel.
TEST_F(HalfSize, EveryPixelOfLongRowsFollowsTheRule) {
  for (int32_t blocks : {1, 3, 4, 5, 8, 37}) {
    Make(1, 2 * blocks, 2, 0);
    Make(2, blocks + 3, 1, 0);
    uint32_t seed = 12345u + static_cast<uint32_t>(blocks);
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2 * blocks; ++x) *Px(1, x, y) = (next() % 3 == 0) ? (kKey & 0xFFFFFFu) | (next() << 24) : next();
    std::vector<uint32_t> before(static_cast<size_t>(blocks) + 3);
    for (int32_t x = 0; x < blocks + 3; ++x) before[x] = *Px(2, x, 0) = next();
    DrawChrRecord(2, Sprite(1, 0, 0, 2 * blocks, 2, 3, 0), nullptr);
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(*Px(2, x, 0), before[x]) << blocks << " " << x;
    for (int32_t k = 0; k < blocks; ++k) {
      const uint32_t own = before[3 + k];
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int32_t i = 0; i < 4; ++i) {
        uint32_t p = *Px(1, 2 * k + (i & 1), i >> 1) | 0xFF000000u;
        if (p == kKey) p = own;
        for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
      }
      const uint32_t want = (sum[0] >> 2) | (sum[1] >> 2) << 8 | (sum[2] >> 2) << 16 | (sum[3] >> 2) << 24;
      EXPECT_EQ(*Px(2, 3 + k, 0), want) << blocks << " " << k;
    }
  }
}

TEST_F(HalfSize, OddSizesAndClipping) {
  // 101 columns give 50; the last source column is not read.
  Make(1, 101, 2, 0xFF0000FFu);
  for (int y = 0; y < 2; ++y) *Px(1, 100, y) = 0xFFFF0000u;
  Make(2, 60, 4, 0);
  DrawChrRecord(2, Sprite(1, 0, 0, 101, 2, 0, 0), nullptr);
  EXPECT_EQ(*Px(2, 49, 0), 0xFF0000FFu);
  EXPECT_EQ(*Px(2, 50, 0), 0u);
  // A source rectangle reaching past the source reads only whole blocks inside it.
  Make(3, 6, 6, 0xFF0000FFu);
  Make(2, 60, 4, 0);
  DrawChrRecord(2, Sprite(3, -2, -2, 12, 4, 10, 0), nullptr);
  EXPECT_EQ(*Px(2, 10, 0), 0u);  // the block at source (-2, -2)
  EXPECT_EQ(*Px(2, 11, 0), 0u);
  EXPECT_EQ(*Px(2, 11, 1), 0xFF0000FFu);
  EXPECT_EQ(*Px(2, 13, 1), 0xFF0000FFu);
  EXPECT_EQ(*Px(2, 14, 1), 0u);  // source column 6 is outside
  // The destination clip and the destination's edges.
  const GfxRect clip{0, 0, 58, 4};
  Make(2, 60, 4, 0);
  DrawChrRecord(2, Sprite(1, 0, 0, 101, 2, 40, 3), &clip);
  EXPECT_EQ(*Px(2, 57, 3), 0xFF0000FFu);
  EXPECT_EQ(*Px(2, 58, 3), 0u);
  ChrRecord far = Sprite(1, 0, 0, 101, 2, -45, 0);
  DrawChrRecord(2, far, nullptr);
  EXPECT_EQ(*Px(2, 4, 0), 0xFF0000FFu);
  EXPECT_EQ(*Px(2, 5, 0), 0u);
}

TEST_F(HalfSize, QuarterWhileSmoothTextIsOff) {
  // The top-left quarter as a plain sprite, with its alpha and blend mode.
  Make(1, 8, 8, 0xFF204060u);
  *Px(1, 5, 0) = 0xFFFFFFFFu;  // outside the quarter
  *Px(1, 1, 1) = kKey;
  Make(2, 8, 8, 0xFF000000u);
  TextDraw.SmoothTextOff = 1;
  ChrRecord c = Sprite(1, 0, 0, 8, 8, 0, 0);
  c.alpha = 128;
  c.blendMode = kBlendAlpha;
  DrawChrRecord(2, c, nullptr);
  // term(0x20, 128) = 0x20 x 64 >> 7 = 0x10 and so on; the destination weight is 64 too
  // (alpha: 127 + 127).
  EXPECT_EQ(*Px(2, 0, 0), 0xFE102030u);
  EXPECT_EQ(*Px(2, 1, 1), 0xFF000000u);  // the key
  EXPECT_EQ(*Px(2, 3, 3), 0xFE102030u);
  EXPECT_EQ(*Px(2, 4, 0), 0xFF000000u);
  EXPECT_EQ(*Px(2, 0, 4), 0xFF000000u);
}

}  // namespace
