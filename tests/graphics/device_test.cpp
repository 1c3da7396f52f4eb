// The device: the present into the screen image with offsets, bands and
// the union of rectangles, the recorded presents, the depth fallback, and
// what a display switch keeps.
#include "base/frame_clock.h"
#include "graphics/device.h"
#include "graphics_fixture.h"
#include "platform/present.h"
#include "platform/window.h"

#include <vector>

namespace {

uint32_t PagePixel(int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>(y * 800 + x); }

class DeviceTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    PlatformUseDummyDrivers(true);
    ASSERT_TRUE(PlatformCreateMainWindow("device", 800, 600));
    ASSERT_EQ(DXGLinit(800, 600, 32, kDeviceOptionsWindowed), 1);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) SetPx(kWorkPage0, x, y, PagePixel(x, y));
    PlatformRecordPresents(true);
  }
  void TearDown() override {
    PlatformRecordPresents(false);
    PlatformInjectDisplayModes(nullptr, -1);
    DXGLrelease();
    PlatformVideoQuit();
    GraphicsTest::TearDown();
  }
  // The screen image as it stands, old pixels marked.
  static void MarkScreen() { DXGLfillRect(kPrimarySurface, nullptr, 0x12345678u); }
  static uint32_t Screen(int32_t x, int32_t y) { return SurfPixelAt(Graphics.SurfTable[kPrimarySurface], x, y); }
};

TEST_F(DeviceTest, TheDeviceHasItsSurfaces) {
  EXPECT_EQ(SurfStoreOf(*GetSurf(kPrimarySurface)), SurfStore::Direct);
  EXPECT_EQ(SurfStoreOf(*GetSurf(kWorkPage0)), SurfStore::Dib);
  EXPECT_EQ(SurfStoreOf(*GetSurf(kWorkPage1)), SurfStore::Dib);
  EXPECT_EQ(SurfStoreOf(*GetSurf(kConversionSurface)), SurfStore::Direct);
  EXPECT_EQ(GetSurf(kWorkPage0)->width, 800);
  EXPECT_EQ(DXGLgetFreeVideoMemory(), 0u);
  EXPECT_EQ(Graphics.DisplayModeCount, 1);
}

TEST_F(DeviceTest, OffsetsMoveThePictureAndFillTheBands) {
  struct Case {
    int32_t dx, dy;
  };
  const Case cases[] = {{10, 0}, {0, -6}, {4, 4}, {800, 0}, {-3000, 2147483647}, {0, 0}};
  for (const Case& c : cases) {
    MarkScreen();
    Graphics.ScreenOffset = {c.dx, c.dy};
    ASSERT_EQ(DXGLpresent(0, nullptr, 1), 1) << c.dx << "," << c.dy;
    for (int y = 0; y < 600; y += 1) {
      for (int x = 0; x < 800; x += 1) {
        const int64_t sx = static_cast<int64_t>(x) - c.dx, sy = static_cast<int64_t>(y) - c.dy;
        const bool onPicture = sx >= 0 && sx < 800 && sy >= 0 && sy < 600;
        const uint32_t want = onPicture ? PagePixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) : 0u;
        ASSERT_EQ(Screen(x, y), want) << "offset " << c.dx << "," << c.dy << " at " << x << "," << y;
      }
    }
  }
  const std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[2].offsetX, 4);
  EXPECT_EQ(shown[2].offsetY, 4);
  EXPECT_FALSE(shown[2].hasUnion);
  EXPECT_TRUE(shown[2].vsync);
  EXPECT_EQ(shown[2].screen[4 * 800 + 4], PagePixel(0, 0));
}

// The whole page goes into the screen image, but only the part that
// differs from what it showed counts as changed (and goes to the window).
TEST_F(DeviceTest, AWholePagePresentChangesOnlyWhatDiffers) {
  ASSERT_EQ(DXGLpresent(0, nullptr, 1), 1);
  for (int y = 300; y < 302; ++y)
    for (int x = 200; x < 203; ++x) SetPx(kWorkPage0, x, y, 0xFFABCDEFu);
  SetPx(kWorkPage0, 250, 301, 0xFF010203u);
  ASSERT_EQ(DXGLpresent(0, nullptr, 1), 1);
  ASSERT_EQ(DXGLpresent(0, nullptr, 1), 1);
  EXPECT_EQ(Screen(202, 301), 0xFFABCDEFu);
  EXPECT_EQ(Screen(250, 301), 0xFF010203u);
  EXPECT_EQ(Screen(251, 301), PagePixel(251, 301));
  const std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 3u);
  const PlatformRect& c = shown[1].changed;
  EXPECT_EQ(c.left, 200);
  EXPECT_EQ(c.top, 300);
  EXPECT_EQ(c.right, 251);
  EXPECT_EQ(c.bottom, 302);
  EXPECT_EQ(shown[2].changed.right, shown[2].changed.left);  // the same page again: nothing
  EXPECT_FALSE(shown[1].hasUnion);
}

TEST_F(DeviceTest, RectangleListsPresentTheUnionCutBothWays) {
  MarkScreen();
  const GfxRect one[1] = {{100, 100, 110, 110}};
  ASSERT_EQ(DXGLpresent(0, one, 0), 1);  // the first rectangle counts at count 0
  EXPECT_EQ(Screen(105, 105), PagePixel(105, 105));
  EXPECT_EQ(Screen(99, 105), 0x12345678u);
  EXPECT_EQ(Screen(110, 105), 0x12345678u);
  // With an offset, picture and band are cut to the union on both sides.
  MarkScreen();
  Graphics.ScreenOffset = {10, 0};
  const GfxRect two[2] = {{0, 0, 5, 5}, {15, 15, 20, 20}};
  ASSERT_EQ(DXGLpresent(0, two, 2), 1);
  EXPECT_EQ(Screen(10, 0), PagePixel(0, 0));
  EXPECT_EQ(Screen(19, 19), PagePixel(9, 19));
  EXPECT_EQ(Screen(20, 0), 0x12345678u);
  EXPECT_EQ(Screen(0, 0), 0u);
  EXPECT_EQ(Screen(9, 19), 0u);
  EXPECT_EQ(Screen(0, 20), 0x12345678u);
  const std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[1].hasUnion);
  EXPECT_EQ(shown[1].unionRect.right, 20);
  EXPECT_EQ(shown[1].count, 2);
}

// Where the window's surface shows the screen image as it is, the changed
// pixels go into it in the same pass as into the screen image; whichever
// way a present goes, the window shows the screen image after it.
TEST_F(DeviceTest, TheWindowSurfaceKeepsUpWithTheScreenImage) {
  auto windowShowsScreen = [](const char* step) {
    int32_t pitch = 0;
    const uint32_t* window = PlatformPresentDirectRows(800, 600, &pitch);
    ASSERT_NE(window, nullptr) << step;
    size_t wrong = 0;
    for (int y = 0; y < 600; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(window) +
                                                              static_cast<size_t>(y) * static_cast<size_t>(pitch));
      for (int x = 0; x < 800; ++x) wrong += ((row[x] ^ Screen(x, y)) & 0x00FFFFFFu) != 0;
    }
    EXPECT_EQ(wrong, 0u) << step;
  };
  ASSERT_EQ(DXGLpresent(0, nullptr, 1), 1);
  windowShowsScreen("the first present");
  // A block and a corner pixel through a whole-page present; two pixels
  // through a rectangle whose width leaves a tail after the blocks of 16.
  for (int y = 300; y < 302; ++y)
    for (int x = 200; x < 203; ++x) SetPx(kWorkPage0, x, y, 0xFFABCDEFu);
  SetPx(kWorkPage0, 799, 599, 0xFF010203u);
  ASSERT_EQ(DXGLpresent(0, nullptr, 1), 1);
  windowShowsScreen("a whole-page present");
  SetPx(kWorkPage0, 105, 7, 0xFF0A0B0Cu);
  SetPx(kWorkPage0, 120, 8, 0xFF0C0B0Au);
  const GfxRect rect[1] = {{100, 5, 121, 9}};
  ASSERT_EQ(DXGLpresent(0, rect, 1), 1);
  windowShowsScreen("a rectangle");
  EXPECT_EQ(Screen(120, 8), 0xFF0C0B0Au);
  // A movie window takes the usual way while it shows and as it goes.
  const std::vector<uint32_t> movie(4 * 2, 0xFF445566u);
  PlatformSetMovieWindow(0, movie.data(), 4, 2, 300, 400);
  int32_t pitch = 0;
  EXPECT_EQ(PlatformPresentDirectRows(800, 600, &pitch), nullptr);
  ASSERT_EQ(DXGLpresent(0, nullptr, 1), 1);
  EXPECT_EQ(PlatformPresentDirectRows(800, 600, &pitch), nullptr);
  PlatformRemoveMovieWindow(0);
  EXPECT_EQ(PlatformPresentDirectRows(800, 600, &pitch), nullptr);
  SetPx(kWorkPage0, 10, 10, 0xFF202020u);
  ASSERT_EQ(DXGLpresent(0, nullptr, 1), 1);
  windowShowsScreen("after the movie window");
  // An offset, with its bands, goes the usual way; and back.
  Graphics.ScreenOffset = {3, 0};
  ASSERT_EQ(DXGLpresent(0, nullptr, 1), 1);
  windowShowsScreen("an offset");
  Graphics.ScreenOffset = {0, 0};
  SetPx(kWorkPage0, 400, 300, 0xFF303030u);
  ASSERT_EQ(DXGLpresent(0, nullptr, 1), 1);
  windowShowsScreen("the offset gone");
  const std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown[2].sent.left, 105);  // only what the rectangle changed
  EXPECT_EQ(shown[2].sent.right, 121);
  EXPECT_EQ(shown[2].sent.top, 7);
  EXPECT_EQ(shown[2].sent.bottom, 9);
}

TEST_F(DeviceTest, PresentFailuresAndNoDraw) {
  Graphics.NoDrawFlag = 1;
  EXPECT_EQ(DXGLpresent(0, nullptr, 1), 0);
  EXPECT_EQ(Graphics.DeviceLostFlag, 0);
  Graphics.NoDrawFlag = 0;
  PlatformFailNextPresent();
  EXPECT_EQ(DXGLpresent(0, nullptr, 1), 0);
  EXPECT_EQ(Graphics.DeviceLostFlag, 1);
  Graphics.DeviceLostFlag = 0;
  EXPECT_EQ(DXGLpresent(5, nullptr, 1), 0);
  EXPECT_EQ(Graphics.DeviceLostFlag, 1);
  Graphics.DeviceLostFlag = 0;
  VsyncWait = 0;
  EXPECT_EQ(DXGLpresent(0, nullptr, 1), 1);
  EXPECT_FALSE(PlatformTakePresents().back().vsync);
}

TEST_F(DeviceTest, DepthFallbackOverTheModeList) {
  struct Case {
    const char* name;
    std::vector<PlatformDisplayMode> modes;
    int32_t options;
    int wantInit;
    int32_t wantModeDepth;
  };
  const Case cases[] = {
      {"full screen takes 24", {{800, 600, 60, 16}, {800, 600, 60, 24}}, kDeviceOptionsFullScreen, 1, 24},
      {"then 16", {{800, 600, 60, 15}, {800, 600, 60, 16}}, kDeviceOptionsFullScreen, 1, 16},
      {"then 15", {{640, 480, 60, 32}, {800, 600, 60, 15}}, kDeviceOptionsFullScreen, 1, 15},
      {"a window takes the first listed", {{800, 600, 60, 15}, {800, 600, 60, 16}}, kDeviceOptionsWindowed, 1, 16},
      {"no 800 x 600: a window fails too", {{640, 480, 60, 32}}, kDeviceOptionsWindowed, 0, 0},
      {"no mode at all", {}, kDeviceOptionsWindowed, 0, 0},
  };
  for (const Case& c : cases) {
    PlatformInjectDisplayModes(c.modes.data(), static_cast<int>(c.modes.size()));
    EXPECT_EQ(DXGLinit(800, 600, 32, c.options), c.wantInit) << c.name;
    if (c.wantInit) {
      EXPECT_EQ(Graphics.GraphicsDevice.modeDepth, c.wantModeDepth) << c.name;
      EXPECT_EQ(Graphics.GraphicsDevice.depth, 32) << c.name;
    }
    if (c.modes.empty()) {
      EXPECT_EQ(Graphics.DisplayModeCount, -1);
    }
  }
  PlatformInjectDisplayModes(nullptr, -1);
  EXPECT_EQ(DXGLinit(800, 600, 32, kDeviceOptionsWindowed), 1);
}

TEST_F(DeviceTest, TheSwitchKeepsPixelsAndRenewsDibRecords) {
  MakeSurf(5, 3, 3, 0xFF010203u);
  DXGLsetSurfName(5, "pic");
  SurfRecord* heap = MakeSurf(6, 3, 3, 0xFF040506u, kSurfHeap);
  MakeSurf(7, 3, 3, 0xFF070809u, kSurfDirect);
  DXGLfillRect(kWorkPage1, nullptr, 0xFFAAAAAAu);
  ASSERT_EQ(DXGLswitchMode(800, 600, 32, kDeviceOptionsWindowed), 1);
  EXPECT_EQ(Px(5, 2, 2), 0xFF010203u);
  EXPECT_STREQ(GetSurf(5)->name, "");  // a fresh record
  EXPECT_EQ(GetSurf(6), heap);
  EXPECT_EQ(Px(6, 0, 0), 0xFF040506u);
  EXPECT_EQ(Px(7, 1, 1), 0xFF070809u);
  EXPECT_EQ(Px(kWorkPage0, 799, 599), PagePixel(799, 599));
  EXPECT_EQ(Px(kWorkPage1, 0, 0), 0u);  // the second page starts empty
  EXPECT_EQ(Graphics.SurfacesBackedUp, 0);
  // One backup at a time; the later steps need one.
  EXPECT_EQ(DXGLbackupAll(), 1);
  EXPECT_EQ(DXGLbackupAll(), 0);
  EXPECT_EQ(DXGLrestoreAll(), 1);
  EXPECT_EQ(DXGLreinit(800, 600, 32, kDeviceOptionsWindowed), 0);
  EXPECT_EQ(DXGLrestoreAll(), 0);
  EXPECT_EQ(Px(5, 0, 0), 0xFF010203u);
}

}  // namespace
