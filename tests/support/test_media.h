// Small pictures and sounds that tests write into their game folders.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/image_codec.h"

// A w x h PNG with alpha, pixel(x, y) giving each pixel as 0xAARRGGBB.
inline std::string TestPng(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = pixel(x, y);
  std::vector<uint8_t> png;
  EXPECT_TRUE(PlatformPngEncode(reinterpret_cast<const uint8_t*>(px.data()), w * 4, w, h, true, &png));
  return std::string(png.begin(), png.end());
}

// A 1 kHz tone of n samples as a WAV file, mono 16-bit at 22050 Hz.
inline std::string TestToneWav(uint32_t n) {
  const uint32_t rate = 22050;
  std::string w = "RIFF";
  auto u32 = [&w](uint32_t v) {
    for (int i = 0; i < 4; ++i) w += static_cast<char>(v >> (8 * i));
  };
  auto u16 = [&w](uint16_t v) {
    w += static_cast<char>(v);
    w += static_cast<char>(v >> 8);
  };
  u32(36 + 2 * n);
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  w += "data";
  u32(2 * n);
  for (uint32_t i = 0; i < n; ++i)
    u16(static_cast<uint16_t>(static_cast<int16_t>(20000 * std::sin(6.2831853 * 1000.0 * i / rate))));
  return w;
}
