// Drawing one Chr: placement, weights and tone, the slot, clipping, the
// clip table, the pixel test under the mouse, and a hostile record.
#include <cmath>
#include <limits>

#include "graphics/compose.h"
#include "graphics/draw_chr.h"
#include "graphics_fixture.h"
#include "script/chr_scripts.h"

namespace {

class DrawChrTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    MakeSurf(kWorkPage0, 800, 600, 0);
    // A 4 x 2 source whose pixel (x, y) is 0xFF000000 | (y << 4 | x).
    MakeSurf(1, 4, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) SetPx(1, x, y, 0xFF000000u | static_cast<uint32_t>(y << 4 | x));
  }
  ChrRecord* Chr(int32_t x = 100, int32_t y = 50) {
    ChrRecord* c = ShowChr(7, 1, x, y, 4, 2);
    c->alpha = 256;
    return c;
  }
  const DrawChrCall& Draw() {
    Graphics.LastDrawCall.slot = -1;
    DrawChr(kWorkPage0, 7, nullptr);
    return Graphics.LastDrawCall;
  }
  static void ExpectRect(const GfxRect& r, GfxRect want, const char* what) {
    EXPECT_EQ(r.left, want.left) << what;
    EXPECT_EQ(r.top, want.top) << what;
    EXPECT_EQ(r.right, want.right) << what;
    EXPECT_EQ(r.bottom, want.bottom) << what;
  }
};

TEST_F(DrawChrTest, PlainPlacementWithTheAnchor) {
  ChrRecord* c = Chr();
  c->anchorX = 1;
  c->anchorY = 1;
  const DrawChrCall& call = Draw();
  EXPECT_EQ(call.slot, 0);
  ExpectRect(call.src, {0, 0, 4, 2}, "source");
  ExpectRect(call.dst, {99, 49, 103, 51}, "destination");
  ExpectRect(Graphics.LastDrawRect, {99, 49, 103, 51}, "last draw rect");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(call.weights[i], 255);
  EXPECT_EQ(Px(kWorkPage0, 99, 49), 0xFF000000u);
  EXPECT_EQ(Px(kWorkPage0, 102, 50), 0xFF000013u);
  EXPECT_EQ(Graphics.CurrentDrawChr, nullptr);
}

TEST_F(DrawChrTest, WeightsAndSlotsByBlendModeAndScale) {
  struct Case {
    const char* name;
    int32_t alpha, blend;
    float scale;
    int wantSlot;  // -1: nothing drawn
    int32_t weight, inverse;
  };
  const Case cases[] = {
      {"alpha 256, copy", 256, 0, 1.0f, 0, 255, 0},
      {"alpha 256, blend, unscaled: still a copy", 256, 1, 1.0f, 0, 255, 0},
      {"alpha 256, blend, scaled: full weights", 256, 1, 2.0f, 14, 255, 0},
      {"alpha 100, blend", 100, 1, 1.0f, 6, 100, 155},
      {"add", 80, 2, 1.0f, 6, 80, 255},
      {"add at alpha 0 draws nothing", 0, 2, 1.0f, -1, 0, 0},
      {"subtract at negative alpha draws nothing", -3, 3, 1.0f, -1, 0, 0},
      {"subtract passes the negated alpha", 90, 3, 1.0f, 6, -90, 255},
      {"an unknown mode adds nothing", 200, 7, 1.0f, 0, 255, 0},
  };
  for (const Case& k : cases) {
    ChrRecord* c = Chr();
    c->alpha = k.alpha;
    c->blendMode = k.blend;
    c->scaleX = c->scaleY = k.scale;
    const DrawChrCall& call = Draw();
    EXPECT_EQ(call.slot, k.wantSlot) << k.name;
    if (k.wantSlot < 0) continue;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(call.weights[i], k.weight) << k.name;
      EXPECT_EQ(call.inverse[i], k.inverse) << k.name;
    }
  }
}

TEST_F(DrawChrTest, ToneWeightsOffsetsAndTheWhiteSilhouette) {
  ChrRecord* c = Chr();
  c->tone = 255;
  EXPECT_EQ(Draw().slot, 0);
  c->tone = 0;
  c->toneColour = 0xFFFFFF;
  SetPx(1, 0, 0, 0x80102030u);
  const DrawChrCall& call = Draw();
  EXPECT_EQ(call.slot, 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(call.weights[i], 0);
  EXPECT_EQ(call.weights[3], 255);
  EXPECT_EQ(call.offsets[0], 255);
  EXPECT_EQ(call.offsets[1], 255);
  EXPECT_EQ(call.offsets[2], 255);
  EXPECT_EQ(call.offsets[3], 0);
  EXPECT_EQ(Px(kWorkPage0, 100, 50), 0x80FFFFFFu);  // white, alpha kept
  // Tone 128 toward 0x00204060: weights 128 x 255 / 255, offsets truncated.
  c->tone = 128;
  c->toneColour = 0x204060;
  c->blendMode = 1;
  c->alpha = 200;
  const DrawChrCall& t = Draw();
  EXPECT_EQ(t.slot, 6);
  EXPECT_EQ(t.weights[0], 128 * 200 / 255);
  EXPECT_EQ(t.weights[3], 200);
  EXPECT_EQ(t.offsets[0], 0x60 * 127 / 255);
  EXPECT_EQ(t.offsets[2], 0x20 * 127 / 255);
  c->colourKey = 0xFF000001u;
  EXPECT_EQ(Draw().slot, 7);
}

TEST_F(DrawChrTest, MirroredAndScaledPlacement) {
  ChrRecord* c = Chr();
  c->scaleX = -1.0f;
  const DrawChrCall& m = Draw();
  EXPECT_EQ(m.slot, 8);
  // From the last column back to one before the first; the destination
  // one pixel toward the origin.
  ExpectRect(m.src, {3, 0, -1, 2}, "mirrored source");
  ExpectRect(m.dst, {95, 50, 99, 52}, "mirrored destination");
  EXPECT_EQ(Px(kWorkPage0, 95, 50), 0xFF000003u);
  EXPECT_EQ(Px(kWorkPage0, 98, 51), 0xFF000010u);
  // Products in single precision: trunc(10 x 0.7f) is 7 (6 in double).
  c = ShowChr(7, 1, 0, 0, 10, 2);
  c->scaleX = 0.7f;
  c->scaleY = 0.5f;
  c->anchorX = 3;
  const DrawChrCall& s = Draw();
  ExpectRect(s.dst, {-2, 0, 5, 1}, "scaled destination");
}

TEST_F(DrawChrTest, ClipArgumentReplacesTheBoundsAndTheTableStillCuts) {
  ChrRecord* c = Chr(798, 0);
  const GfxRect wide{-10, -10, 2000, 2000};
  DrawChr(kWorkPage0, 7, &wide);
  ExpectRect(Graphics.LastDrawCall.clip, {0, 0, 800, 600}, "cut by entry 0");
  const GfxRect small{799, 0, 800, 1};
  ASSERT_EQ(FindClipRect(7, small), 1);
  EXPECT_EQ(c->clipIndex, 1);
  DXGLfillRect(kWorkPage0, nullptr, 0);
  DrawChr(kWorkPage0, 7, &wide);
  ExpectRect(Graphics.LastDrawCall.clip, {799, 0, 800, 1}, "cut by entry 1");
  EXPECT_EQ(Px(kWorkPage0, 798, 0), 0u);
  EXPECT_EQ(Px(kWorkPage0, 799, 0), 0xFF000001u);
  // An entry the run has not defined clips everything away.
  c->clipIndex = 5;
  DXGLfillRect(kWorkPage0, nullptr, 0);
  DrawChr(kWorkPage0, 7, nullptr);
  EXPECT_EQ(Px(kWorkPage0, 799, 0), 0u);
}

TEST_F(DrawChrTest, FindClipRectReusesAppendsAndFills) {
  CreateChr(3);
  EXPECT_EQ(FindClipRect(3, GfxRect{0, 0, 800, 600}), 0);
  EXPECT_EQ(Graphics.ClipRectTable.count, 1);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(FindClipRect(3, GfxRect{i, 0, 10, 10}), i);
  EXPECT_EQ(FindClipRect(3, GfxRect{5, 0, 10, 10}), 5);
  EXPECT_EQ(GetChr(3)->clipIndex, 5);
  EXPECT_EQ(FindClipRect(3, GfxRect{99, 0, 10, 10}), -1);
  EXPECT_EQ(GetChr(3)->clipIndex, 5);
  EXPECT_EQ(FindClipRect(-4, GfxRect{5, 0, 10, 10}), 5);  // no Chr: the index only
}

TEST_F(DrawChrTest, ExtendedModesTakeTheirSlotOrFallBackToBasicDrawing) {
  ChrRecord* c = Chr();
  c->extDrawMode = 18;  // mode 17
  const DrawChrCall& e = Draw();
  EXPECT_EQ(e.slot, 32 + 17);
  EXPECT_EQ(e.p0, 0);  // no parameter slot
  c->extDrawMode = 200;
  EXPECT_EQ(Draw().slot, 0);
  c->extDrawMode = -5;
  EXPECT_EQ(Draw().slot, 0);
  EXPECT_TRUE(Logged("extended draw mode"));
}

TEST_F(DrawChrTest, PixelAtMouse) {
  ChrRecord* c = Chr(100, 50);
  c->shown = 0;  // not consulted
  CursorPosition = {102, 51};
  EXPECT_EQ(ChrPixelAtMouse(7), 0xFF000012u);
  CursorPosition = {104, 51};
  EXPECT_EQ(ChrPixelAtMouse(7), 0u);
  // At scale 0.5 the mouse maps back by dividing.
  c->scaleX = c->scaleY = 0.5f;
  CursorPosition = {101, 50};
  EXPECT_EQ(ChrPixelAtMouse(7), 0xFF000002u);
  // Mirrored never hits; NaN and infinite scales give 0.
  c->scaleX = -1.0f;
  CursorPosition = {98, 50};
  EXPECT_EQ(ChrPixelAtMouse(7), 0u);
  c->scaleX = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(ChrPixelAtMouse(7), 0u);
  c->scaleX = std::numeric_limits<float>::infinity();
  EXPECT_EQ(ChrPixelAtMouse(7), 0u);
  c->scaleX = c->scaleY = 1.0f;
  // With bit 1 and a key: the pixel minus the key (0 on the key colour).
  CursorPosition = {101, 50};
  c->colourKey = 0xFF000001u;
  EXPECT_EQ(ChrPixelAtMouse(7), 0u);
  CursorPosition = {102, 50};
  EXPECT_EQ(ChrPixelAtMouse(7), 1u);
  // Without bit 1 a transparent pixel is 0.
  c->drawModeBits = 0;
  SetPx(1, 2, 0, 0x00FFFFFFu);
  EXPECT_EQ(ChrPixelAtMouse(7), 0u);
  // A source rectangle reaching past the source, and the screen's edge.
  c->sourceWidth = 400;
  CursorPosition = {300, 50};
  EXPECT_EQ(ChrPixelAtMouse(7), 0u);
  CursorPosition = {-1, 50};
  EXPECT_EQ(ChrPixelAtMouse(7), 0u);
  EXPECT_EQ(ChrPixelAtMouse(9), 0u);
}

// A record with every index field out of range, as a hostile save could
// hold: drawing, composing, hit-testing and the show stack stay inside.
TEST_F(DrawChrTest, HostileRecord) {
  ChrRecord* c = Chr();
  c->clipIndex = 99;
  c->extDrawMode = 200;
  c->extDrawSlot = 99999;
  c->showDepth = 9;
  c->followedChr = 5000;
  c->layer = 3;
  c->destSurface = 5000;
  c->sourceSurface = 1;
  c->sourceX = -2147483647;
  c->sourceWidth = 2147483647;
  c->anchorX = -2147483647 - 1;
  c->scaleX = 1e30f;
  c->scaleY = -1e-30f;
  c->tone = -2147483647;
  c->toneColour = 0xFFFFFFFF;
  c->alpha = 2147483647;
  c->blendMode = 3;
  ChrRecord* d = ShowChr(8, 4000, 0, 0, 100000, 100000);
  d->layer = 2;
  d->clipIndex = -7;
  for (int frame = 0; frame < 3; ++frame) {
    Graphics.RedrawAllFlag = frame == 1;
    ComposeFrame(1);
  }
  DrawChr(kWorkPage0, 7, nullptr);
  c->destSurface = kWorkPage0;
  c->clipIndex = 0;
  c->extDrawMode = 0;
  DrawChr(kWorkPage0, 7, nullptr);
  CursorPosition = {5, 5};
  ChrPixelAtMouse(7);
  ChrPixelAtMouse(8);
  PushChrShown(*c);
  PopChrShown(*c);
  EXPECT_EQ(c->showDepth, 9);
  c->showDepth = -4;
  PopChrShown(*c);
  EXPECT_EQ(c->showDepth, -4);
}

}  // namespace
