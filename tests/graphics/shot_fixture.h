// Frames composed by a game's scripts, read back through gkrun --shot: a
// game folder of the test's own, the run, and the shot's colours.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "picture_fixtures.h"
#include "platform/image_codec.h"

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

class ShotTest : public ::testing::Test {
 protected:
  std::string dir_;  // the folder gkrun runs in; the game is its "game"
  std::string out_;  // what gkrun printed (the registers asked for)
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(TOOLS_BIN_DIR) / "gkrun")) GTEST_SKIP() << "gkrun not built";
    dir_ = MakeGameFolder();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  void Script(const std::string& source) {
    WriteFile(dir_ + "/game/Script/_system.gks", std::vector<uint8_t>(source.begin(), source.end()));
  }
  // Runs gkrun on the game for `steps` and reads the shot; the printed
  // registers go to out_.
  bool Shot(int steps, std::vector<uint32_t>* pixels, const std::string& regs = "") {
    const std::string cmd = "cd '" + dir_ + "' && '" + (std::filesystem::path(TOOLS_BIN_DIR) / "gkrun").string() +
                            "' game --steps " + std::to_string(steps) + " --shot shot.png" +
                            (regs.empty() ? "" : " --regs " + regs) + " >out.txt 2>err.txt";
    const int st = std::system(cmd.c_str());
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return false;
    std::ifstream in(dir_ + "/out.txt");
    out_.assign(std::istreambuf_iterator<char>(in), {});
    std::ifstream f(dir_ + "/shot.png", std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
    uint32_t w = 0, h = 0;
    if (!PlatformPngReadHeader(png.data(), png.size(), &w, &h) || w != 800 || h != 600) return false;
    pixels->assign(800u * 600u, 0);
    return PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(pixels->data()), 800 * 4, w, h);
  }
  static Rgb At(const std::vector<uint32_t>& px, int x, int y) {
    const uint32_t v = px[static_cast<size_t>(y) * 800 + x];
    return Rgb{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
  }
  bool Printed(const std::string& line) const { return out_.find(line + "\n") != std::string::npos; }
};
