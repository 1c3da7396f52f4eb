// The instance mode: copies of the Chr placed and scaled by the rows of a
// data block, in row order, the Chr itself untouched.
#include <cstring>

#include "effects/data_blocks.h"
#include "ext_draw_fixture.h"

namespace {

constexpr int32_t kSrc = 1, kDst = 2;
constexpr uint32_t kBack = 0xFF000000u;

struct InstanceRow {
  int32_t flags;
  float x, y, sx = 1, sy = 1;
};

void StoreRows(int32_t slot, const std::vector<InstanceRow>& rows) {
  uint8_t* b = AllocDataBlock(slot, rows.size() * 44);
  ASSERT_NE(b, nullptr);
  for (size_t i = 0; i < rows.size(); ++i) {
    uint8_t* r = b + 44 * i;
    std::memset(r, 0x7F, 44);  // depth, priority, the third scale and the rest: not read
    std::memcpy(r, &rows[i].flags, 4);
    std::memcpy(r + 4, &rows[i].x, 4);
    std::memcpy(r + 8, &rows[i].y, 4);
    std::memcpy(r + 20, &rows[i].sx, 4);
    std::memcpy(r + 24, &rows[i].sy, 4);
  }
}

class Instances : public ExtDrawTest {
 protected:
  // A 2 x 2 picture of four colours, its anchor at (1, 1), the Chr itself
  // at (50, 50) with scale 3 (both unused by the copies).
  ChrRecord* Copier(int32_t slot, int32_t first, int32_t count) {
    MakeSurf(kSrc, 2, 2);
    SetPx(kSrc, 0, 0, 0xFF0000FF);
    SetPx(kSrc, 1, 0, 0xFF00FF00);
    SetPx(kSrc, 0, 1, 0xFFFF0000);
    SetPx(kSrc, 1, 1, 0xFFFFFFFF);
    MakeSurf(kDst, 24, 16, kBack);
    ChrRecord* c = ModeChr(10, 15, kSrc, 0, 0, 2, 2, 50, 50, {0, slot, first, count});
    c->anchorX = c->anchorY = 1;
    c->scaleX = c->scaleY = 3.0f;
    return c;
  }
  // The picture's four pixels drawn with their top-left at (x, y), each
  // pixel `scale` wide and high.
  void ExpectCopy(int32_t x, int32_t y, int32_t scale, const char* what) {
    const uint32_t colours[2][2] = {{0xFF0000FF, 0xFF00FF00}, {0xFFFF0000, 0xFFFFFFFF}};
    for (int32_t j = 0; j < 2 * scale; ++j)
      for (int32_t i = 0; i < 2 * scale; ++i)
        if (x + i >= 0 && y + j >= 0) {
          EXPECT_EQ(Px(kDst, x + i, y + j), colours[j / scale][i / scale]) << what << " at " << i << ", " << j;
        }
  }
  int32_t Drawn() {
    int32_t n = 0;
    for (uint32_t v : Pixels(kDst)) n += v != kBack;
    return n;
  }
};

TEST_F(Instances, RowsPlaceCopiesWhateverTheChrSays) {
  StoreRows(4, {{0, 3, 3}, {-1, 9, 9}, {7, 10.75f, 3.5f}, {0, -0.5f, 9.9f}, {0, 16, 8, 2, 2}});
  ChrRecord* c = Copier(4, 0, 5);
  ChrRecord before;
  std::memcpy(&before, c, sizeof before);
  DrawChr(kDst, 10, nullptr);
  ExpectCopy(2, 2, 1, "a plain row, anchor taken off");
  ExpectCopy(9, 2, 1, "positive flags draw; fractions dropped");
  ExpectCopy(-1, 8, 1, "-0.5 truncates to 0");  // only its right column is on the page
  ExpectCopy(14, 6, 2, "scale 2, the anchor scaled with it");
  EXPECT_EQ(Drawn(), 4 + 4 + 2 + 16) << "the skipped row draws nothing";
  EXPECT_EQ(std::memcmp(&before, c, sizeof before), 0) << "the Chr is untouched";
}

TEST_F(Instances, LaterRowsCoverEarlierOnes) {
  StoreRows(4, {{0, 3, 3}, {0, 4, 3}});
  Copier(4, 0, 2);
  DrawChr(kDst, 10, nullptr);
  ExpectCopy(3, 2, 1, "the second copy");
  EXPECT_EQ(Px(kDst, 2, 2), 0xFF0000FFu);
}

TEST_F(Instances, TheRowRangeKeepsToTheBlock) {
  StoreRows(4, {{0, 3, 3}, {0, 9, 3}, {0, 15, 3}});
  const struct {
    const char* what;
    int32_t slot, first, count, drawn;
  } cases[] = {{"no rows", 4, 0, 0, 0},           {"rows past the block", 4, 1, 100, 8},
               {"rows before the block", 4, -1, 2, 4}, {"a slot outside the table", 32, 0, 3, 0},
               {"an empty slot", 5, 0, 3, 0},     {"a negative count", 4, 0, -3, 0}};
  for (const auto& k : cases) {
    Copier(k.slot, k.first, k.count);
    DrawChr(kDst, 10, nullptr);
    EXPECT_EQ(Drawn(), k.drawn) << k.what;
  }
  // Rows of 44 bytes: a block of 131 bytes holds two whole ones.
  StoreRows(7, {{0, 3, 3}, {0, 9, 3}, {0, 15, 3}});
  std::vector<uint8_t> three(ViewDataBlock(7).bytes, ViewDataBlock(7).bytes + 132);
  std::memcpy(AllocDataBlock(6, 131), three.data(), 131);
  Copier(6, 0, 3);
  DrawChr(kDst, 10, nullptr);
  EXPECT_EQ(Drawn(), 8);
}

TEST_F(Instances, NoChrOrNoPictureGivesNothing) {
  StoreRows(4, {{0, 3, 3}});
  Copier(4, 0, 1);
  int32_t params[kExtDrawParamCount - 1] = {4, 0, 1};
  const int32_t zero[4] = {};
  const GfxRect d{0, 0, 2, 2}, s{0, 0, 2, 2};
  EXPECT_EQ(BlitTable[kBlitSlotExtended + 15](kDst, &d, nullptr, zero, kSrc, &s, nullptr, zero, 0, 0, 0, params, zero,
                                              0, kNoColourKey),
            0);
  ChrRecord look = NewChrRecord();
  Graphics.CurrentDrawChr = &look;
  EXPECT_EQ(BlitTable[kBlitSlotExtended + 15](kDst, &d, nullptr, zero, 77, &s, nullptr, zero, 0, 0, 0, params, zero,
                                              0, kNoColourKey),
            0);
  Graphics.CurrentDrawChr = nullptr;
  EXPECT_EQ(Drawn(), 0);
}

}  // namespace
