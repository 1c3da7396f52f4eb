// The demo's geometry modes, run by gkrun on the demo's scripts, data and
// pictures: the ripple over the title's upper middle, then the night panel
// with its clock face read from the demo's line-table file, its hands and
// its stars.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/demo_fixture.h"

namespace {

class DemoGeometry : public demo_test::DemoFolder {
 protected:
  static std::vector<uint32_t> Decode(const std::string& path) { return demo_test::DecodeScreen(path); }
  static uint32_t Rgb(const std::vector<uint32_t>& px, int x, int y) {
    return px[static_cast<size_t>(y) * 800 + x] & 0xFFFFFFu;
  }
};

TEST_F(DemoGeometry, TheTitleRipplesAndTheNightPanelKeepsTime) {
  // Without the opening movie (not made here) the title shows from the
  // first steps for about 150.
  const std::vector<uint32_t> title = Shot(150), room = Shot(560);
  const std::vector<uint32_t> picture = Decode(dir_ + "/Graph/title.png");
  ASSERT_FALSE(title.empty());
  ASSERT_FALSE(room.empty());
  ASSERT_FALSE(picture.empty());
  // Above the title's words: moved pixels inside the ripple's area (x 128
  // to 447), none left of it.
  int moved = 0, movedOutside = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 448; ++x) {
      const bool differs = Rgb(title, x, y) != Rgb(picture, x, y);
      (x >= 128 ? moved : movedOutside) += differs;
    }
  EXPECT_GT(moved, 2000);
  EXPECT_EQ(movedOutside, 0);

  // The night panel at (384, 204), 92 x 120: its gold edge and navy ground.
  EXPECT_EQ(Rgb(room, 384, 204), 0xC8A060u);
  EXPECT_EQ(Rgb(room, 386, 320), 0x141C38u);
  // The ring of radius 34 about (430, 250), 2 pixels wide: gold where it
  // crosses the horizontal through the centre on its left.
  int ring = 0;
  for (int x = 393; x <= 399; ++x) ring += Rgb(room, x, 250) == 0xE0C070u;
  EXPECT_GE(ring, 1);
  // The long hand, white, somewhere within 24 pixels of the centre; the
  // stars, pale yellow, across the panel.
  int hand = 0, stars = 0;
  for (int y = 205; y < 323; ++y)
    for (int x = 385; x < 475; ++x) {
      const int dx = x - 430, dy = y - 250;
      if (dx * dx + dy * dy <= 24 * 24) hand += Rgb(room, x, y) == 0xF0F0F0u;
      stars += Rgb(room, x, y) == 0xFFF0C0u;
    }
  EXPECT_GE(hand, 20);
  EXPECT_GE(stars, 30);
}

}  // namespace
