// Fixtures of the movie tests: clips made by the movie writer, whose frame n
// is filled with colour n of a table of far-apart colours, so that a
// picture tells which frame it is within MPEG's loss.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/movie.h"
#include "platform/movie_writer.h"

inline constexpr int kTableColours = 125;

// Colour n: each channel one of five levels 56 apart.
inline uint32_t TableColour(int n) {
  static const uint32_t level[5] = {16, 72, 128, 184, 240};
  n %= kTableColours;
  return (level[n % 5] << 16) | (level[(n / 5) % 5] << 8) | level[(n / 25) % 5];
}

// The table index nearest a B,G,R,A pixel; -1 when none is within 24 a channel.
inline int NearestTableColour(uint32_t bgra) {
  int r = (bgra >> 16) & 0xFF, g = (bgra >> 8) & 0xFF, b = bgra & 0xFF;
  int best = -1, bestDistance = 1 << 30;
  for (int n = 0; n < kTableColours; ++n) {
    uint32_t c = TableColour(n);
    int dr = r - int((c >> 16) & 0xFF), dg = g - int((c >> 8) & 0xFF), db = b - int(c & 0xFF);
    int d = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    if (d < bestDistance) {
      bestDistance = d;
      best = n;
    }
  }
  return bestDistance <= 24 ? best : -1;
}

inline MovieRecipe ClipSpec(int frames, int toneHz = 440, int width = 160, int height = 120) {
  MovieRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.framesPerSecond = 25;
  recipe.frameCount = frames;
  for (int n = 0; n < kTableColours; ++n) recipe.colours.push_back(TableColour(n));
  recipe.toneHz = toneHz;
  return recipe;
}

inline std::vector<uint8_t> MakeClip(const MovieRecipe& recipe) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(WriteMovie(recipe, &bytes, &error)) << error;
  return bytes;
}

// A source over bytes the test keeps alive.
inline MovieSource MemorySource(const std::vector<uint8_t>& bytes) {
  MovieSource s;
  s.context = const_cast<std::vector<uint8_t>*>(&bytes);
  s.size = static_cast<int64_t>(bytes.size());
  s.readAt = [](void* context, int64_t offset, void* buffer, int64_t count) -> int64_t {
    const std::vector<uint8_t>& b = *static_cast<const std::vector<uint8_t>*>(context);
    if (offset < 0 || offset >= static_cast<int64_t>(b.size())) return 0;
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(b.size()) - offset);
    std::memcpy(buffer, b.data() + offset, static_cast<size_t>(n));
    return n;
  };
  return s;
}

// Pulls the player's sound as the headless device does: 705.6 frames a
// logic step, the fraction carried.
struct StepPuller {
  int64_t step = 0;
  std::vector<int16_t> last;
  int Frames() const { return static_cast<int>((step + 1) * 7056 / 10 - step * 7056 / 10); }
  void Pull(MoviePlayer* p) {
    int n = Frames();
    last.assign(static_cast<size_t>(n) * 2, 0);
    MovieBeginSoundPass();
    MovieReadSound(p, last.data(), n);
    ++step;
  }
};
