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

#include "graphics/picture_fixtures.h"
#include "platform/image_codec.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

class DemoAnim : public ::testing::Test {
 protected:
  std::string dir_;
  void SetUp() override {
    const std::filesystem::path bin(TOOLS_BIN_DIR);
    if (!std::filesystem::exists(bin / "gkrun") || !std::filesystem::exists(bin / "demopics")) GTEST_SKIP() << "not built";
    dir_ = MakeGameFolder();
    ASSERT_FALSE(dir_.empty());
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(SOURCE_ROOT) / "demo"))
      if (e.path().extension() == ".gks") std::filesystem::copy_file(e.path(), dir_ + "/" + e.path().filename().string());
    std::filesystem::copy(std::filesystem::path(SOURCE_ROOT) / "demo" / "Dat", dir_ + "/Dat",
                          std::filesystem::copy_options::recursive);
    // Home pressed at step 1200.
    std::ofstream(dir_ + "/input.txt") << "1200 key DOWN Home\n1203 key UP Home\n";
    const std::string cmd = "'" + (bin / "demopics").string() + "' '" + dir_ + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // The picture after `steps` logic steps.
  std::vector<uint32_t> Shot(int steps) {
    const std::string cmd = "cd '" + dir_ + "' && '" + (std::filesystem::path(TOOLS_BIN_DIR) / "gkrun").string() +
                            "' . --steps " + std::to_string(steps) + " --input input.txt --shot shot.png >/dev/null 2>&1";
    const int st = std::system(cmd.c_str());
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return {};
    std::ifstream f(dir_ + "/shot.png", std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
    std::vector<uint32_t> px(800 * 600);
    if (!PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(px.data()), 800 * 4, 800, 600))
      return {};
    return px;
  }
  static Rgb At(const std::vector<uint32_t>& px, int x, int y) {
    const uint32_t v = px[static_cast<size_t>(y) * 800 + x];
    return Rgb{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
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
