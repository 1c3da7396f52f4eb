// Thumbnails of the screen for saves and save menus, and ScrSnap.
#include "effects/thumbnails.h"

#include <cstring>

#include "effects/effects_state.h"
#include "effects/surface_pixels.h"

// These names are references into Effects: writing through them changes that state directly, with
// no second copy to keep in step.
uint8_t (&ThumbnailBufferA)[kThumbnailBytes] = Effects.ThumbnailA;
uint8_t (&ThumbnailBufferB)[kThumbnailBytes] = Effects.ThumbnailB;
int32_t& ThumbnailSource = Effects.ThumbnailSource;

namespace {

constexpr int64_t kSourceWidth = 800;  // every source is read as a screen
constexpr int64_t kSourceHeight = 600;
// Bounds the stack array of sums in MakeThumbnail, so a wider request is refused there.
constexpr int32_t kMaxThumbnailWidth = 799;

// Null until SetThumbnailImageWriter is called; ScrSnap tests it before the call.
ThumbnailImageWriter ImageWriter = nullptr;

// Sample positions spread over `extent` pixels: `count` samples extent /
// count apart, the remainder spread by an error counter that starts at
// count / 2, as a line is stepped.
class SampleStepper {
 public:
  // The count must be above 0. With extent 10 and count 4 the step is 2, the rest 2 and the error
  // starts at 2, which gives positions 0, 3, 5 and 8.
  SampleStepper(int64_t extent, int64_t count)
      : count_(count), step_(extent / count), rest_(extent % count), error_(count / 2) {}
  int64_t Position() const { return position_; }
  void Next() {
    position_ += step_;
    error_ += rest_;
    // One correction is enough: the error and the rest are both below count before they are added.
    if (error_ >= count_) {
      ++position_;
      error_ -= count_;
    }
  }

 private:
  int64_t count_, step_, rest_, error_;
  int64_t position_ = 0;
};

}  // namespace

// Each output pixel is the mean of sx x sy samples, taken at w x sx columns and h x sy rows spread
// over the 800 x 600 screen. Only one output row of sums is held at a time.
int MakeThumbnail(uint8_t* out, int32_t surface, int32_t w, int32_t h, int32_t sx, int32_t sy) {
  if (!out || w < 1 || w > kMaxThumbnailWidth || h <= 0 || sx <= 0 || sy <= 0 || surface < 0) return 0;
  SurfacePixels src(surface);
  if (!src) return 0;
  const int64_t columns = static_cast<int64_t>(w) * sx;
  const int64_t rows = static_cast<int64_t>(h) * sy;
  const int64_t samples = static_cast<int64_t>(sx) * sy;
  const int64_t width = src.Width(), height = src.Height();
  int64_t sums[kMaxThumbnailWidth * 3];
  SampleStepper row(kSourceHeight, rows);
  for (int64_t r = 0; r < rows; ++r, row.Next()) {
    // With sy = 2, sample rows 0 and 1 share the sums: cleared at row 0, written out after row 1
    // as output row 0.
    if (r % sy == 0) std::memset(sums, 0, sizeof(int64_t) * 3 * static_cast<size_t>(w));
    const int64_t y = row.Position();
    // Samples outside the surface count as black.
    if (y < height) {
      const uint8_t* line = src.Row(y);
      SampleStepper column(kSourceWidth, columns);
      for (int64_t k = 0; k < columns; ++k, column.Next()) {
        const int64_t x = column.Position();
        if (x >= width) continue;
        int64_t* sum = sums + (k / sx) * 3;
        const uint8_t* p = line + x * 4;
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
      }
    }
    if (r % sy == sy - 1) {
      uint8_t* o = out + (r / sy) * w * 3;
      // Divides by the full sample count, skipped samples included, which is what makes them
      // black: three samples of 200 and one outside give 600 / 4 = 150.
      for (int64_t i = 0; i < static_cast<int64_t>(w) * 3; ++i) o[i] = static_cast<uint8_t>(sums[i] / samples);
    }
  }
  return 1;
}

int DrawThumbnail(int32_t surface, int32_t x, int32_t y, const uint8_t* data, int32_t width, int32_t height) {
  if (!data) return 0;
  SurfacePixels dst(surface);
  if (!dst) return 0;
  for (int64_t i = 0; i < height; ++i) {
    const int64_t ty = static_cast<int64_t>(y) + i;
    // Rows above the surface are skipped, while the first one below it ends the loop, since ty
    // only grows. The source row follows i, so clipping does not shift the picture.
    if (ty < 0) continue;
    if (ty >= dst.Height()) break;
    const uint8_t* from = data + i * width * 3;
    uint8_t* to = dst.Row(ty);
    for (int64_t j = 0; j < width; ++j) {
      const int64_t tx = static_cast<int64_t>(x) + j;
      if (tx < 0) continue;
      if (tx >= dst.Width()) break;
      std::memcpy(to + tx * 4, from + j * 3, 3);
    }
  }
  return 1;
}

void SetThumbnailImageWriter(ThumbnailImageWriter writer) { ImageWriter = writer; }

void ScrSnap(int32_t op, int32_t surface, int32_t x, int32_t y) {
  switch (op) {
    case kScrSnapSetSource: ThumbnailSource = surface; break;
    case kScrSnapPageThumbnail:
      // Two samples each way, four to a pixel. If the surface has no pixels, the buffer keeps its
      // earlier picture, and that is what the writer receives.
      MakeThumbnail(ThumbnailBufferA, surface, kThumbnailWidth, kThumbnailHeight, 2, 2);
      if (ImageWriter) ImageWriter(ThumbnailBufferA);
      break;
    case kScrSnapScriptThumbnail:
      MakeThumbnail(ThumbnailBufferB, surface, kThumbnailWidth, kThumbnailHeight, 2, 2);
      break;
    case kScrSnapDrawPage: DrawThumbnail(surface, x, y, ThumbnailBufferA, kThumbnailWidth, kThumbnailHeight); break;
    case kScrSnapDrawScript: DrawThumbnail(surface, x, y, ThumbnailBufferB, kThumbnailWidth, kThumbnailHeight); break;
    default: break;
  }
}
