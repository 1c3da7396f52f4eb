// Extended modes 6 and 7: a thick line with soft sides, and a polyline of
// such lines through the point rows of a data block. The line is a quad
// scanned line by line between a left and a right edge while u (across the
// line) and v (along it), in sixteenths of a pixel, give each pixel its
// coverage. The set-up is in 64 bits, so long lines and far endpoints keep
// their direction; lines above the clip and pixels left of it are passed at
// once.
#include <algorithm>
#include <cmath>

#include "base/arith.h"
#include "effects/data_blocks.h"
#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "effects/geometry_steps.h"
#include "effects/line_kernels.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "script/random.h"

namespace {

constexpr int kExtModeThickLine = 6;  // the routine each polyline segment is drawn by

struct QuadCorner {
  int64_t x, y;  // destination pixel
  int64_t u, v;  // sixteenths across and along the line
};

// The coverage of a pixel at u (corrected) and v, for width w and length V
// in sixteenths: a one-pixel ramp each side of a band of w - 1 pixels, and
// the one-pixel margins at both ends left empty.
int32_t LineCoverage(int64_t u, int64_t v, int64_t w, int64_t vEnd) {
  if (u < 0 || v < 16 || v >= vEnd - 16) return 0;
  if (u < 16) return static_cast<int32_t>(u * 255 / 16);
  if (u < 16 * w) return 255;
  if (u >= 16 * (w + 1)) return 0;
  return static_cast<int32_t>((16 * (w + 1) - u) * 255 / 16);
}

}  // namespace

int BlitThickLine(int32_t dst, const GfxRect*, const GfxRect* clip, const int32_t* inverseWeights, int32_t,
                  const GfxRect*, const GfxRect*, const int32_t*, int32_t, int32_t, int32_t, int32_t* params,
                  const int32_t* toneOffsets, int32_t, uint32_t) {
  const int32_t* p = FrameParams(params);
  SurfRecord* ds = FrameSurface(dst);
  if (!ds) return 0;
  const int64_t x1 = p[1], y1 = p[2], w = p[5], e1 = p[6], e2 = p[7];
  const int64_t dx = static_cast<int64_t>(p[3]) - x1, dy = static_cast<int64_t>(p[4]) - y1;
  const double fdx = static_cast<double>(dx), fdy = static_cast<double>(dy);
  const int64_t l16 = static_cast<int64_t>(std::sqrt(fdx * fdx + fdy * fdy) * 16.0);
  if (w < 1 || l16 < 1 || l16 + 16 * (e1 + e2) <= 0) return 1;
  BlitRect64 c;
  if (!FrameClip(clip, *ds, &c)) return 1;

  // The unit direction in 16.16 and the quad in line coordinates.
  const int64_t ux = dx * (int64_t{1} << 20) / l16, uy = dy * (int64_t{1} << 20) / l16;
  const int64_t a0 = -1 - w / 2, a1 = w / 2 + 1, b0 = -e1 - 1, b1 = e2 + 1 + l16 / 16;
  const int64_t uEnd = (w + 2) * 16, vEnd = 16 * (e1 + e2 + 2) + l16;
  QuadCorner q[4];
  for (int i = 0; i < 4; ++i) {
    const int64_t a = (i & 1) ? a1 : a0, b = (i & 2) ? b1 : b0;
    q[i] = QuadCorner{x1 + RoundShift16(a * uy + b * ux), y1 + RoundShift16(b * uy - a * ux), (i & 1) ? uEnd : 0,
                      (i & 2) ? vEnd : 0};
  }
  // T the topmost corner (ties: the left one), B opposite it, R and L the
  // other two with L on the left of the way from T to R.
  int t = 0;
  for (int i = 1; i < 4; ++i)
    if (q[i].y < q[t].y || (q[i].y == q[t].y && q[i].x < q[t].x)) t = i;
  const int bi = 3 - t;
  int r = t == 0 || t == 3 ? 1 : 0, l = t == 0 || t == 3 ? 2 : 3;
  const __int128 cross = static_cast<__int128>(q[l].y - q[t].y) * (q[r].x - q[t].x) -
                         static_cast<__int128>(q[r].y - q[t].y) * (q[l].x - q[t].x);
  if (cross < 0) std::swap(r, l);
  const QuadCorner &T = q[t], &R = q[r], &L = q[l], &B = q[bi];
  if (c.top >= B.y || c.bottom <= T.y) return 1;

  ScanEdge left, right;
  bool uConstant[2] = {true, true};  // along the left side's segments
  left.x = T.x;
  left.switchLine = L.y;
  left.xStep[0] = MakeDda64(L.x - T.x, L.y - T.y);
  left.xStep[1] = MakeDda64(B.x - L.x, B.y - L.y + 1);
  // Along each segment the one coordinate its corners differ in runs the
  // whole of U or V.
  const int segmentEnds[2][2] = {{t, l}, {l, bi}};
  const int64_t lines[2] = {L.y - T.y, B.y - L.y + 1};
  for (int s = 0; s < 2; ++s) {
    const QuadCorner &from = q[segmentEnds[s][0]], &to = q[segmentEnds[s][1]];
    uConstant[s] = ((segmentEnds[s][0] ^ segmentEnds[s][1]) & 1) == 0;
    if (uConstant[s])
      left.bStep[s] = MakeDda64(to.v - from.v, lines[s]);
    else
      left.aStep[s] = MakeDda64(to.u - from.u, lines[s]);
  }
  right.x = R.y == T.y ? R.x : T.x;
  right.switchLine = R.y;
  right.xStep[0] = MakeDda64(R.x - T.x, R.y - T.y);
  right.xStep[1] = MakeDda64(B.x - R.x, B.y - R.y + 1);
  const int64_t uSpan = uy * uEnd / (a1 - a0), vSpan = ux * vEnd / (b1 - b0);
  const Dda64 uPixel = MakeDda64(uSpan, 65536), vPixel = MakeDda64(vSpan, 65536);

  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  if (!dp) return 0;
  const ChrRecord* chr = Graphics.CurrentDrawChr;
  const LineStage stage = MakeLineStage(static_cast<uint32_t>(p[0]), chr ? chr->alpha : 255, chr ? chr->tone : 255,
                                        chr ? chr->blendMode : 0, inverseWeights ? inverseWeights[0] : 0,
                                        toneOffsets);
  const LineMixKernel kernel = GetLineMixKernel(CurrentBlitPath(), stage);

  int64_t y = T.y, u = T.u, v = T.v;
  if (y < c.top) {
    const int64_t n = c.top - y;
    left.Pass(y, n, &u, &v);
    right.Pass(y, n, nullptr, nullptr);
    y = c.top;
  }
  constexpr int32_t kChunk = 256;
  uint8_t cover[kChunk];
  for (; y < B.y && y < c.bottom; ++y) {
    const int s = left.segment;
    // A steep edge moves less than a pixel a line: u starts at its
    // sub-pixel place.
    int64_t correction = 0;
    if (uConstant[s] && left.xStep[s].whole == 0) {
      correction = (left.xStep[s].acc * 16) >> 16;
      if (left.xStep[s].sign == uPixel.sign) correction = -correction;
    }
    const int64_t xFirst = std::max(left.x, c.left), xLast = std::min(right.x, c.right - 1);
    if (xFirst <= xLast) {
      // The span from left.x, its pixels left of the clip passed at once.
      const int64_t skip = xFirst - left.x;
      const SpanWalk uw = SpanWalk::Of(u + correction, uSpan), vw = SpanWalk::Of(v, vSpan);
      int64_t su = uw.At(skip), sv = vw.At(skip);
      Dda64 us = uPixel, vs = vPixel;
      us.acc = (skip * us.fraction) & 0xFFFF;
      vs.acc = (skip * vs.fraction) & 0xFFFF;
      uint32_t* row = FramePixel(dp, ds->pitch, 0, y);
      for (int64_t x = xFirst; x <= xLast;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(kChunk, xLast - x + 1));
        for (int32_t i = 0; i < n; ++i) {
          cover[i] = static_cast<uint8_t>(LineCoverage(su, sv, w, vEnd));
          us.Step(&su);
          vs.Step(&sv);
        }
        kernel(row + x, cover, n, stage);
        x += n;
      }
    }
    left.Pass(y, 1, &u, &v);
    right.Pass(y, 1, nullptr, nullptr);
  }
  return 1;
}

int BlitPolyline(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t* inverseWeights, int32_t src,
                 const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t* weights, int32_t p0, int32_t,
                 int32_t, int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  const ChrRecord* chr = Graphics.CurrentDrawChr;
  if (!chr || !FrameSurface(dst)) return 0;
  const int32_t* p = FrameParams(params);
  if (p[2] <= 0) return 1;
  const DataBlockView rows = ViewDataBlock(p[0]);
  if (rows.Empty()) return 1;
  // The rows asked for that lie wholly inside the block.
  constexpr int64_t kRowBytes = 24;
  const int64_t first = std::max<int64_t>(p[1], 0);
  const int64_t end = std::min<int64_t>(static_cast<int64_t>(p[1]) + p[2], rows.size / kRowBytes);
  const int32_t c = FixedCos(p[3]), s = FixedSin(p[3]);
  int32_t segment[kExtDrawParamCount - 1] = {p[4], 0, 0, 0, 0, p[5], p[6], p[7]};
  bool havePrevious = false;
  for (int64_t i = first; i < end; ++i) {
    int32_t flags = 0;
    float fx = 0, fy = 0;
    rows.Read(i * kRowBytes, &flags);
    rows.Read(i * kRowBytes + 4, &fx);
    rows.Read(i * kRowBytes + 8, &fy);
    if (flags < 0) continue;  // bit 31: skipped
    const float sx = fx * chr->scaleX, sy = chr->scaleY * fy;
    const int32_t x = FloatToInt32(sx), y = FloatToInt32(sy);
    const int32_t px = WrapAdd(chr->x, WrapSub(WrapMul(x, c), WrapMul(y, s)) >> 16);
    const int32_t py = WrapAdd(chr->y, WrapAdd(WrapMul(x, s), WrapMul(y, c)) >> 16);
    if (havePrevious) {
      segment[3] = px;
      segment[4] = py;
      BlitTable[kBlitSlotExtended + kExtModeThickLine](dst, dstRect, clip, inverseWeights, src, srcRect, srcBounds,
                                                        weights, p0, 0, 0, segment, toneOffsets, 0, colourKey);
      if (flags & 1) break;
    }
    segment[1] = px;
    segment[2] = py;
    havePrevious = true;
  }
  return 1;
}
