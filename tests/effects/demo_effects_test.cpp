// The demo's effects, run by gkrun on the demo's scripts and pictures: the
// room turns sepia for its flashback, the blurred title lies around the
// message window, and the thumbnail sits in its frame.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/demo_fixture.h"
#include "effects/filters.h"

namespace {

using demo_test::Rgb;

// The flashback comes when the story asks for it: this story asks from
// step 225 to step 300 of the effects' own count (register 170), so that
// the flashback's phase follows that count from 226 on.
constexpr char kFlashbackStory[] =
    ":start\nWait 1\nIf @131 == 0, \"start\"\n"
    ":ask\nWait 1\nIf @170 < 225, \"ask\"\n@1001 = 1\n"
    ":hold\nWait 1\nIf @170 < 300, \"hold\"\n@1001 = 0\n"
    ":rest\nWait 1000\nJump \"rest\"\n";

class DemoEffects : public demo_test::DemoFolder {
 protected:
  void SetUp() override {
    demo_test::DemoFolder::SetUp();
    if (!IsSkipped() && !HasFatalFailure()) UseStory(kFlashbackStory);
  }
};

TEST_F(DemoEffects, FlashbackBlurAndThumbnail) {
  // Its effects start when the room shows (after the movie and the title);
  // the flashback the story asks for holds its sepia from 272 to 479 steps
  // after that, the thumbnail is taken every 60.
  const std::vector<uint32_t> before = Shot(300), during = Shot(550);
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(during.empty());
  const Rgb room = At(before, 10, 370);  // the room beside the stand pictures
  const int grey = (room.r + room.g + room.b) / 3;
  const int32_t green[4] = {128, 0, 105, 255}, blue[4] = {128, 0, 90, 255};
  EXPECT_FALSE(room == (Rgb{grey, ColorCurve(green, grey), ColorCurve(blue, grey)})) << room;
  EXPECT_EQ(At(during, 10, 370), (Rgb{grey, ColorCurve(green, grey), ColorCurve(blue, grey)}));
  // Around the message window's panel: the title, blurred (its light
  // lavender, bluer than it is red or green).
  const Rgb band = At(during, 16, 500);
  EXPECT_GT(band.b, band.r) << band;
  EXPECT_GT(band.b, band.g) << band;
  EXPECT_GT(band.r + band.g + band.b, 3 * 160) << band;
  // The thumbnail's frame, and the screen inside it.
  EXPECT_EQ(At(during, 151, 297), (Rgb{200, 160, 96}));
  EXPECT_FALSE(At(during, 214, 345) == (Rgb{200, 160, 96}));
}

}  // namespace

namespace {

// The table modes of tablefx.gks: the title's words wobble line by line,
// the water strip's colours come from its palette and turn, and the whole
// screen breaks into cells as the flashback comes.
TEST_F(DemoEffects, WobbleWaterAndMosaic) {
  // The title is still before the wobble starts (88 steps after the movie,
  // which the test folder lacks) and wobbles after; the lines below the
  // words stay as they were (the sky above them ripples by a script of its
  // own).
  const std::vector<uint32_t> still = Shot(86), wobbling = Shot(120);
  ASSERT_FALSE(still.empty());
  ASSERT_FALSE(wobbling.empty());
  int movedWords = 0, movedElsewhere = 0;
  for (int x = 260; x < 470; ++x) {
    movedWords += !(At(still, x, 280) == At(wobbling, x, 280));
    movedElsewhere += !(At(still, x, 330) == At(wobbling, x, 330));
  }
  EXPECT_GT(movedWords, 20);
  EXPECT_EQ(movedElsewhere, 0);
  // The room is up from step 151; the flashback's cycle is then 105 at
  // step 256: the water's colours are its palette's, turned two steps apart.
  const std::vector<uint32_t> water = Shot(256), turned = Shot(258);
  ASSERT_FALSE(water.empty());
  ASSERT_FALSE(turned.empty());
  std::vector<Rgb> classes;
  for (int q = 0; q < 13; ++q) classes.push_back(Rgb{10 + 4 * q, 60 + 6 * q, 120 + 8 * q});
  classes.push_back(Rgb{180, 220, 255});
  int changed = 0;
  for (int x = 540; x < 750; x += 7) {
    for (int y = 50; y < 135; y += 9) {
      // The menus' two round buttons stand in the strip.
      const bool onButton = y >= 63 && y < 119 && ((x >= 572 && x < 628) || (x >= 660 && x < 716));
      if (onButton) continue;
      const Rgb c = At(water, x, y);
      EXPECT_NE(std::find(classes.begin(), classes.end(), c), classes.end()) << x << ", " << y << " " << c;
      changed += !(c == At(turned, x, y));
    }
  }
  EXPECT_GT(changed, 0);
  // Near cycle 256 the mosaic's cells are 23 to 25 pixels, from (11, 11) to
  // (13, 13) on: the square from (14, 14) to (23, 23) lies in one cell, of
  // one colour; a hundred and fifty steps earlier it does not.
  const std::vector<uint32_t> mosaic = Shot(151 + 256);
  ASSERT_FALSE(mosaic.empty());
  auto uniform = [&](const std::vector<uint32_t>& px) {
    for (int y = 14; y < 24; ++y)
      for (int x = 14; x < 24; ++x)
        if (!(At(px, x, y) == At(px, 14, 14))) return false;
    return true;
  };
  EXPECT_TRUE(uniform(mosaic));
  EXPECT_FALSE(uniform(water));
}

}  // namespace
