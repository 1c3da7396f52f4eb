#include <gtest/gtest.h>

#include <vector>

#include "movie/movie_compose.h"

namespace {

std::vector<uint32_t> Flat(int w, int h, uint32_t c) { return std::vector<uint32_t>(size_t(w) * h, c); }

TEST(MovieCompose, StreamsGoInTheirRectanglesWithTheirAlphaOverBlack) {
  std::vector<uint32_t> red = Flat(16, 12, 0xFFFF0000), blue = Flat(8, 6, 0xFF0000FF);
  std::vector<uint32_t> target(40 * 30, 0x12345678);
  MovieLayer layers[2] = {{red.data(), 16, 12, {0, 0, 0.5f, 1}, 1.0f}, {blue.data(), 8, 6, {0.25f, 0, 1, 0.5f}, 0.5f}};
  ComposeMovieLayers(target.data(), 40, 30, 40, layers, 2);
  auto at = [&](int x, int y) { return target[size_t(y) * 40 + x]; };
  EXPECT_EQ(at(5, 25), 0xFFFF0000u);   // stream 0 alone
  EXPECT_EQ(at(30, 25), 0xFF000000u);  // nothing: black, alpha 255
  EXPECT_EQ(at(15, 5), 0xFF7F007Fu);   // half blue over red
  EXPECT_EQ(at(30, 5), 0xFF00007Fu);   // half blue over black
  EXPECT_EQ(at(9, 5), 0xFFFF0000u);    // left of stream 1's rectangle
}

TEST(MovieCompose, ScalingIsBilinearBetweenPixelCentresAndCutAtTheEdges) {
  // Two columns, black and white, widened to four.
  std::vector<uint32_t> src = {0xFF000000, 0xFFFFFFFF};
  std::vector<uint32_t> target(4 * 1);
  MovieLayer layer{src.data(), 2, 1, {0, 0, 1, 1}, 1.0f};
  ComposeMovieLayers(target.data(), 4, 1, 4, &layer, 1);
  EXPECT_EQ(target[0] & 0xFF, 0u);
  EXPECT_EQ(target[1] & 0xFF, 63u);
  EXPECT_EQ(target[2] & 0xFF, 191u);
  EXPECT_EQ(target[3] & 0xFF, 255u);
  // A layer reaching past the target is cut, its visible part in place;
  // one a pixel wide is read without reading past it.
  std::vector<uint32_t> column(5, 0xFF00FF00);
  std::vector<uint32_t> wide(10 * 10, 0);
  MovieLayer parts[2] = {{column.data(), 1, 5, {-0.5f, -0.5f, 1.5f, 1.5f}, 1.0f},
                         {src.data(), 2, 1, {0.5f, 0.5f, 2.0f, 0.6f}, 1.0f}};
  ComposeMovieLayers(wide.data(), 10, 10, 10, parts, 2);
  EXPECT_EQ(wide[0], 0xFF00FF00u);
  EXPECT_EQ(wide[99], 0xFF00FF00u);
  EXPECT_EQ(wide[5 * 10 + 5] & 0xFF, 0u);  // the black start of the second layer
  EXPECT_LT(wide[5 * 10 + 9] & 0xFF, 40u);  // a third of the way to its white end, not squeezed in
  EXPECT_EQ(wide[6 * 10 + 5], 0xFF00FF00u);
}

TEST(MovieCompose, EnlargingAndShrinkingKeepAFlatPictureFlat) {
  for (int size : {3, 17, 160, 800}) {
    std::vector<uint32_t> src = Flat(160, 120, 0xFF336699);
    std::vector<uint32_t> target(size_t(size) * size, 0);
    MovieLayer layer{src.data(), 160, 120, {0, 0, 1, 1}, 1.0f};
    ComposeMovieLayers(target.data(), size, size, size, &layer, 1);
    for (uint32_t p : target) ASSERT_EQ(p, 0xFF336699u) << size;
  }
}

}  // namespace
