// Thumbnails: the scaler's sample columns and rows against the averages of
// a picture worked from those lists, smaller sources, refused arguments,
// drawing a thumbnail back with clipping, and ScrSnap's operations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/thumbnails.h"
#include "effects/effects_commands.h"
#include "effects_fixture.h"
#include "support/operands.h"

namespace {

using Thumbnails = EffectsTest;

// The sample positions: n samples over `extent` pixels, extent / n apart,
// the remainder spread from a counter starting at n / 2.
std::vector<int> Samples(int extent, int n) {
  // Each step adds the whole part extent / n. The counter gathers the remainder and adds one more
  // pixel when it reaches n. For 800 over 240 the step is 3 with 80 left over: the counter runs
  // 120, 200, 280, so the third position is 7 instead of 6, and 280 drops back to 40.
  std::vector<int> out;
  int pos = 0, err = n / 2;
  for (int k = 0; k < n; ++k) {
    out.push_back(pos);
    pos += extent / n;
    err += extent % n;
    // One subtraction is enough, because the remainder is below n and the counter was below n
    // before it was added.
    if (err >= n) ++pos, err -= n;
  }
  return out;
}

// Each channel has its own formula, wrapped to 8 bits, so swapped channels, rows or columns change
// the result.
uint8_t Channel(int x, int y, int c) {
  switch (c) {
    case 0: return static_cast<uint8_t>(x * 5 + y);
    case 1: return static_cast<uint8_t>(y * 3 + (x >> 2));
    default: return static_cast<uint8_t>((x ^ y) * 7);
  }
}

void FillPattern(int32_t id) {
  // The record is used unchecked, so the surface must already have been made with MakeSurf.
  SurfRecord* s = GetSurf(id);
  for (int y = 0; y < s->height; ++y)
    for (int x = 0; x < s->width; ++x) {
      uint8_t* p = s->store + static_cast<size_t>(y) * s->pitch + 4 * x;
      for (int c = 0; c < 3; ++c) p[c] = Channel(x, y, c);
      // The thumbnail has three bytes a pixel, so this value must not turn up in it.
      p[3] = 0x5A;
    }
}

// The thumbnail of the pattern on a w x h surface, from the sample lists.
std::vector<uint8_t> Expected(int surfaceW, int surfaceH) {
  // The lists span 800 x 600 whatever the surface's size, so a smaller source fills only the top
  // left of the thumbnail.
  const std::vector<int> cols = Samples(800, 240), rows = Samples(600, 180);
  std::vector<uint8_t> out(kThumbnailBytes);
  for (int oy = 0; oy < 90; ++oy)
    for (int ox = 0; ox < 120; ++ox)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i) {
            const int x = cols[2 * ox + i], y = rows[2 * oy + j];
            // A sample outside the surface adds nothing, yet the sum is still divided by 4. With a
            // width of 100, the columns from ox = 15 on (samples 100 and 103) come out 0.
            if (x < surfaceW && y < surfaceH) sum += Channel(x, y, c);
          }
        // The first cell takes columns 0 and 3 and rows 0 and 3: channel 0 gives (0 + 15 + 3 + 18)
        // / 4 = 9.
        out[(oy * 120 + ox) * 3 + c] = static_cast<uint8_t>(sum / 4);
      }
  return out;
}

TEST_F(Thumbnails, SampleListsAreTheGoldenOnes) {
  const std::vector<int> cols = Samples(800, 240), rows = Samples(600, 180);
  EXPECT_EQ(std::vector<int>(cols.begin(), cols.begin() + 5), (std::vector<int>{0, 3, 7, 10, 13}));
  // Every three steps cover 10 pixels, so 240 samples end one step of 3 short of 800.
  EXPECT_EQ(cols.back(), 797);
  EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 5), (std::vector<int>{0, 3, 7, 10, 13}));
  EXPECT_EQ(rows.back(), 597);
}

TEST_F(Thumbnails, AveragesTheSamplesOfAScreenAndOfASmallerSource) {
  for (const auto& [w, h] : {std::pair{800, 600}, std::pair{100, 100}, std::pair{1000, 700}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    MakeSurf(5, w, h);
    FillPattern(5);
    // The filler makes a byte left unwritten show up, since cells outside a small source must be
    // written as 0.
    std::vector<uint8_t> out(kThumbnailBytes, 0xEE);
    ASSERT_EQ(MakeThumbnail(out.data(), 5, 120, 90, 2, 2), 1);
    EXPECT_EQ(out, Expected(w, h));
  }
}

TEST_F(Thumbnails, RefusedArgumentsWriteNothing) {
  MakeSurf(5, 800, 600, 0xFFFFFFFFu);
  struct Case {
    int32_t surface, w, h, sx, sy;
  };
  const Case cases[] = {{5, 800, 90, 2, 2}, {5, 0, 90, 2, 2}, {5, 120, 0, 2, 2}, {5, 120, 90, 0, 2},
                        {5, 120, 90, 2, 0}, {5, 120, 90, 2, -1}, {6, 120, 90, 2, 2}, {-1, 120, 90, 2, 2},
                        {5000, 120, 90, 2, 2}};
  // Large enough for the 800 x 90 case, so a wrong write is caught by the comparison instead of
  // running past the buffer.
  std::vector<uint8_t> out(800 * 90 * 3, 0xEE);
  for (const Case& c : cases) {
    EXPECT_EQ(MakeThumbnail(out.data(), c.surface, c.w, c.h, c.sx, c.sy), 0) << c.surface << " " << c.w << " " << c.sy;
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE));
  }
  EXPECT_EQ(MakeThumbnail(nullptr, 5, 120, 90, 2, 2), 0);
  EXPECT_EQ(MakeThumbnail(out.data(), 5, 799, 1, 1, 1), 1);  // the widest it takes
}

TEST_F(Thumbnails, DrawnBackClippedKeepingTheFourthByte) {
  std::vector<uint8_t> thumb(kThumbnailBytes);
  // 251 does not divide the row length of 360 bytes, so neighbouring rows differ and a shifted
  // read is noticed.
  for (size_t i = 0; i < thumb.size(); ++i) thumb[i] = static_cast<uint8_t>(i % 251);
  auto at = [&](int x, int y) {
    const uint8_t* p = &thumb[(static_cast<size_t>(y) * 120 + x) * 3];
    // The bytes are stored lowest channel first; the top byte is the surface's own 0x77, which
    // drawing must keep.
    return 0x77000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  };
  MakeSurf(7, 800, 600, 0x77123456u);
  ASSERT_EQ(DrawThumbnail(7, 700, 550, thumb.data(), 120, 90), 1);
  EXPECT_EQ(Px(7, 699, 550), 0x77123456u);
  EXPECT_EQ(Px(7, 700, 550), at(0, 0));
  EXPECT_EQ(Px(7, 799, 599), at(99, 49));  // only the first 100 columns and 50 rows fit
  MakeSurf(7, 50, 40, 0x77123456u);
  ASSERT_EQ(DrawThumbnail(7, -100, -60, thumb.data(), 120, 90), 1);
  // Starting at -100, -60 skips 100 columns and 60 rows, which leaves 20 x 30 pixels of the
  // thumbnail on the surface.
  EXPECT_EQ(Px(7, 0, 0), at(100, 60));
  EXPECT_EQ(Px(7, 19, 29), at(119, 89));
  EXPECT_EQ(Px(7, 20, 0), 0x77123456u);
  EXPECT_EQ(Px(7, 0, 30), 0x77123456u);
  // A position at the integer limits would overflow if the size were added in 32 bits; a draw that
  // is clipped away entirely still returns 1.
  ASSERT_EQ(DrawThumbnail(7, INT32_MAX, INT32_MIN, thumb.data(), 120, 90), 1);  // wholly outside
  EXPECT_EQ(DrawThumbnail(7, 0, 0, nullptr, 120, 90), 0);
  EXPECT_EQ(DrawThumbnail(8, 0, 0, thumb.data(), 120, 90), 0);
}

std::vector<uint8_t> Written;
// Copies the bytes, so the later overwriting of ThumbnailBufferA cannot change what was recorded.
void RecordImage(const uint8_t* thumb) { Written.assign(thumb, thumb + kThumbnailBytes); }

TEST_F(Thumbnails, ScrSnapOperations) {
  EXPECT_EQ(ThumbnailSource, -1);
  MakeSurf(5, 800, 600);
  FillPattern(5);
  MakeSurf(9, 200, 100, 0xFF000000u);
  Operands().Ints({0, 5}).Run(RunScrSnap);
  EXPECT_EQ(ThumbnailSource, 5);

  Written.clear();
  SetThumbnailImageWriter(RecordImage);
  Operands().Ints({16, 5}).Run(RunScrSnap);
  SetThumbnailImageWriter(nullptr);
  const std::vector<uint8_t> expected = Expected(800, 600);
  EXPECT_EQ(std::vector<uint8_t>(ThumbnailBufferA, ThumbnailBufferA + kThumbnailBytes), expected);
  EXPECT_EQ(Written, expected);

  Operands().Ints({17, 5}).Run(RunScrSnap);
  EXPECT_EQ(std::vector<uint8_t>(ThumbnailBufferB, ThumbnailBufferB + kThumbnailBytes), expected);
  // A and B held the same picture; making A plain grey shows which buffer operations 32 and 33
  // each draw.
  std::memset(ThumbnailBufferA, 0x40, kThumbnailBytes);

  Operands().Ints({32, 9, 10}).Run(RunScrSnap);  // no y: nothing is drawn
  Operands().Ints({99, 9, 0, 0}).Run(RunScrSnap);
  // This pixel would have changed if the missing y had counted as 0, or if the unknown operation
  // 99 had drawn at (0, 0).
  EXPECT_EQ(Px(9, 10, 0), 0xFF000000u);
  Operands().Ints({32, 9, 10, 5}).Run(RunScrSnap);
  EXPECT_EQ(Px(9, 10, 5), 0xFF404040u);
  Operands().Ints({33, 9, 100, 0}).Run(RunScrSnap);
  EXPECT_EQ(Px(9, 100, 0), 0xFF000000u | (uint32_t{expected[2]} << 16) | (uint32_t{expected[1]} << 8) | expected[0]);

  Operands().Ints({0, -1}).Run(RunScrSnap);
  EXPECT_EQ(ThumbnailSource, -1);
  // A missing operand read as 0 would set the source to 0, so -1 shows that the call was skipped.
  Operands().Ints({0}).Run(RunScrSnap);  // not every operand given: nothing
  EXPECT_EQ(ThumbnailSource, -1);
}

}  // namespace
