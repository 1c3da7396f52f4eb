// Shots of message windows on the box font: the picture a window's text
// makes, and reading and comparing gkrun's shots.
#pragma once
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace text_test {

struct Character {
  int x, y;  // pen at double size
  bool full;
  uint32_t colour = 0;
};

// A message window of the box font as the picture shows it, into page (800
// x 600): its panel at (panelX, panelY), panelW x panelH, and on it the text
// boxes (each character a box of its advance by 48, inset one pixel, at
// double size) halved: each channel the mean of the four samples, a text
// pixel with its colour and any other with the panel's.
inline void DrawWantedWindow(std::vector<uint32_t>& page, const std::vector<Character>& text, int panelX, int panelY,
                             int panelW, int panelH, uint32_t panel) {
  const int w2 = 2 * panelW;
  std::vector<int64_t> ink(static_cast<size_t>(w2) * 2 * panelH, -1);
  for (const Character& c : text) {
    const int w = c.full ? 48 : 24;
    for (int y = c.y + 1; y < c.y + 47; ++y)
      for (int x = c.x + 1; x < c.x + w - 1; ++x)
        if (x < w2 && y < 2 * panelH) ink[static_cast<size_t>(y) * w2 + x] = c.colour;
  }
  for (int by = 0; by < panelH; ++by)
    for (int bx = 0; bx < panelW; ++bx) {
      uint32_t out = 0;
      for (int shift : {0, 8, 16}) {
        uint32_t sum = 0;
        for (int k = 0; k < 4; ++k) {
          const int64_t v = ink[static_cast<size_t>(2 * by + (k >> 1)) * w2 + 2 * bx + (k & 1)];
          sum += v < 0 ? (panel >> shift & 0xFF) : (static_cast<uint32_t>(v) >> shift & 0xFF);
        }
        out |= (sum / 4) << shift;
      }
      page[static_cast<size_t>(panelY + by) * 800 + panelX + bx] = out;
    }
}

inline bool ReadRgbPng(const std::string& path, std::vector<uint32_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> rgb;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const bool ok = w == 800 && h == 600 && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB &&
                  png_get_bit_depth(png, info) == 8;
  rgb.assign(static_cast<size_t>(w) * h * 3, 0);
  std::vector<png_bytep> rows(h);
  for (uint32_t r = 0; r < h; ++r) rows[r] = rgb.data() + static_cast<size_t>(r) * w * 3;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  out->assign(800 * 600, 0);
  for (size_t i = 0; ok && i < out->size(); ++i)
    (*out)[i] = static_cast<uint32_t>(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
  return ok;
}

inline std::string FirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
  for (size_t i = 0; i < want.size(); ++i)
    if ((got[i] & 0xFFFFFF) != (want[i] & 0xFFFFFF)) {
      char line[96];
      std::snprintf(line, sizeof line, "(%zu, %zu): %06X, want %06X", i % 800, i / 800, got[i] & 0xFFFFFF,
                    want[i] & 0xFFFFFF);
      return line;
    }
  return "";
}

// gkrun on the game folder for `steps` steps with its "input.txt", the box
// font, a shot (into *shot when given) and, when asked, what it played (the
// WAV's samples, stereo): the registers `regs` ("FIRST-LAST") it printed.
inline std::map<int, int32_t> RunGkrun(const std::filesystem::path& gkrun, const std::filesystem::path& game, int steps,
                                       const std::string& regs, std::vector<uint32_t>* shot,
                                       std::vector<int16_t>* sound = nullptr) {
  const std::string png = (game / "shot.png").string(), wav = (game / "out.wav").string();
  const std::string out = (game / "out.txt").string();
  std::filesystem::remove(png);
  const std::string cmd = "'" + gkrun.string() + "' '" + game.string() + "' --steps " + std::to_string(steps) +
                          " --input '" + (game / "input.txt").string() + "' --box-font --shot '" + png + "'" +
                          (sound ? " --audio '" + wav + "'" : std::string()) + " --regs " + regs + " >'" + out +
                          "' 2>/dev/null";
  const int st = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << cmd;
  std::map<int, int32_t> printed;
  std::ifstream in(out);
  std::string reg, eq;
  int n;
  int32_t v;
  while (in >> reg >> n >> eq >> v) printed[n] = v;
  if (shot) {
    EXPECT_TRUE(ReadRgbPng(png, shot));
  }
  if (sound) {
    std::ifstream w(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(w)), {});
    sound->assign(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0, 0);
    if (!sound->empty()) std::memcpy(sound->data(), bytes.data() + 44, sound->size() * 2);
  }
  return printed;
}

}  // namespace text_test
