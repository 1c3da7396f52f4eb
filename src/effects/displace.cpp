// Extended mode 18: every source pixel moved to a place, and weighted, by
// the parameter map entry that the colour of a map picture (P0, read at the
// source's coordinates) picks.
//
// The map weight w enters the coverage as a mask value does in mode 2 (with
// the Chr's alpha alone c = (w a1 - 1) >> 8, with the source alpha
// c = ((((sa w - 1) >> 8) a1) - 1) >> 8, every blend mixing, blend 0 too),
// so the mask kernels draw it: the weights of a row go in as a one-channel
// mask, and each run of pixels that share one offset lands as one call, in
// the order of the scan, so that later landings blend over earlier ones.
#include <algorithm>
#include <cstring>

#include "base/debug_log.h"
#include "effects/data_blocks.h"
#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "effects/param_maps.h"
#include "graphics/graphics_state.h"

namespace {

// Pixels of a row looked up before their runs are drawn.
constexpr int32_t kChunk = 256;

// The bits of one channel of the map colour, in their place in the index:
// the channel's byte plus its bias (a saturating 16-bit sum), held to
// 0..255, its top `bits` bits shifted up by `at`.
void ChannelBits(uint32_t* table, int32_t bias, int32_t bits, int32_t at) {
  const int32_t b = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(bias) & 0xFFFF));
  for (int32_t v = 0; v < 256; ++v) {
    const int32_t biased = std::clamp(std::clamp(v + b, -32768, 32767), 0, 255);
    table[v] = static_cast<uint32_t>(biased >> (8 - bits)) << at;
  }
}

}  // namespace

int BlitDisplace(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t*, int32_t src,
                 const GfxRect* srcRect, const GfxRect*, const int32_t*, int32_t p0, int32_t, int32_t,
                 int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!dstRect || !srcRect) return 0;
  const int32_t* p = FrameParams(params);
  SurfRecord* ds = FrameSurface(dst);
  SurfRecord* ss = FrameSurface(src);
  SurfRecord* ms = GetSurf(p0);  // from the slot: checked and logged
  if (!ds || !ss || !ms) return 0;
  const int32_t blueBits = p[1], greenBits = p[2], redBits = p[3];
  for (int32_t bits : {blueBits, greenBits, redBits}) {
    if (bits < 0 || bits > 8) {
      DebugLog(0, kLogScript, "BlitDisplace: %d bits of a colour byte cannot be taken\n", bits);
      return 1;
    }
  }
  // The map must hold an entry for every index the bits can make.
  const DataBlockView map = ViewDataBlock(p[0]);
  const int32_t indexBits = blueBits + greenBits + redBits;
  if (map.Empty() || map.size / kPrmMapEntryBytes < (int64_t{1} << indexBits)) {
    DebugLog(0, kLogScript, "BlitDisplace: slot %d holds no parameter map of %lld entries\n", p[0],
             static_cast<long long>(int64_t{1} << indexBits));
    return 1;
  }
  BlitRect64 c;
  if (!FrameClip(clip, *ds, &c)) return 1;
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  uint8_t* sp = DXGLlockSurfRecord(ss, 1);
  uint8_t* mp = DXGLlockSurfRecord(ms, 1);
  if (!dp || !sp || !mp) return 0;

  uint32_t bitsOf[3][256];
  ChannelBits(bitsOf[0], p[4], blueBits, 0);
  ChannelBits(bitsOf[1], p[5], greenBits, blueBits);
  ChannelBits(bitsOf[2], p[6], redBits, blueBits + greenBits);
  const PixelStage stage = FrameStage(toneOffsets, colourKey);
  const int32_t oneChannel[4] = {1, 0, 0, 0};
  const MaskStage weightStage = MakeMaskStage(oneChannel, 0, 0, 0);
  // A map or source that is the destination is read as the scan goes, one
  // pixel at a time; the four-pixel kernels take the short runs too.
  const bool aliased = ms == ds;
  const MaskRowKernel kernel = GetMaskRowKernel(FramePath(ds, ss, ms), stage.variant);
  const MaskRowKernel single = GetMaskRowKernel(BlitPath::Portable, stage.variant);
  const int32_t chunk = aliased ? 1 : kChunk;

  // The scan covers the whole source rectangle; pixels off the source or
  // the map surface are not there to move.
  const int64_t sl = srcRect->left, st = srcRect->top;
  const int64_t w = int64_t{srcRect->right} - sl, h = int64_t{srcRect->bottom} - st;
  const int64_t iFirst = std::max<int64_t>(0, -sl), iEnd = std::min<int64_t>(w, std::min(ss->width, ms->width) - sl);
  const int64_t jFirst = std::max<int64_t>(0, -st), jEnd = std::min<int64_t>(h, std::min(ss->height, ms->height) - st);
  uint32_t weight[kChunk];
  uint32_t offset[kChunk];  // dx in the low half, dy in the high
  for (int64_t j = jFirst; j < jEnd; ++j) {
    const uint32_t* mapRow = FramePixel(mp, ms->pitch, 0, st + j);
    const uint32_t* srcRow = FramePixel(sp, ss->pitch, 0, st + j);
    const int64_t homeY = int64_t{dstRect->top} + j;
    for (int64_t i0 = iFirst; i0 < iEnd; i0 += chunk) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(chunk, iEnd - i0));
      for (int32_t t = 0; t < n; ++t) {
        const uint32_t m = mapRow[sl + i0 + t];
        const uint32_t index = bitsOf[0][m & 0xFF] | bitsOf[1][(m >> 8) & 0xFF] | bitsOf[2][(m >> 16) & 0xFF];
        const uint8_t* e = map.bytes + int64_t{index} * kPrmMapEntryBytes;
        weight[t] = e[kPrmMapWeightAt];
        std::memcpy(&offset[t], e + kPrmMapDxAt, 4);
      }
      for (int32_t t = 0; t < n;) {
        int32_t u = t + 1;
        while (u < n && offset[u] == offset[t]) ++u;
        const int64_t dx = static_cast<int16_t>(offset[t] & 0xFFFF), dy = static_cast<int16_t>(offset[t] >> 16);
        const int64_t ty = homeY + dy;
        const int64_t tx = int64_t{dstRect->left} + i0 + t + dx;
        const int64_t x0 = std::max(tx, c.left), x1 = std::min(tx + (u - t), c.right);
        if (ty >= c.top && ty < c.bottom && x0 < x1) {
          const int64_t skip = x0 - tx;
          const int32_t len = static_cast<int32_t>(x1 - x0);
          (len < 4 ? single : kernel)(FramePixel(dp, ds->pitch, x0, ty), srcRow + sl + i0 + t + skip,
                                      weight + t + skip, len, stage, weightStage);
        }
        t = u;
      }
    }
  }
  return 1;
}
