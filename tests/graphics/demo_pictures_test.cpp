// The demo generator's pictures load as the engine loads them, the cursor
// sheet from its FBX container with the key colour around the frames.
#include <sys/wait.h>

#include <cstdlib>

#include "graphics/picture.h"
#include "graphics_fixture.h"
#include "picture_fixtures.h"
#include "platform/process.h"

namespace {

class DemoPicturesTest : public GraphicsTest {
 protected:
  std::string folder_;
  void SetUp() override {
    GraphicsTest::SetUp();
    if (!std::filesystem::exists(std::filesystem::path(TOOLS_BIN_DIR) / "demopics")) GTEST_SKIP() << "not built";
    folder_ = MakeGameFolder();
    ASSERT_FALSE(folder_.empty());
    ASSERT_TRUE(PlatformSetCurrentFolder(folder_));
  }
  void TearDown() override {
    GraphicsTest::TearDown();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
};

TEST_F(DemoPicturesTest, EveryPictureLoads) {
  const std::string tool = (std::filesystem::path(TOOLS_BIN_DIR) / "demopics").string();
  const std::string cmd = "'" + tool + "' '" + folder_ + "'";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  const char* names[] = {"title.png",   "room.png",   "stand_a.png",  "stand_b.png",   "window.png",  "parts.png",
                         "digits.png",  "wipe.png",   "water.png",    "ripple.png",    "confirm.png", "choice.png",
                         "title_hl.png", "titlehit.png", "buttons.png", "btnmap.png", "ch01001.png", "room_b.png"};
  int id = 1;
  for (const char* n : names) EXPECT_EQ(DXGLloadSurf(id++, n, 0, 256), 1) << n;
  EXPECT_EQ(GetSurf(1)->width, 800);
  EXPECT_EQ(Px(3, 0, 0) >> 24, 0u);      // a stand picture's corner is clear
  EXPECT_EQ(Px(3, 150, 300) >> 24, 255u);  // its body opaque
  EXPECT_EQ(GetSurf(7)->width, 12 * 16);  // the digit strip: twelve cells
  EXPECT_EQ(Px(7, 0, 0) >> 24, 0u);
  EXPECT_EQ(Px(8, 0, 0), 0xFF000000u);  // the wipe from black...
  EXPECT_EQ(Px(8, 799, 599), 0xFFFFFFFFu);  // ...to white
  EXPECT_LT(Px(9, 0, 0) & 0xFF, 16u);        // the water's first row: classes at depth 0
  EXPECT_EQ(Px(10, 400, 260), 0xFFFF1000u);  // the ripple map's centre: distance 0, direction 0
  // The title choices' highlights: warm above, grey below for a choice that
  // cannot be taken; their hit picture, in both rows: clear beyond the round
  // ends. The round buttons' hit map names button 0 (1 << 2) and button 1
  // (2 << 2) at their middles, nothing between them.
  EXPECT_EQ(Px(13, 100, 20) & 0xFFFFFF, 0xFFEC96u);
  EXPECT_EQ(Px(13, 100, 60) & 0xFFFFFF, 0xAAAAB4u);
  for (int row : {0, 40}) {
    EXPECT_EQ(Px(14, 0, row) & 0xFFFFFF, 0u) << row;
    EXPECT_NE(Px(14, 100, row + 20) & 0xFFFFFF, 0u) << row;
  }
  EXPECT_EQ(Px(16, 74, 53) & 0xFC, 0x04u);
  EXPECT_EQ(Px(16, 162, 53) & 0xFC, 0x08u);
  EXPECT_EQ(Px(16, 118, 53), 0u);
  ASSERT_EQ(DXGLloadSurf(kCursorPictureSurface, "cur.fbx", 0, -1), 1);
  EXPECT_EQ(GetSurf(kCursorPictureSurface)->width, 128);
  EXPECT_EQ(Px(kCursorPictureSurface, 31, 0), kCursorColourKey);
  EXPECT_NE(Px(kCursorPictureSurface, 0, 0), kCursorColourKey);
}

}  // namespace
