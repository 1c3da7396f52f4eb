// The demo's animation channels, run by gkrun on the demo's scripts, tables
// and pictures: Home changes the room under a cross-fade and slides the green
// stand picture in to the place its "ch_pos" row gives.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/demo_fixture.h"

namespace {

using demo_test::Rgb;

class DemoAnim : public demo_test::DemoFolder {
 protected:
  void SetUp() override {
    DemoFolder::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Home pressed at step 1200.
    Input("1200 key DOWN Home\n1203 key UP Home\n");
  }
};

TEST_F(DemoAnim, TheRoomCrossFadesAndTheStandSlidesIn) {
  const std::vector<uint32_t> before = Shot(1199), during = Shot(1240), after = Shot(1300);
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(during.empty());
  ASSERT_FALSE(after.empty());
  // The room on the left, beside the stand pictures: warm, then the other
  // room's blue once the old screen has faded out, and between the two
  // while it fades.
  const Rgb was = At(before, 10, 300), mid = At(during, 10, 300), now = At(after, 10, 300);
  EXPECT_GT(was.r, was.b) << was;
  EXPECT_GT(now.b, now.r) << now;
  EXPECT_GT(mid.b - mid.r, was.b - was.r) << mid;
  EXPECT_LT(mid.b - mid.r, now.b - now.r) << mid;
  // The stand's body stands at its row's centre x 560 once the move has
  // ended, and nowhere before the key.
  const auto green = [](const Rgb& c) { return c.g > c.r + 30 && c.g > c.b + 30; };
  EXPECT_FALSE(green(At(before, 560, 420))) << At(before, 560, 420);
  EXPECT_TRUE(green(At(after, 560, 420))) << At(after, 560, 420);
  EXPECT_TRUE(green(At(after, 520, 420))) << At(after, 520, 420);
  EXPECT_FALSE(green(At(after, 300, 420))) << "left of the body";
}

}  // namespace
