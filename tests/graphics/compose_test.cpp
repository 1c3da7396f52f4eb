// Frame composition: priority order, dirty groups, the overlay layers and
// their save-under, dirty rectangles, the software cursor and the page-wait
// icon.
#include <algorithm>
#include <random>

#include "graphics/compose.h"
#include "graphics/draw_chr.h"
#include "graphics_fixture.h"
#include "menus/widget_hidden.h"
#include "script/chr_scripts.h"
#include "text/message_state.h"

namespace {

// A message window's page-wait fields, as the page wait leaves them.
void SetWaiting(int window, int32_t waiting, int32_t kind, int32_t x, int32_t y) {
  MessageWindow& w = MessageWindowTable[window];
  w.waiting = waiting;
  w.cursorKind = kind;
  w.cursorX = x;
  w.cursorY = y;
}


constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBack = 0xFF202020u;

class ComposeTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    MakeSurf(kWorkPage0, 800, 600, 0);
    MakeSurf(20, 4, 4, kRed);
    MakeSurf(21, 4, 4, kGreen);
    MakeSurf(22, 64, 64, kBack);
  }
  // A background Chr covering the top-left 64 x 64 of the page.
  ChrRecord* Background(int32_t id = 100) {
    ChrRecord* c = ShowChr(id, 22, 0, 0, 64, 64);
    c->priority = -1000;
    return c;
  }
  std::vector<int32_t> Listed() const {
    const RedrawListRecord& l = Graphics.RedrawList;
    return std::vector<int32_t>(l.ids, l.ids + l.count);
  }
  bool Dirty(const GfxRect& r) const {
    const DirtyRectListRecord& d = Graphics.DirtyRectList;
    for (int i = 0; i < d.count; ++i)
      if (d.rects[i].left <= r.left && d.rects[i].top <= r.top && d.rects[i].right >= r.right &&
          d.rects[i].bottom >= r.bottom)
        return true;
    return false;
  }
};

TEST_F(ComposeTest, OverlappingAlphaChrsByPriorityAndId) {
  struct Case {
    const char* name;
    int32_t redId, redPriority, greenId, greenPriority;
    uint32_t overlap;
  };
  // Green at alpha 128 over red: weights 64 and 64 in every byte.
  const uint32_t blended = Argb(254, 127, 127, 0);
  const Case cases[] = {
      {"green above", 1, 0, 2, 1, blended},
      {"red above", 1, 1, 2, 0, kRed},
      {"equal priority: green has the higher id", 1, 5, 2, 5, blended},
      {"equal priority: red has the higher id", 2, 5, 1, 5, kRed},
      {"signed priority", 1, -5, 2, 0, blended},
  };
  for (const Case& c : cases) {
    ResetChrTable();
    DXGLfillRect(kWorkPage0, nullptr, 0);
    ShowChr(c.redId, 20, 0, 0, 4, 4)->priority = c.redPriority;
    ChrRecord* g = ShowChr(c.greenId, 21, 2, 2, 4, 4);
    g->priority = c.greenPriority;
    g->alpha = 128;
    g->blendMode = 1;
    const ComposeResult r = ComposeFrame(1);
    EXPECT_EQ(r.normalDrew, 1) << c.name;
    EXPECT_EQ(Px(kWorkPage0, 3, 3), c.overlap) << c.name;
    EXPECT_EQ(Px(kWorkPage0, 1, 1), kRed) << c.name;
  }
}

TEST_F(ComposeTest, SortIsByPriorityThenId) {
  std::mt19937 rng(3);
  std::vector<std::pair<int32_t, int32_t>> want;
  for (int32_t id = 0; id < 300; ++id) {
    ChrRecord* c = CreateChr(id);
    c->changed = 1;
    const int32_t near = static_cast<int32_t>(rng() % 21);
    c->priority = (rng() & 1) ? INT32_MIN + near : near - 10;  // signed: the lowest first
    want.emplace_back(c->priority, id);
  }
  std::sort(want.begin(), want.end());
  BuildRedrawList();
  SortRedrawList();
  std::vector<int32_t> ids = Listed();
  ASSERT_EQ(ids.size(), want.size());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], want[i].second) << i;
}

TEST_F(ComposeTest, DirtyGroupsAndAHiddenChangedChr) {
  ChrRecord* a = ShowChr(1, 20, 0, 0, 4, 4);
  ChrRecord* b = ShowChr(2, 21, 10, 0, 4, 4);
  ChrRecord* c = ShowChr(3, 21, 20, 0, 4, 4);
  ComposeFrame(1);
  // A changed Chr with dirty groups 0 redraws only itself.
  a->changed = 1;
  a->dirtyGroups = 0;
  BuildRedrawList();
  EXPECT_EQ(Listed(), (std::vector<int32_t>{1}));
  ClearChrChanged();
  // With every bit it redraws each normal Chr whose redraw groups are not 0.
  a->changed = 1;
  a->dirtyGroups = 0xFFFFFFFFu;
  c->redrawGroups = 0;
  BuildRedrawList();
  EXPECT_EQ(Listed(), (std::vector<int32_t>{1, 2}));
  ClearChrChanged();
  // Hiding a Chr redraws its group under it but draws nothing of it.
  Background();
  ComposeFrame(1);
  EXPECT_EQ(Px(kWorkPage0, 11, 1), kGreen);
  b->shown = 0;
  b->changed = 1;
  const ComposeResult r = ComposeFrame(1);
  EXPECT_EQ(r.normalDrew, 1);
  EXPECT_EQ(Px(kWorkPage0, 11, 1), kBack);
  EXPECT_EQ(Px(kWorkPage0, 1, 1), kRed);
}

// A sprite hidden by its widget menu's hide is never listed: its change
// redraws its place once, and then nothing is dirty while it stays hidden.
TEST_F(ComposeTest, AWidgetHiddenChrDirtiesItsGroupsOnce) {
  Background();
  ChrRecord* b = ShowChr(2, 21, 10, 0, 4, 4);
  ComposeFrame(1);
  ASSERT_EQ(Px(kWorkPage0, 11, 1), kGreen);
  WidgetHiddenChrs.bits[0] |= uint64_t(1) << 2;  // as the hide marks it
  b->shown = -1;
  b->changed = 1;
  ComposeResult r = ComposeFrame(1);
  EXPECT_EQ(r.normalDrew, 1);
  EXPECT_EQ(Px(kWorkPage0, 11, 1), kBack);
  EXPECT_EQ(b->changed, 0);
  r = ComposeFrame(1);
  EXPECT_EQ(r.normalDrew, 0);
  EXPECT_EQ(Graphics.RedrawList.dirtyMask, 0u);
  WidgetHiddenChrs.bits[0] &= ~(uint64_t(1) << 2);
}

TEST_F(ComposeTest, SaveUnderFollowsAnOverlayOverThreeFrames) {
  Background();
  ChrRecord* overlay = ShowChr(5, 20, 10, 10, 2, 2);
  overlay->layer = kLayerOverlay;
  MakeSurf(23, 2, 2, 0);  // the save-under's own picture
  ChrRecord* save = ShowChr(4, 23, 0, 0, 2, 2);
  save->shown = 0;
  save->layer = kLayerFollowing;
  save->followedChr = 5;
  // Frame 1: everything drawn; the page under the overlay is captured.
  ComposeResult r = ComposeFrame(1);
  EXPECT_EQ(r.normalDrew, 1);
  EXPECT_EQ(Px(kWorkPage0, 10, 10), kRed);
  EXPECT_EQ(Px(23, 0, 0), kBack);
  // Frame 2: the overlay moves; only overlays draw.
  overlay->x = 13;
  overlay->changed = 1;
  r = ComposeFrame(1);
  EXPECT_EQ(r.normalDrew, 0);
  EXPECT_EQ(r.overlayDrew, 1);
  EXPECT_EQ(Px(kWorkPage0, 10, 10), kBack);  // put back
  EXPECT_EQ(Px(kWorkPage0, 13, 10), kRed);
  EXPECT_TRUE(Dirty(GfxRect{10, 10, 12, 12}));
  EXPECT_TRUE(Dirty(GfxRect{13, 10, 15, 12}));
  EXPECT_EQ(save->changed, 1);  // carried into the next frame
  // Frame 3: nothing moves; the capture of frame 2 is put back and drawn over.
  r = ComposeFrame(1);
  EXPECT_EQ(r.overlayDrew, 1);
  EXPECT_EQ(Px(kWorkPage0, 13, 10), kRed);
  EXPECT_EQ(Px(kWorkPage0, 10, 10), kBack);
  // Then the overlays are quiet.
  r = ComposeFrame(1);
  EXPECT_EQ(r.overlayDrew, 0);
  EXPECT_EQ(r.normalDrew, 0);
  // With the overlays off, layer 2 draws with the normal layer and layer 3
  // is not listed.
  Graphics.OverlayOffFlag = 1;
  overlay->changed = 1;
  BuildRedrawList();
  const std::vector<int32_t> listed = Listed();
  EXPECT_NE(std::find(listed.begin(), listed.end(), 5), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), 4), listed.end());
  EXPECT_EQ(Graphics.RedrawList.overlayCount, 0);
}

TEST_F(ComposeTest, SeventeenDirtyRectanglesAreAllPresented) {
  for (int i = 0; i < 17; ++i) {
    ChrRecord* c = ShowChr(i, 20, i * 10, 100, 4, 4);
    c->layer = kLayerOverlay;
  }
  const ComposeResult r = ComposeFrame(1);
  EXPECT_EQ(r.normalDrew, 0);
  EXPECT_EQ(r.overlayDrew, 1);
  EXPECT_EQ(Graphics.DirtyRectList.count, 16);
  for (int i = 0; i < 17; ++i) EXPECT_TRUE(Dirty(GfxRect{i * 10, 100, i * 10 + 4, 104})) << i;
}

class CursorComposeTest : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    // The sheet: a 2 x 2 cursor at (0, 0), an icon at (2, 0), the key colour elsewhere.
    MakeSurf(kCursorPictureSurface, 8, 2, kCursorColourKey);
    MakeSurf(kCursorSaveSurface, 8, 2, kCursorColourKey);
    for (int y = 0; y < 2; ++y) {
      SetPx(kCursorPictureSurface, 0, y, 0xFFFFFFFFu);
      SetPx(kCursorPictureSurface, 1, y, 0xFFFFFFFFu);
      SetPx(kCursorPictureSurface, 2, y, 0xFF0000FFu);
      SetPx(kCursorPictureSurface, 3, y, 0xFF0000FFu);
    }
    CursorFrameTable[0][0] = CursorFrame{0, 0, 0, 0, 2, 2, 0, 0};
    CursorFrameTable[1][0] = CursorFrame{0, 0, 2, 0, 2, 2, 0, 0};
    CursorIconTable[1] = 1;  // page-wait kind 0
    Background();
    ComposeFrame(1);
  }
};

TEST_F(CursorComposeTest, CursorSwitchedOffHasItsAreaRestored) {
  CursorMode = 1;
  CursorPosition = {10, 10};
  ComposeResult r = ComposeFrame(1);
  EXPECT_EQ(r.cursorDrew, 1);
  EXPECT_EQ(Px(kWorkPage0, 10, 10), 0xFFFFFFFFu);
  EXPECT_TRUE(Dirty(GfxRect{10, 10, 12, 12}));
  // The cursor moves: its old place is put back.
  CursorPosition = {20, 20};
  r = ComposeFrame(1);
  EXPECT_EQ(Px(kWorkPage0, 10, 10), kBack);
  EXPECT_EQ(Px(kWorkPage0, 20, 20), 0xFFFFFFFFu);
  EXPECT_TRUE(Dirty(GfxRect{10, 10, 12, 12}));
  // Switched off by the hide word: restored and presented, and a full
  // redraw asked for.
  CursorHideWord = 1;
  r = ComposeFrame(1);
  EXPECT_EQ(r.cursorDrew, 1);
  EXPECT_EQ(Px(kWorkPage0, 20, 20), kBack);
  EXPECT_TRUE(Dirty(GfxRect{20, 20, 22, 22}));
  EXPECT_EQ(Graphics.RedrawAllFlag, 1);
  EXPECT_EQ(Graphics.CursorDrawnFlag, 0);
}

TEST_F(CursorComposeTest, IconAndCursorLeaveNoGhostWhenOnlyOverlaysDraw) {
  SetWaiting(3, 1, 0, 30, 30);
  CursorMode = 1;
  CursorPosition = {31, 30};  // over the icon: drawn after it
  ChrRecord* overlay = ShowChr(5, 20, 40, 40, 2, 2);
  overlay->layer = kLayerOverlay;
  ComposeFrame(1);
  EXPECT_EQ(Px(kWorkPage0, 30, 30), 0xFF0000FFu);
  EXPECT_EQ(Px(kWorkPage0, 31, 30), 0xFFFFFFFFu);
  // Only an overlay changes; the icon stops waiting and the mouse moves.
  MessageWindowTable[3].waiting = 0;
  CursorPosition = {50, 50};
  overlay->changed = 1;
  const ComposeResult r = ComposeFrame(1);
  EXPECT_EQ(r.normalDrew, 0);
  EXPECT_EQ(r.overlayDrew, 1);
  for (int x = 30; x < 33; ++x) EXPECT_EQ(Px(kWorkPage0, x, 30), kBack) << x;
  EXPECT_EQ(Px(kWorkPage0, 50, 50), 0xFFFFFFFFu);
  EXPECT_TRUE(Dirty(GfxRect{30, 30, 32, 32}));
  EXPECT_TRUE(Dirty(GfxRect{31, 30, 33, 32}));
  // A hidden page-wait icon (byte 1 of the hide word) is not drawn.
  MessageWindowTable[3].waiting = 1;
  CursorHideWord = 0x100;
  ComposeFrame(1);
  EXPECT_EQ(Px(kWorkPage0, 30, 30), kBack);
}

// A held page-wait icon that stays where it is draws the same pixels again:
// nothing is presented until it moves, changes frame or something under it
// is drawn.
TEST_F(CursorComposeTest, AnUnchangedIconPresentsNothing) {
  SetWaiting(0, 1, 0, 30, 30);
  ComposeResult r = ComposeFrame(1);
  EXPECT_EQ(r.cursorDrew, 1);
  for (int i = 0; i < 3; ++i) {
    r = ComposeFrame(1);
    EXPECT_EQ(r.normalDrew + r.overlayDrew + r.cursorDrew, 0) << i;
    EXPECT_EQ(Graphics.DirtyRectList.count, 0) << i;
    EXPECT_EQ(Px(kWorkPage0, 30, 30), 0xFF0000FFu) << "still on the page";
  }
  SetWaiting(0, 1, 0, 40, 30);
  r = ComposeFrame(1);
  EXPECT_EQ(r.cursorDrew, 1);
  EXPECT_TRUE(Dirty(GfxRect{30, 30, 32, 32}));
  EXPECT_EQ(Px(kWorkPage0, 30, 30), kBack);
  // Drawn under it: presented again.
  ShowChr(1, 20, 0, 0, 4, 4);
  r = ComposeFrame(1);
  EXPECT_EQ(r.cursorDrew, 1);
  EXPECT_EQ(ComposeFrame(1).cursorDrew, 0);
  // Gone: its place is put back and presented.
  MessageWindowTable[0].waiting = 0;
  r = ComposeFrame(1);
  EXPECT_EQ(r.cursorDrew, 1);
  EXPECT_EQ(Px(kWorkPage0, 40, 30), kBack);
}

TEST_F(CursorComposeTest, FramesAnimateByStepsAndHoldOnNoDuration) {
  for (int f = 0; f < 4; ++f) CursorFrameTable[0][f] = CursorFrame{2, 0, f * 2, 0, 1, 1, 0, 0};
  CursorFrameTable[0][3].skip = -4;  // back to frame 0
  CursorMode = 1;
  CursorPosition = {5, 5};
  const int32_t want[] = {-1, 0, 1, 1, 2, 2, 3, 3, 0};  // the frame after each step
  for (int step = 1; step <= 8; ++step) {
    ComposeFrame(1);
    EXPECT_EQ(Graphics.CursorIconClocks[0].frame, want[step]) << step;
  }
  // A frame of no duration holds, however many steps go by.
  CursorFrameTable[0][0].duration = 0;
  ComposeFrame(100000);
  EXPECT_EQ(Graphics.CursorIconClocks[0].frame, 0);
  // Icon numbers outside the tables draw nothing.
  CursorIconTable[0] = 9;
  ComposeResult r = ComposeFrame(1);
  EXPECT_EQ(Graphics.CursorDrawnFlag, 0);
  EXPECT_TRUE(Logged("cursor icon 9"));
  SetWaiting(0, 1, 12, 0, 0);  // kind 12: entry 13
  r = ComposeFrame(1);
  EXPECT_EQ(r.cursorDrew, 0);
}

TEST_F(CursorComposeTest, NoDrawFlagStopsEverything) {
  ChrRecord* c = ShowChr(1, 20, 0, 0, 4, 4);
  Graphics.NoDrawFlag = 1;
  CursorMode = 1;
  const ComposeResult r = ComposeFrame(1);
  EXPECT_EQ(r.normalDrew + r.overlayDrew + r.cursorDrew, 0);
  EXPECT_EQ(Px(kWorkPage0, 0, 0), kBack);
  EXPECT_EQ(c->changed, 1);
  EXPECT_EQ(Graphics.RedrawList.count, 0);
}

}  // namespace
