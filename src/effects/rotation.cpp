// Extended mode 3: the source rectangle scaled to the destination rectangle
// and turned by P1 about the pivot (P2, P3), drawn as a four-cornered
// polygon scanned line by line, each pixel taking the nearest source pixel
// of a 16.16 walk. The set-up is in 64 bits (corner products in 128), so
// large rectangles and pivots keep their place; samples are tested against
// the source rectangle cut to the source, lines above the clip and pixels
// left of it are passed at once, and each span's samples are gathered and
// drawn through the pixel stage's row kernel.
#include <algorithm>

#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "effects/geometry_steps.h"
#include "graphics/graphics_state.h"
#include "script/random.h"

namespace {

struct RotatedCorner {
  int64_t x, y;
  int number;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right of the source
};

// Corners farther out than this lie off every surface (the polygon is at
// most 2^33 across), so nothing is drawn.
constexpr int64_t kFarCorner = int64_t{1} << 40;

}  // namespace

int BlitRotated(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t*, int32_t src,
                const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t*, int32_t, int32_t, int32_t,
                int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!dstRect || !srcRect) return 0;
  const int32_t* p = FrameParams(params);
  const int64_t dl = dstRect->left, dt = dstRect->top;
  const int64_t dw = static_cast<int64_t>(dstRect->right) - dl, dh = static_cast<int64_t>(dstRect->bottom) - dt;
  if (dw == 0 || dh == 0) return 1;
  SurfRecord* ss = FrameSurface(src);
  SurfRecord* ds = FrameSurface(dst);
  if (!ss || !ds) return 0;
  const int64_t sl = srcRect->left, st = srcRect->top;
  const int64_t sw = static_cast<int64_t>(srcRect->right) - sl, sh = static_cast<int64_t>(srcRect->bottom) - st;
  if (sw == 0 || sh == 0) return 1;
  // Samples are taken inside the source rectangle cut to the bounds and to
  // the surface; a reversed rectangle holds none.
  BlitRect64 inside{sl, st, srcRect->right, srcRect->bottom};
  BlitRect64 partner = inside;
  if (srcBounds && !ClipBlitRectPair(partner, inside, ToBlitRect64(*srcBounds))) return 1;
  if (!ClipBlitRectPair(partner, inside, FrameBounds(*ss))) return 1;
  BlitRect64 c;
  if (!FrameClip(clip, *ds, &c)) return 1;

  const int64_t cs = FixedCos(p[0]), sn = FixedSin(p[0]);
  const __int128 px = static_cast<__int128>(p[1]) * dw / sw, py = static_cast<__int128>(p[2]) * dh / sh;
  RotatedCorner q[4];
  for (int i = 0; i < 4; ++i) {
    const __int128 x = ((i & 1) ? dw : 0) - px, y = ((i & 2) ? dh : 0) - py;
    const __int128 rx = dl + px + (x * cs - y * sn) / 65536, ry = dt + py + (x * sn + y * cs) / 65536;
    if (rx > kFarCorner || rx < -kFarCorner || ry > kFarCorner || ry < -kFarCorner) return 1;
    q[i] = RotatedCorner{static_cast<int64_t>(rx), static_cast<int64_t>(ry), i};
  }
  // By line, then by x: a selection sort, the first smallest swapped in;
  // then the right middle corner before the left one (its corner number
  // goes with it; the left one's is not read).
  for (int i = 0; i < 3; ++i) {
    int m = i;
    for (int j = i + 1; j < 4; ++j)
      if (q[j].y < q[m].y || (q[j].y == q[m].y && q[j].x < q[m].x)) m = j;
    std::swap(q[i], q[m]);
  }
  if (q[1].x < q[2].x) {
    std::swap(q[1].x, q[2].x);
    std::swap(q[1].y, q[2].y);
    q[1].number = q[2].number;
  }
  const RotatedCorner &T = q[0], &R = q[1], &L = q[2], &B = q[3];
  if (c.top >= B.y || c.bottom <= T.y) return 1;

  // The left side walks the source's edges from T's corner: first along
  // the source row when R is T's neighbour on it, else along the column.
  int64_t sx = (T.number & 1) ? srcRect->right - int64_t{1} : sl;
  int64_t sy = (T.number & 2) ? srcRect->bottom - int64_t{1} : st;
  const int64_t xRun = (T.number & 1) ? -sw : sw, yRun = (T.number & 2) ? -sh : sh;
  const bool rowFirst = R.number == (T.number ^ 1);
  const int64_t lines[2] = {L.y - T.y, B.y - L.y + 1};
  ScanEdge left, right;
  left.x = T.x;
  left.switchLine = L.y;
  left.xStep[0] = MakeDda64(L.x - T.x, lines[0]);
  left.xStep[1] = MakeDda64(B.x - L.x, lines[1]);
  left.aStep[rowFirst ? 1 : 0] = MakeDda64(xRun, lines[rowFirst ? 1 : 0]);
  left.bStep[rowFirst ? 0 : 1] = MakeDda64(yRun, lines[rowFirst ? 0 : 1]);
  right.x = R.y == T.y ? R.x : T.x;
  right.switchLine = R.y;
  right.xStep[0] = MakeDda64(R.x - T.x, R.y - T.y);
  right.xStep[1] = MakeDda64(B.x - R.x, B.y - R.y + 1);
  // Per destination pixel: cos x sw / dw and -sin x sh / dh source pixels.
  const int64_t spanX = sw * cs / dw, spanY = -(sh * sn / dh);

  uint8_t* sp = DXGLlockSurfRecord(ss, 1);
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  if (!sp || !dp) return 0;
  const PixelStage stage = FrameStage(toneOffsets, colourKey);
  const PixelRowKernel kernel = GetPixelRowKernel(FramePath(ds, ss), stage.variant);

  int64_t y = T.y;
  if (y < c.top) {
    left.Pass(y, c.top - y, &sx, &sy);
    right.Pass(y, c.top - y, nullptr, nullptr);
    y = c.top;
  }
  // Drawn within one surface, each sample is read after the pixels before
  // it were written, as one pixel at a time reads them.
  constexpr int32_t kChunk = 256;
  const int32_t chunk = ss == ds ? 1 : kChunk;
  const int32_t sourcePitch = ss->pitch;
  uint32_t gathered[kChunk];
  for (; y < B.y && y < c.bottom; ++y) {
    const int64_t xFirst = std::max(left.x, c.left), xEnd = std::min(right.x, c.right);
    if (xFirst < xEnd) {
      // Pixel j of the span (from left.x) samples the walks at j; those
      // inside the source make one run, as both walks move one way.
      const SpanWalk wx = SpanWalk::Of(sx, spanX), wy = SpanWalk::Of(sy, spanY);
      int64_t j0, j1, k0, k1;
      wx.Inside(xFirst - left.x, xEnd - left.x, inside.left, inside.right, &j0, &j1);
      wy.Inside(j0, j1, inside.top, inside.bottom, &k0, &k1);
      if (k0 < k1) {
        const SpanCursor cx = SpanCursor::At(wx, k0), cy = SpanCursor::At(wy, k0);
        int64_t vx = cx.value, vy = cy.value;
        uint32_t* row = FramePixel(dp, ds->pitch, left.x + k0, y);
        for (int64_t j = k0; j < k1;) {
          const int32_t n = static_cast<int32_t>(std::min<int64_t>(chunk, k1 - j));
          for (int32_t i = 0; i < n; ++i, vx += cx.step, vy += cy.step)
            gathered[i] = *FramePixel(sp, sourcePitch, vx >> 16, vy >> 16);
          kernel(row, gathered, n, stage);
          row += n;
          j += n;
        }
      }
    }
    left.Pass(y, 1, &sx, &sy);
    right.Pass(y, 1, nullptr, nullptr);
  }
  return 1;
}
