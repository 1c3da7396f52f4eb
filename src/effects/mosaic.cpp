// Extended mode 20: the sprite's area covered by cells, each filled with one
// colour picked at random from samples of a picture, anew at every draw.
#include <algorithm>

#include "base/debug_log.h"
#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "script/random.h"

namespace {

// The samples a cell keeps, the first ones found.
constexpr int kMaxSamples = 256;
// A grid of more cells than this is refused: no screen holds that many, and
// drawing it would stall the frame.
constexpr int64_t kMaxCells = int64_t{1} << 20;

int64_t CeilDiv(int64_t a, int64_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }

// The sampling of one cell: the sample picture (P0) read inside the window W
// (every coordinate held into it), the colour P6 never kept.
struct Sampler {
  const uint8_t* pixels;
  int32_t pitch;
  BlitRect64 w;
  uint32_t never;
  int64_t stepX, stepY, width, height;  // P11, P12, P9, P10
  uint32_t list[kMaxSamples];
  int count = 0;

  uint32_t At(int64_t x, int64_t y) const {
    return *FramePixel(const_cast<uint8_t*>(pixels), pitch, std::clamp(x, w.left, w.right - 1),
                       std::clamp(y, w.top, w.bottom - 1));
  }
  // `times` samples of one colour, as far as the list has room.
  void Repeat(uint32_t c, int64_t times) {
    if (c == never) return;
    for (; times > 0 && count < kMaxSamples; --times) list[count++] = c;
  }
  // One row of samples; returns how many it kept. Columns left of the window
  // all read its left column, those at or past its last column that one: each
  // run is taken at once.
  int Row(int64_t y, int64_t fromX) {
    const int before = count;
    const int64_t endX = fromX + width;
    int64_t x = fromX;
    if (x < w.left) {
      const int64_t n = CeilDiv(std::min(w.left, endX) - x, stepX);
      Repeat(At(w.left, y), n);
      x += n * stepX;
    }
    for (; x < endX && x < w.right - 1 && count < kMaxSamples; x += stepX) Repeat(At(x, y), 1);
    if (x < endX && count < kMaxSamples) Repeat(At(w.right - 1, y), CeilDiv(endX - x, stepX));
    return count - before;
  }
  void Cell(int64_t fromX, int64_t fromY) {
    count = 0;
    const int64_t endY = fromY + height;
    if (fromX >= w.left && fromX + width <= w.right && fromY >= w.top && endY <= w.bottom) {
      // Every sample inside the window: nothing to hold. The count in a
      // local, which the stores into the list cannot change.
      int n = 0;
      for (int64_t y = fromY; y < endY && n < kMaxSamples; y += stepY) {
        const uint32_t* row = FramePixel(const_cast<uint8_t*>(pixels), pitch, 0, y);
        for (int64_t x = fromX; x < fromX + width; x += stepX) {
          const uint32_t c = row[x];
          if (c == never) continue;
          list[n++] = c;
          if (n == kMaxSamples) break;
        }
      }
      count = n;
      return;
    }
    for (int64_t y = fromY; y < endY && count < kMaxSamples;) {
      const int kept = Row(y, fromX);
      // Rows above the window all read its top row, rows at or below its
      // last row that one: when such a row keeps nothing, neither does the
      // rest of its run.
      if (kept == 0 && y < w.top) {
        y += CeilDiv(std::min(w.top, endY) - y, stepY) * stepY;
        continue;
      }
      if (kept == 0 && y >= w.bottom - 1) break;
      y += stepY;
    }
  }
};

}  // namespace

int BlitMosaic(int32_t dst, const GfxRect*, const GfxRect* clip, const int32_t*, int32_t src, const GfxRect*,
               const GfxRect*, const int32_t*, int32_t p0, int32_t, int32_t, int32_t* params, const int32_t*, int32_t,
               uint32_t colourKey) {
  const ChrRecord* chr = Graphics.CurrentDrawChr;
  SurfRecord* ds = FrameSurface(dst);
  if (!chr || !ds) return ds ? 1 : 0;
  const int32_t* p = FrameParams(params);
  const int64_t cellW = p[2], cellH = p[3], stepX = p[10], stepY = p[11];
  if (cellW <= 0 || cellH <= 0 || stepX <= 0 || stepY <= 0) {
    DebugLog(0, kLogScript, "BlitMosaic: cells of %lld x %lld stepped by %lld, %lld cannot be drawn\n",
             static_cast<long long>(cellW), static_cast<long long>(cellH), static_cast<long long>(stepX),
             static_cast<long long>(stepY));
    return 1;
  }
  BlitRect64 c;
  if (!FrameClip(clip, *ds, &c)) return 1;
  const int64_t x = chr->x, y = chr->y;
  const int64_t sx = chr->sourceX, sy = chr->sourceY, sw = chr->sourceWidth, sh = chr->sourceHeight;
  const int64_t hw = cellW / 2, hh = cellH / 2;
  // The grid's phase: the remainder keeps the dividend's sign.
  auto phase = [](int64_t shift, int64_t size, int64_t half) {
    const int64_t r = (shift - half) % size;
    return r > 0 ? r - half : r + half;
  };
  const int64_t ox = phase(p[0], cellW, hw), oy = phase(p[1], cellH, hh);
  const int64_t columns = std::max<int64_t>(0, (sw - ox + hw + cellW - 1) / cellW + 1);
  const int64_t rows = std::max<int64_t>(0, (sh - oy + hh + cellH - 1) / cellH + 1);
  if (columns == 0 || rows == 0) return 1;
  if (columns > kMaxCells / rows) {
    DebugLog(0, kLogScript, "BlitMosaic: %lld x %lld cells are too many\n", static_cast<long long>(columns),
             static_cast<long long>(rows));
    return 1;
  }

  // The samples come from surface P0 inside W: what is drawn under the
  // sprite (W the clip) when P0 is the destination, else the sprite's
  // source rectangle; W cut to P0. Without P0 no cell has a sample.
  SurfRecord* ps = p0 == dst ? ds : GetSurf(p0);
  if (!ps) return 1;
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  if (!dp) return 0;
  Sampler sampler;
  sampler.w = p0 == dst ? c : BlitRect64{sx, sy, sx + sw, sy + sh};
  BlitRect64 partner = sampler.w;
  if (!ClipBlitRectPair(partner, sampler.w, FrameBounds(*ps))) return 1;
  const int64_t ex = p0 == dst ? x - sx : 0, ey = p0 == dst ? y - sy : 0;
  sampler.pixels = DXGLlockSurfRecord(ps, 1);
  if (!sampler.pixels) return 1;
  sampler.pitch = ps->pitch;
  sampler.never = static_cast<uint32_t>(p[5]);
  sampler.stepX = stepX;
  sampler.stepY = stepY;
  sampler.width = p[8];
  sampler.height = p[9];

  // The inside test reads the sprite's source: a centre off that surface
  // counts as the key.
  SurfRecord* ss = FrameSurface(src);
  const uint8_t* sp = ss ? DXGLlockSurfRecord(ss, 1) : nullptr;
  const int32_t outside = p[4];
  const bool keyed = colourKey != kNoColourKey;
  for (int64_t m = 0; m < rows; ++m) {
    const int64_t cy = sy + oy + m * cellH;
    const bool insideY = cy >= sy && cy < sy + sh, onSourceY = ss && cy >= 0 && cy < ss->height;
    // The cells' rows on the destination, cut to the clip.
    const int64_t top = std::max(cy + y - hh - sy, c.top), bottom = std::min(cy + y - hh - sy + cellH, c.bottom);
    for (int64_t k = 0; k < columns; ++k) {
      const int64_t cx = sx + ox + k * cellW;
      if (sp) {
        const bool inside = insideY && cx >= sx && cx < sx + sw;
        if (!inside && outside == 0) continue;
        if (inside || outside < 0) {
          if (!onSourceY || cx < 0 || cx >= ss->width) continue;
          if (keyed && *FramePixel(const_cast<uint8_t*>(sp), ss->pitch, cx, cy) == colourKey) continue;
        }
      }
      sampler.Cell(cx + ex + p[6], cy + ey + p[7]);
      if (sampler.count == 0) continue;
      const uint32_t colour = sampler.list[RandomA(static_cast<uint32_t>(sampler.count))];
      // A plain 32-bit store of the colour, as a surface fill, cut to the
      // clip (which lies inside the destination).
      const int64_t left = std::max(cx + x - hw - sx, c.left), right = std::min(cx + x - hw - sx + cellW, c.right);
      for (int64_t row = top; row < bottom && left < right; ++row)
        std::fill_n(FramePixel(dp, ds->pitch, left, row), right - left, colour);
    }
  }
  return 1;
}
