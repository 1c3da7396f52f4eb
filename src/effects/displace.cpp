// Extended mode 18: every source pixel moved to a place, and weighted, by
// the parameter map entry that the colour of a map picture (P0, read at the
// source's coordinates) picks.
//
// The map weight w enters the coverage as a mask value does in mode 2 (with
// the Chr's alpha alone c = (w a1 - 1) >> 8, with the source alpha
// c = ((((sa w - 1) >> 8) a1) - 1) >> 8, every blend mixing, blend 0 too).
// A row is scanned into runs of pixels that pick one entry (one offset, one
// weight); each run lands as one call of a row kernel, in the order of the
// scan, so that later landings blend over earlier ones. With the Chr's
// alpha alone a run has one coverage and the stage's own rows draw it as an
// alpha blend (or an add or subtract) at alpha c; with the source alpha the
// mask rows draw it, the weight as a one-channel mask.
#include <algorithm>
#include <cstring>

#include "base/debug_log.h"
#include "effects/data_blocks.h"
#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "effects/param_maps.h"
#include "graphics/graphics_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The index of a map colour: each channel's byte plus its bias (a
// saturating 16-bit sum), held to 0..255, its top bits in their place. A
// channel's part of the index rises with its byte, so the bytes that give
// one part are a range: a run of one index is a run of colours whose bytes
// all stay in their ranges.
struct IndexRule {
  uint32_t part[3][256];
  uint8_t low[3][256], high[3][256];  // the range of bytes giving the same part

  explicit IndexRule(const int32_t* p) {
    int32_t at = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const int32_t bias = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(p[3 + ch]) & 0xFFFF));
      for (int32_t v = 0; v < 256; ++v) {
        const int32_t biased = std::clamp(std::clamp(v + bias, -32768, 32767), 0, 255);
        part[ch][v] = static_cast<uint32_t>(biased >> (8 - p[ch])) << at;
      }
      at += p[ch];
      for (int32_t v = 0; v < 256; ++v) low[ch][v] = v > 0 && part[ch][v - 1] == part[ch][v] ? low[ch][v - 1] : static_cast<uint8_t>(v);
      for (int32_t v = 255; v >= 0; --v) high[ch][v] = v < 255 && part[ch][v + 1] == part[ch][v] ? high[ch][v + 1] : static_cast<uint8_t>(v);
    }
  }
  uint32_t Of(uint32_t m) const { return part[0][m & 0xFF] | part[1][(m >> 8) & 0xFF] | part[2][(m >> 16) & 0xFF]; }
  // The colours that give the same index as m lie between these, byte by
  // byte (the alpha byte plays no part).
  uint32_t Low(uint32_t m) const {
    return uint32_t{low[0][m & 0xFF]} | uint32_t{low[1][(m >> 8) & 0xFF]} << 8 | uint32_t{low[2][(m >> 16) & 0xFF]} << 16;
  }
  uint32_t High(uint32_t m) const {
    return uint32_t{high[0][m & 0xFF]} | uint32_t{high[1][(m >> 8) & 0xFF]} << 8 |
           uint32_t{high[2][(m >> 16) & 0xFF]} << 16 | 0xFF000000u;
  }
};

// One draw's landing of runs.
class Lander {
 public:
  Lander(const DataBlockView& map, const PixelStage& stage, BlitPath path, const BlitRect64& clip, uint8_t* dp,
         int32_t dstPitch)
      : map_(map), stage_(stage), clip_(clip), dp_(dp), pitch_(dstPitch) {
    objectAlpha_ = (stage.variant & kVariantObjectAlpha) != 0;
    const int mode = (stage.variant >> kVariantModeShift) & 3;
    const int mix = (stage.variant & ~(3 << kVariantModeShift)) | (std::max(mode, 1) << kVariantModeShift);
    runKernel_ = GetPixelRowKernel(path, mix);
    runSingle_ = GetPixelRowKernel(BlitPath::Portable, mix);
    maskKernel_ = GetMaskRowKernel(path, stage.variant);
    maskSingle_ = GetMaskRowKernel(BlitPath::Portable, stage.variant);
    const int32_t oneChannel[4] = {1, 0, 0, 0};
    weightStage_ = MakeMaskStage(oneChannel, 0, 0, 0);
  }

  // Source pixels src[0 .. n - 1], whose home is (x, y) on, all picking
  // entry `index`.
  void Land(uint32_t index, const uint32_t* src, int64_t x, int64_t y, int64_t n) {
    const uint8_t* e = map_.bytes + int64_t{index} * kPrmMapEntryBytes;
    const int32_t w = e[kPrmMapWeightAt];
    int16_t dx, dy;
    std::memcpy(&dx, e + kPrmMapDxAt, 2);
    std::memcpy(&dy, e + kPrmMapDyAt, 2);
    const int64_t ty = y + dy, tx = x + dx;
    const int64_t x0 = std::max(tx, clip_.left), x1 = std::min(tx + n, clip_.right);
    if (w == 0 || ty < clip_.top || ty >= clip_.bottom || x0 >= x1) return;
    uint32_t* out = FramePixel(dp_, pitch_, x0, ty);
    const uint32_t* in = src + (x0 - tx);
    const int64_t len = x1 - x0;
    if (objectAlpha_) {
      PixelStage run = stage_;
      const int32_t cover = w * (stage_.alpha + 1) - 1;
      run.alpha = cover > 0 ? cover >> 8 : 0;
      // Whole groups of four through the path's kernel, the rest pixel by
      // pixel: short runs are many, and the four-pixel kernels' tails cost.
      const int32_t whole = static_cast<int32_t>(len & ~int64_t{3});
      if (whole > 0) runKernel_(out, in, whole, run);
      if (whole < len) runSingle_(out + whole, in + whole, static_cast<int32_t>(len - whole), run);
      return;
    }
    // The mask of a run: its weight, as many times as a call takes.
    const int64_t want = std::min<int64_t>(kWeightRun, len);
    if (w != filled_) {
      filled_ = w;
      filledLength_ = 0;
    }
    if (filledLength_ < want) {
      std::fill(weights_ + filledLength_, weights_ + want, static_cast<uint32_t>(w));
      filledLength_ = want;
    }
    for (int64_t done = 0; done < len; done += kWeightRun) {
      const int32_t part = static_cast<int32_t>(std::min<int64_t>(kWeightRun, len - done));
      const int32_t whole = part & ~3;
      if (whole > 0) maskKernel_(out + done, in + done, weights_, whole, stage_, weightStage_);
      if (whole < part) maskSingle_(out + done + whole, in + done + whole, weights_, part - whole, stage_, weightStage_);
    }
  }

 private:
  static constexpr int32_t kWeightRun = 256;
  const DataBlockView& map_;
  const PixelStage& stage_;
  BlitRect64 clip_;
  uint8_t* dp_;
  int32_t pitch_;
  bool objectAlpha_;
  PixelRowKernel runKernel_, runSingle_;
  MaskRowKernel maskKernel_, maskSingle_;
  MaskStage weightStage_;
  uint32_t weights_[kWeightRun];
  int32_t filled_ = -1;
  int64_t filledLength_ = 0;
};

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
  for (int ch = 1; ch <= 3; ++ch) {
    if (p[ch] < 0 || p[ch] > 8) {
      DebugLog(0, kLogScript, "BlitDisplace: %d bits of a colour byte cannot be taken\n", p[ch]);
      return 1;
    }
  }
  // The map must hold an entry for every index the bits can make.
  const DataBlockView map = ViewDataBlock(p[0]);
  const int32_t indexBits = p[1] + p[2] + p[3];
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

  const IndexRule rule(p + 1);
  const PixelStage stage = FrameStage(toneOffsets, colourKey);
  const BlitPath path = FramePath(ds, ss, ms);
  Lander lander(map, stage, path, c, dp, ds->pitch);
  // A map that is the destination is read as the scan goes: each pixel
  // lands before the next map colour is read.
  const bool mapIsPage = ms == ds;

  // The scan covers the whole source rectangle; pixels off the source or
  // the map surface are not there to move.
  const int64_t sl = srcRect->left, st = srcRect->top;
  const int64_t w = int64_t{srcRect->right} - sl, h = int64_t{srcRect->bottom} - st;
  const int64_t iFirst = std::max<int64_t>(0, -sl), iEnd = std::min<int64_t>(w, std::min(ss->width, ms->width) - sl);
  const int64_t jFirst = std::max<int64_t>(0, -st), jEnd = std::min<int64_t>(h, std::min(ss->height, ms->height) - st);
  if (iFirst >= iEnd) return 1;
  const int64_t n = iEnd - iFirst, homeX = int64_t{dstRect->left} + iFirst;
  for (int64_t j = jFirst; j < jEnd; ++j) {
    // Pixel i of a row is column sl + iFirst + i of the map and the source.
    const uint32_t* mapRow = FramePixel(mp, ms->pitch, sl + iFirst, st + j);
    const uint32_t* srcRow = FramePixel(sp, ss->pitch, sl + iFirst, st + j);
    const int64_t homeY = int64_t{dstRect->top} + j;
    if (mapIsPage) {
      for (int64_t i = 0; i < n; ++i) lander.Land(rule.Of(mapRow[i]), srcRow + i, homeX + i, homeY, 1);
      continue;
    }
    // Runs of one index, extended four pixels at a time while the colours
    // stay in the run's ranges.
    int64_t start = 0, i = 1;
    uint32_t index = rule.Of(mapRow[0]);
#if defined(__SSE2__)
    __m128i low = _mm_set1_epi32(static_cast<int32_t>(rule.Low(mapRow[0])));
    __m128i high = _mm_set1_epi32(static_cast<int32_t>(rule.High(mapRow[0])));
#endif
    auto step = [&](uint32_t m) {
      const uint32_t next = rule.Of(m);
      if (next != index) {
        lander.Land(index, srcRow + start, homeX + start, homeY, i - start);
        start = i;
        index = next;
#if defined(__SSE2__)
        low = _mm_set1_epi32(static_cast<int32_t>(rule.Low(m)));
        high = _mm_set1_epi32(static_cast<int32_t>(rule.High(m)));
#endif
      }
      ++i;
    };
#if defined(__SSE2__)
    if (path == BlitPath::Sse2) {
      while (i + 4 <= n) {
        const __m128i m4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mapRow + i));
        const __m128i held = _mm_max_epu8(_mm_min_epu8(m4, high), low);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(held, m4)) == 0xFFFF) {
          i += 4;
          continue;
        }
        for (int k = 0; k < 4; ++k) step(mapRow[i]);
      }
    }
#endif
    while (i < n) step(mapRow[i]);
    lander.Land(index, srcRow + start, homeX + start, homeY, i - start);
  }
  return 1;
}
