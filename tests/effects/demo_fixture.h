// The demo laid out in a game folder of its own (its scripts, data tables
// and the pictures demopics draws), and gkrun's picture of it after a
// number of logic steps. Its input leaves the title by はじめる, so that
// the room comes up at step 152.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/picture_fixtures.h"
#include "platform/image_codec.h"
#include "support/demo_start.h"

namespace demo_test {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// An 800 x 600 PNG as B,G,R,A words; empty when it cannot be read.
inline std::vector<uint32_t> DecodeScreen(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
  std::vector<uint32_t> px(800 * 600);
  if (png.empty() ||
      !PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(px.data()), 800 * 4, 800, 600))
    return {};
  return px;
}

class DemoFolder : public ::testing::Test {
 protected:
  std::string dir_;
  void SetUp() override {
    const std::filesystem::path bin(TOOLS_BIN_DIR);
    if (!std::filesystem::exists(bin / "gkrun") || !std::filesystem::exists(bin / "demopics")) GTEST_SKIP() << "not built";
    dir_ = MakeGameFolder();
    ASSERT_FALSE(dir_.empty());
    const std::filesystem::path demo = std::filesystem::path(SOURCE_ROOT) / "demo";
    for (const auto& e : std::filesystem::directory_iterator(demo))
      if (e.path().extension() == ".gks") std::filesystem::copy_file(e.path(), dir_ + "/" + e.path().filename().string());
    std::filesystem::copy(demo / "Dat", dir_ + "/Dat", std::filesystem::copy_options::recursive);
    const std::string cmd = "'" + (bin / "demopics").string() + "' '" + dir_ + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Input("");
  }
  // The folder's input.txt: the click that starts the game, then `more`.
  void Input(const std::string& more) { std::ofstream(dir_ + "/input.txt") << demo_start::StartInput() << more; }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // Puts a story of the test's own in place of the demo's (messages.gks,
  // which the main context runs once the room is up).
  void UseStory(const std::string& script) {
    std::ofstream(dir_ + "/messages.gks", std::ios::binary) << script;
  }
  // The picture after `steps` logic steps, the folder's input.txt played.
  std::vector<uint32_t> Shot(int steps) {
    const std::string cmd = "cd '" + dir_ + "' && '" + (std::filesystem::path(TOOLS_BIN_DIR) / "gkrun").string() +
                            "' . --steps " + std::to_string(steps) + " --input input.txt --shot shot.png >/dev/null 2>&1";
    const int st = std::system(cmd.c_str());
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return {};
    return DecodeScreen(dir_ + "/shot.png");
  }
  static Rgb At(const std::vector<uint32_t>& px, int x, int y) {
    const uint32_t v = px[static_cast<size_t>(y) * 800 + x];
    return Rgb{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
  }
};

}  // namespace demo_test
