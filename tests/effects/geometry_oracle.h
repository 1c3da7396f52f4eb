// The oracle of the geometry modes: the rotation, the thick line and the
// grid warp as their rules read, stepped one line and one pixel at a time
// from the first corner (nothing passed over at once), on a plain image,
// with the pixel stage of graphics/pixel_oracle.h. Nothing is shared with
// the engine's code.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/pixel_oracle.h"

// Recomputes the thick line, the rotation and the grid warp in integer steps, so that a test can
// compare an engine's page with the result pixel for pixel. Each of the three drawing functions
// cuts the clip to the image, works out its edges, then walks down the lines while step records
// carry the edge and sample positions. Lines above the clip and pixels left of it are still
// stepped, since every position depends on the steps before it. The rotation and the warp hand
// their samples to OraclePixel; the line mixes one colour by coverage instead.
struct OracleImage {
  int64_t w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t& At(int64_t x, int64_t y) { return px[static_cast<size_t>(y * w + x)]; }
  uint32_t At(int64_t x, int64_t y) const { return px[static_cast<size_t>(y * w + x)]; }
};

// Half open: right and bottom lie one past the last pixel, so right - left is the width.
struct OracleRect {
  int64_t left, top, right, bottom;
};

// The step record: {sign, integer step, 16-bit fraction rounded up, accumulator}.
struct OracleDda {
  // whole already carries the sign, while fraction and acc stay non-negative; sign is kept apart
  // so that a carry moves the same way as whole.
  int64_t sign = 0, whole = 0, fraction = 0, acc = 0;
};
// Splits a distance n over d steps. For n = -10 and d = 4 it gives sign -1, whole -2 and fraction
// 32768, so the steps go -2, -3, -2, -3. A zero distance or a d of 0 or less gives a record that
// never moves, which covers flat edges without a division by 0.
inline OracleDda MakeOracleDda(int64_t n, int64_t d) {
  OracleDda r;
  if (d <= 0 || n == 0) return r;
  r.sign = n < 0 ? -1 : 1;
  const int64_t m = n < 0 ? -n : n;
  r.whole = (m / d) * r.sign;
  // Rounding up makes the last carry arrive in time: 1 over 3 gives 21846, and three of them reach
  // 65538 and carry. Rounded down, 21845 three times stops at 65535 and the edge would miss its
  // end by one.
  r.fraction = ((m % d) * 65536 + d - 1) / d;
  return r;
}
inline void OracleStep(OracleDda& r, int64_t& v) {
  v += r.whole;
  r.acc += r.fraction;
  if (r.acc > 0xFFFF) {
    v += r.sign;
    r.acc -= 0x10000;
  }
}

// The result may be empty or turned inside out when the clip misses the image; the loops that use
// it then write no pixel.
inline OracleRect OracleCut(const OracleRect& clip, const OracleImage& img) {
  return {std::max<int64_t>(clip.left, 0), std::max<int64_t>(clip.top, 0), std::min(clip.right, img.w),
          std::min(clip.bottom, img.h)};
}

// --- The thick line. p[1] to p[8] are P1 to P8; alpha, tone and blend as
// the Chr holds them, inv the first inverse weight.
struct OracleLineLook {
  // The defaults paint the plain colour: at full coverage the source weight becomes 128 of 128 and
  // the weight of the page 0.
  int64_t alpha = 255, tone = 255, blend = 0, inverse = 0;
  int64_t offsets[4] = {0, 0, 0, 0};
};

// Weights count in 128ths. At coverage k = 0 the source weight is 0, the page weight 128 and the
// offset 0, so the pixel comes back unchanged; the walk can therefore call this for uncovered
// pixels too. With the default look, k = 128 gives 64 and 64, an even mix.
inline uint32_t OracleLineMix(uint32_t d, uint32_t colour, int64_t k, const OracleLineLook& look) {
  // Blend 0 ignores alpha, blend 3 turns the source weight negative so that the colour is
  // subtracted, and any other blend scales by alpha.
  const int64_t base = look.blend == 0 ? 255 : look.blend == 3 ? -255 : look.alpha;
  const int64_t f = look.tone * base / 255;
  const int64_t ws = static_cast<int16_t>((k * f / 255 + 1) >> 1);
  const int64_t wd = static_cast<int16_t>((256 - (255 - look.inverse) * k / 255) >> 1);
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const int64_t s = (colour >> (8 * c)) & 0xFF, dd = (d >> (8 * c)) & 0xFF;
    int64_t v = ((s * ws) >> 7) + ((dd * wd) >> 7) + look.offsets[c] * k / 255;
    // Both ends are needed: subtraction or negative offsets can fall below 0, and an inverse above
    // 0 keeps more of the page and can push the sum past 255.
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    out |= static_cast<uint32_t>(v) << (8 * c);
  }
  return out;
}

// u runs across the line and v along it, both in sixteenths of a pixel. The first and last pixel
// across are ramps: for w = 2, u = 8 gives 127, u = 16 to 31 gives 255, and u = 40 gives (48 - 40)
// * 255 / 16 = 127. Along the line there is no ramp: the outer 16 units at both ends are simply 0.
inline int64_t OracleLineCoverage(int64_t u, int64_t v, int64_t w, int64_t vEnd) {
  if (u < 0 || v < 16 || v >= vEnd - 16) return 0;
  if (u < 16) return u * 255 / 16;
  if (u < 16 * w) return 255;
  if (u >= 16 * (w + 1)) return 0;
  return (16 * (w + 1) - u) * 255 / 16;
}

inline void OracleThickLine(OracleImage& img, const int32_t* p, OracleRect clip, const OracleLineLook& look) {
  clip = OracleCut(clip, img);
  const int64_t x1 = p[2], y1 = p[3], w = p[6], e1 = p[7], e2 = p[8];
  const int64_t dx = p[4] - x1, dy = p[5] - y1;
  const int64_t l16 = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) * 16);
  // A line without length has no direction and would divide by 0 below; negative end extensions
  // that use up the whole length leave nothing to draw.
  if (w < 1 || l16 < 1 || l16 + 16 * (e1 + e2) <= 0) return;
  // The unit direction in 16.16 fixed point, as 1048576 is 16 * 65536: dx = 10 with l16 = 160
  // gives 65536, which is 1.0.
  const int64_t ux = dx * 1048576 / l16, uy = dy * 1048576 / l16;
  // The quad is one pixel larger on all sides than the line, to make room for the ramps and the
  // blank ends. Since w / 2 is cut, widths 2 and 3 share the quad from -2 to 2; they differ in
  // bigU, 64 against 80, and so in how fast u runs across it.
  const int64_t a0 = -1 - w / 2, a1 = w / 2 + 1, b0 = -e1 - 1, b1 = e2 + 1 + l16 / 16;
  const int64_t bigU = (w + 2) * 16, bigV = 16 * (e1 + e2 + 2) + l16;
  struct C {
    int64_t x, y, u, v;
    int a, b;
  } q[4];
  const int64_t as[2] = {a0, a1}, bs[2] = {b0, b1};
  // Bit 0 of i picks the side across the line, bit 1 the end along it, so corner 3 - i is always
  // the one opposite corner i.
  for (int i = 0; i < 4; ++i) {
    const int64_t a = as[i & 1], b = bs[i >> 1];
    q[i] = {x1 + std::llround(static_cast<double>(a * uy + b * ux) / 65536.0),
            y1 + std::llround(static_cast<double>(b * uy - a * ux) / 65536.0), (i & 1) ? bigU : 0, (i >> 1) ? bigV : 0,
            i & 1, i >> 1};
  }
  // The walk starts at the topmost corner, the leftmost one on a tie, so a flat top edge runs to
  // the right from T.
  int t = 0;
  for (int i = 1; i < 4; ++i)
    if (q[i].y < q[t].y || (q[i].y == q[t].y && q[i].x < q[t].x)) t = i;
  std::vector<int> others;
  for (int i = 0; i < 4; ++i)
    if (i != t && i != 3 - t) others.push_back(i);
  int r = others[0], l = others[1];
  // The cross product tells which neighbour of T lies to the right without dividing by a height
  // that may be 0.
  if ((q[l].y - q[t].y) * (q[r].x - q[t].x) - (q[r].y - q[t].y) * (q[l].x - q[t].x) < 0) std::swap(r, l);
  const C T = q[t], R = q[r], L = q[l], B = q[3 - t];
  // The left side's u and v records per segment.
  auto uvSteps = [&](const C& from, const C& to, int64_t lines, OracleDda* us, OracleDda* vs, bool* uConst) {
    *us = OracleDda{};
    *vs = OracleDda{};
    *uConst = from.a == to.a;
    // Along one side of the quad either u or v changes, never both, so the other record stays at
    // zero.
    if (*uConst) *vs = MakeOracleDda(to.v - from.v, lines);
    else *us = MakeOracleDda(to.u - from.u, lines);
  };
  OracleDda lu[2], lv[2];
  bool uConst[2];
  uvSteps(T, L, L.y - T.y, &lu[0], &lv[0], &uConst[0]);
  uvSteps(L, B, B.y - L.y + 1, &lu[1], &lv[1], &uConst[1]);
  // Index 0 is the segment from T down to the side corner, index 1 the one from there to B. The
  // upper divisor is the exact number of lines, so the edge lands on its corner; the lower one
  // counts a line more, so the edge stays just short of B.
  OracleDda lx[2] = {MakeOracleDda(L.x - T.x, L.y - T.y), MakeOracleDda(B.x - L.x, B.y - L.y + 1)};
  OracleDda rx[2] = {MakeOracleDda(R.x - T.x, R.y - T.y), MakeOracleDda(B.x - R.x, B.y - R.y + 1)};
  const int64_t uSpan = uy * bigU / (a1 - a0), vSpan = ux * bigV / (b1 - b0);
  int ls = 0, rs = 0;
  // With a flat top the right edge must start at R, since no line is left in which it could travel
  // there from T.
  int64_t left = T.x, right = R.y == T.y ? R.x : T.x, u = T.u, v = T.v;
  for (int64_t y = T.y;; ++y) {
    if (y >= B.y || y >= clip.bottom) return;
    if (y >= clip.top) {
      int64_t corr = 0;
      OracleDda su = MakeOracleDda(uSpan, 65536), sv = MakeOracleDda(vSpan, 65536);
      // On a steep edge with constant u, left is held at a whole pixel while the true edge lies
      // acc / 65536 further on. That remainder, in sixteenths, shifts u so that the ramp slides
      // smoothly instead of jumping: acc = 0x8000 gives 8. It is subtracted when the edge moves
      // the way u grows.
      if (uConst[ls] && lx[ls].whole == 0) {
        corr = (lx[ls].acc * 16) >> 16;
        if (lx[ls].sign == su.sign) corr = -corr;
      }
      int64_t pu = u + corr, pv = v;
      // The right edge is drawn here, unlike in the rotation; its coverage decides whether
      // anything shows.
      for (int64_t x = left; x <= right && x < clip.right; ++x) {
        if (x >= clip.left) img.At(x, y) = OracleLineMix(img.At(x, y), static_cast<uint32_t>(p[1]),
                                                           OracleLineCoverage(pu, pv, w, bigV), look);
        OracleStep(su, pu);
        OracleStep(sv, pv);
      }
    }
    // The switch comes before the steps, so the line at the corner already leaves along the lower
    // segment.
    if (y == L.y) ls = 1;
    if (y == R.y) rs = 1;
    OracleStep(lu[ls], u);
    OracleStep(lv[ls], v);
    OracleStep(lx[ls], left);
    OracleStep(rx[rs], right);
  }
}

// --- The rotation: P1 the angle, P2 and P3 the pivot; c and s the fixed
// cosine and sine of P1. Samples are taken inside the source rectangle cut
// to the source picture.
inline void OracleRotated(OracleImage& img, const OracleImage& src, OracleRect d, OracleRect s, OracleRect clip,
                          int64_t angleCos, int64_t angleSin, int64_t p2, int64_t p3, const StageInput& in) {
  clip = OracleCut(clip, img);
  const int64_t dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
  // All four sizes serve as divisors or as the extent to sample, so an empty rectangle on either
  // side draws nothing.
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
  // The pivot is given in source pixels and scaled to the drawn size: 8 in a source 16 wide drawn
  // 32 wide becomes 16.
  const int64_t px = p2 * dw / sw, py = p3 * dh / sh;
  struct P {
    int64_t x, y;
    int n;
  } q[4];
  // Corners are numbered top left, top right, bottom left, bottom right before turning; n keeps
  // that number through the sort, because the starting sample and the table row depend on it.
  for (int i = 0; i < 4; ++i) {
    const int64_t x = (i == 0 || i == 2) ? -px : dw - px, y = (i == 0 || i == 1) ? -py : dh - py;
    q[i] = {d.left + px + (x * angleCos - y * angleSin) / 65536, d.top + py + (x * angleSin + y * angleCos) / 65536, i};
  }
  for (int i = 0; i < 3; ++i) {
    int m = i;
    for (int j = i + 1; j < 4; ++j)
      if (q[j].y < q[m].y || (q[j].y == q[m].y && q[j].x < q[m].x)) m = j;
    std::swap(q[i], q[m]);
  }
  // Of the two middle corners the one further right becomes R. Only T.n and R.n are read
  // afterwards, so q[2].n may keep its old value.
  if (q[1].x < q[2].x) {
    std::swap(q[1].x, q[2].x);
    std::swap(q[1].y, q[2].y);
    q[1].n = q[2].n;
  }
  const P T = q[0], R = q[1], L = q[2], B = q[3];
  // Sampling starts on the last pixel inside the rectangle, hence the - 1 on the far sides.
  const int64_t startX[4] = {s.left, s.right - 1, s.left, s.right - 1};
  const int64_t startY[4] = {s.top, s.top, s.bottom - 1, s.bottom - 1};
  int64_t sx = startX[T.n], sy = startY[T.n];
  // The table of left-side source steps: {T, R (-1 any other), first is y,
  // first run, second run}.
  struct Row {
    int t, r;
    bool firstY;
    int64_t first, second;
  } const table[8] = {{0, 1, true, sh, sw},   {0, -1, false, sw, sh},  {1, 0, true, sh, -sw}, {1, -1, false, -sw, sh},
                      {2, 3, true, -sh, sw},  {2, -1, false, sw, -sh}, {3, 2, true, -sh, -sw}, {3, -1, false, -sw, -sh}};
  // The first match wins, so the row naming both corners must stand before its -1 row. Top corner
  // 2 with R = 0, as after a quarter turn, takes the fifth or sixth row: here the sixth, {2, -1}.
  const Row* row = nullptr;
  for (const Row& r : table)
    if (r.t == T.n && (r.r == R.n || r.r == -1) && !row) row = &r;
  OracleDda srcX[2], srcY[2];
  const int64_t n1 = L.y - T.y, n2 = B.y - L.y + 1;
  if (row->firstY) {
    srcY[0] = MakeOracleDda(row->first, n1);
    srcX[1] = MakeOracleDda(row->second, n2);
  } else {
    srcX[0] = MakeOracleDda(row->first, n1);
    srcY[1] = MakeOracleDda(row->second, n2);
  }
  // One pixel to the right on the page moves the sample by the inverse turn, cos along x and -sin
  // along y, each scaled by source size over drawn size.
  const int64_t spanX = sw * angleCos / dw, spanY = -(sh * angleSin / dh);
  OracleDda lx[2] = {MakeOracleDda(L.x - T.x, n1), MakeOracleDda(B.x - L.x, n2)};
  OracleDda rx[2] = {MakeOracleDda(R.x - T.x, R.y - T.y), MakeOracleDda(B.x - R.x, B.y - R.y + 1)};
  const int64_t inL = std::max<int64_t>(s.left, 0), inR = std::min(s.right, src.w);
  const int64_t inT = std::max<int64_t>(s.top, 0), inB = std::min(s.bottom, src.h);
  int64_t left = T.x, right = T.y == R.y ? R.x : T.x;
  int ls = 0, rs = 0;
  for (int64_t y = T.y; y < B.y; ++y) {
    if (y >= clip.bottom) return;
    if (y >= clip.top) {
      OracleDda ax = MakeOracleDda(spanX, 65536), ay = MakeOracleDda(spanY, 65536);
      int64_t x0 = sx, y0 = sy;
      for (int64_t x = left; x < right && x < clip.right; ++x) {
        // Samples outside leave the page as it is, but the steps below still run so that later
        // pixels keep their place.
        if (x >= clip.left && x0 >= inL && x0 < inR && y0 >= inT && y0 < inB)
          img.At(x, y) = OraclePixel(img.At(x, y), src.At(x0, y0), in);
        OracleStep(ax, x0);
        OracleStep(ay, y0);
      }
    }
    if (y == L.y) ls = 1;
    if (y == R.y) rs = 1;
    OracleStep(srcX[ls], sx);
    OracleStep(srcY[ls], sy);
    OracleStep(lx[ls], left);
    OracleStep(rx[rs], right);
  }
}

// --- The grid warp: a distance covered in 16 steps, by sign, integer part
// and a fraction carried by a 16-bit accumulator.
struct OracleSixteenth {
  // For a delta of -37: sign -1, whole 2, fraction 5 << 12 = 20480. Sixteen steps give 16 * 2 plus
  // exactly 5 carries, so the end is met without error. After l steps the distance is l * delta /
  // 16 cut towards 0.
  int64_t sign, whole, fraction, acc = 0;
  explicit OracleSixteenth(int64_t delta)
      : sign(delta < 0 ? -1 : 1), whole((delta < 0 ? -delta : delta) >> 4),
        fraction(((delta < 0 ? -delta : delta) & 15) << 12) {}
  void Step(int64_t& v) {
    v += sign * whole;
    acc += fraction;
    if (acc >= 65536) {
      v += sign;
      acc -= 65536;
    }
  }
};

// Points lie row by row, i the column and j the row, as signed offsets in pixels. At checks no
// range; the warp's first test keeps it inside.
struct OracleGrid {
  int64_t w = 0, h = 0;
  std::vector<std::pair<int16_t, int16_t>> points;
  std::pair<int16_t, int16_t> At(int64_t i, int64_t j) const { return points[static_cast<size_t>(j * w + i)]; }
};

// p[1] to p[7] are P1 to P7 (P1, the slot, unused: the grid is given);
// (sx, sy, sw, sh) the Chr's source rectangle.
inline void OracleGridWarp(OracleImage& img, const OracleImage& src, const OracleGrid& grid, int64_t dl, int64_t dt,
                           OracleRect clip, int64_t sx, int64_t sy, int64_t sw, int64_t sh, const int32_t* p,
                           const StageInput& in) {
  clip = OracleCut(clip, img);
  const int64_t c0 = p[2], r0 = p[3], cells = p[4], rows = p[5];
  // A row of cells needs one point more than it has cells, so c0 + cells is the last column read:
  // a grid 3 wide holds at most 2 cells from column 0.
  if (cells < 1 || cells > 255 || rows < 1 || c0 < 0 || r0 < 0 || c0 + cells >= grid.w || r0 + rows >= grid.h) return;
  const int64_t inL = std::max<int64_t>(sx, 0), inR = std::min(sx + sw, src.w);
  const int64_t inT = std::max<int64_t>(sy, 0), inB = std::min(sy + sh, src.h);
  for (int64_t r = 0; r < rows; ++r) {
    std::vector<int64_t> ex, ey;
    std::vector<OracleSixteenth> stepX, stepY;
    // One vertical edge per point column, cells + 1 in all; neighbouring cells share an edge and
    // so meet without a seam.
    for (int64_t k = 0; k <= cells; ++k) {
      const auto top = grid.At(c0 + k, r0 + r), bottom = grid.At(c0 + k, r0 + r + 1);
      const int64_t tx = sx + p[6] + 16 * k + top.first, ty = sy + p[7] + 16 * r + top.second;
      const int64_t bx = sx + p[6] + 16 * k + bottom.first, by = sy + p[7] + 16 * (r + 1) + bottom.second;
      ex.push_back(tx);
      ey.push_back(ty);
      stepX.emplace_back(bx - tx);
      stepY.emplace_back(by - ty);
    }
    for (int64_t l = 0; l < 16; ++l) {
      const int64_t y = dt + 16 * r + l;
      if (y >= clip.bottom) return;
      if (y >= clip.top) {
        for (int64_t k = 0; k < cells; ++k) {
          const int64_t x0 = dl + 16 * k;
          if (x0 >= clip.right) break;
          // Each line of a cell runs from its left edge to its right edge with fresh records, so
          // no remainder passes from one cell or line to the next.
          int64_t u = ex[k], v = ey[k];
          OracleSixteenth su(ex[k + 1] - ex[k]), sv(ey[k + 1] - ey[k]);
          for (int64_t m = 0; m < 16; ++m) {
            const int64_t x = x0 + m;
            if (x >= clip.left && x < clip.right && u >= inL && u < inR && v >= inT && v < inB)
              img.At(x, y) = OraclePixel(img.At(x, y), src.At(u, v), in);
            su.Step(u);
            sv.Step(v);
          }
        }
      }
      // Done for lines above the clip as well, or the edges would be late when the first visible
      // line comes.
      for (int64_t k = 0; k <= cells; ++k) {
        stepX[k].Step(ex[k]);
        stepY[k].Step(ey[k]);
      }
    }
  }
}
