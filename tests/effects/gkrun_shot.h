// A game folder run by the gkrun tool for a number of logic steps: the
// shot of the work page it writes and the registers it prints.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/image_codec.h"

struct ShotRgb {
  int r, g, b;
  bool operator==(const ShotRgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& os, const ShotRgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

struct GkrunShot {
  std::vector<uint32_t> pixels;  // 800 x 600, 0xAARRGGBB
  std::string printed;           // standard output: "reg N = V" lines

  ShotRgb At(int x, int y) const {
    const uint32_t v = pixels[static_cast<size_t>(y) * 800 + x];
    return ShotRgb{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
  }
  bool Printed(int reg, int value) const {
    return printed.find("reg " + std::to_string(reg) + " = " + std::to_string(value) + "\n") != std::string::npos;
  }
};

inline bool GkrunAvailable() { return std::filesystem::exists(std::filesystem::path(TOOLS_BIN_DIR) / "gkrun"); }

// Runs `gkrun GAME --steps N --shot shot.png [--regs RANGE]` in dir.
inline bool RunGkrunShot(const std::string& dir, const std::string& game, int steps, const std::string& regs,
                         GkrunShot* shot) {
  const std::string cmd = "cd '" + dir + "' && '" + (std::filesystem::path(TOOLS_BIN_DIR) / "gkrun").string() +
                          "' '" + game + "' --steps " + std::to_string(steps) + " --shot shot.png" +
                          (regs.empty() ? "" : " --regs " + regs) + " >out.txt 2>err.txt";
  const int st = std::system(cmd.c_str());
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return false;
  std::ifstream out(dir + "/out.txt");
  shot->printed.assign(std::istreambuf_iterator<char>(out), {});
  std::ifstream f(dir + "/shot.png", std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
  uint32_t w = 0, h = 0;
  if (!PlatformPngReadHeader(png.data(), png.size(), &w, &h) || w != 800 || h != 600) return false;
  shot->pixels.assign(800u * 600u, 0);
  return PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(shot->pixels.data()), 800 * 4, w, h);
}
