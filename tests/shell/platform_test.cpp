#include <gtest/gtest.h>

#include <vector>

#include "platform/input.h"
#include "platform/present.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/input.h"
#include "shell/main_loop.h"
#include "shell_fixture.h"

namespace {

TEST(PlatformPresent, WholePageAndClippedRectangles) {
  PlatformUseDummyDrivers(true);
  ASSERT_TRUE(PlatformCreateMainWindow("present", 800, 600));
  ASSERT_TRUE(PlatformPresentInit(800, 600));
  std::vector<uint32_t> page(800 * 600, 0xFF102030u);
  page[599 * 800 + 799] = 0xFFFFFFFFu;
  PlatformRecordPresents(true);
  PlatformPresentPage(page.data(), 800 * 4, nullptr, 0);
  // Rectangles reaching past the page, or empty, are clipped, never read outside it.
  const PlatformRect rects[] = {{-50, -50, 10, 10}, {790, 590, 900, 700}, {300, 300, 300, 400}, {900, 0, 950, 10}};
  PlatformPresentPage(page.data(), 800 * 4, rects, 4);
  std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].whole);
  EXPECT_FALSE(shown[1].whole);
  ASSERT_EQ(shown[1].rects.size(), 4u);
  EXPECT_EQ(shown[1].pixels[599 * 800 + 799], 0xFFFFFFFFu);
  PlatformRecordPresents(false);
  PlatformVideoQuit();
}

TEST(PlatformInput, EdgesLatchAndOverflow) {
  PlatformResetInput();
  // A tap inside one poll keeps both edges; a repeated press is no edge.
  PlatformInjectKey(0x1C, true);
  PlatformInjectKey(0x1C, true);
  PlatformInjectKey(0x1C, false);
  PlatformKeyEdge edges[kPlatformKeyBuffer];
  ASSERT_EQ(PlatformTakeKeyEdges(edges, kPlatformKeyBuffer), 2);
  EXPECT_TRUE(edges[0].down);
  EXPECT_FALSE(edges[1].down);
  EXPECT_FALSE(PlatformKeyIsDown(0x1C));

  // The real-time latch reports the tap once.
  bool pressed = false;
  EXPECT_FALSE(PlatformQueryKeyLatch(0x1C, &pressed));
  EXPECT_TRUE(pressed);
  PlatformQueryKeyLatch(0x1C, &pressed);
  EXPECT_FALSE(pressed);

  // A flood keeps the newest edges.
  for (int i = 0; i < kPlatformKeyBuffer + 10; ++i) PlatformInjectKey(0x39, i % 2 == 0);
  int n = PlatformTakeKeyEdges(edges, kPlatformKeyBuffer);
  ASSERT_EQ(n, kPlatformKeyBuffer);
  EXPECT_FALSE(edges[n - 1].down);
  EXPECT_EQ(PlatformTakeKeyEdges(edges, kPlatformKeyBuffer), 0);
  PlatformResetInput();
}

class InputStepTest : public EngineUpTest {};

TEST_F(InputStepTest, ATapWithinOneStepIsPressedAndReleased) {
  ASSERT_EQ(FrameStep(1), 0);  // the start-up settle
  PlatformInjectMouseMove(10, 10);
  PlatformInjectKey(0x1C, true);
  PlatformInjectKey(0x1C, false);
  PlatformInjectWheel(1);
  UpdateInput();
  EXPECT_EQ(InputState.pressed[0x1C], kSlotOn);
  EXPECT_EQ(InputState.released[0x1C], kSlotOn);
  EXPECT_EQ(InputState.current[0x1C], 0);
  EXPECT_EQ(InputState.current[kSlotWheelUp], kSlotOn);
  UpdateInput();
  EXPECT_EQ(InputState.pressed[0x1C], 0);
  EXPECT_EQ(InputState.current[kSlotWheelUp], 0);
  EXPECT_EQ(InputState.released[kSlotWheelUp], 0);  // a wheel notch is never released

  // Off the picture every mask is cleared.
  PlatformInjectMouseMove(-5, 10);
  PlatformInjectMouseButton(0, true);
  UpdateInput();
  EXPECT_EQ(InputState.pressed[kSlotMouseFirst], kSlotOn);
  EXPECT_EQ(MouseButtonMasks[0], 0u);
  PlatformInjectMouseButton(0, false);
}

TEST(PlatformProcess, ExecutableFolderAndLock) {
  std::string exeFolder = PlatformExecutableFolder();
  EXPECT_TRUE(std::filesystem::is_directory(exeFolder));
  EXPECT_TRUE(std::filesystem::exists(exeFolder + "/test_shell"));
  std::string folder = MakeTempFolder();
  ASSERT_TRUE(PlatformAcquireInstanceLock("lock-test", folder));
  EXPECT_FALSE(PlatformAcquireInstanceLock("lock-test", folder));  // held
  PlatformReleaseInstanceLock();
  EXPECT_TRUE(PlatformAcquireInstanceLock("lock-test", folder));
  PlatformReleaseInstanceLock();
  std::filesystem::remove_all(folder);
}

}  // namespace
