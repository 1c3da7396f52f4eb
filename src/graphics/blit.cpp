/*
 * Copies rectangles between surfaces, unscaled or scaled, and holds the table that maps a draw
 * slot to its routine. Both copies clip in 64 bits, lock the two surfaces, condense the current
 * chr, tone and colour key into a PixelStage and let a row kernel chosen by its variant write the
 * pixels. The chr and the kernel path come from the shared Graphics state, not from arguments, so
 * they must be set before a draw. A result of 1 also covers a draw with nothing left after
 * clipping; 0 means a missing rectangle, surface or pixels.
 */
#include "graphics/blit.h"

#include <algorithm>
#include <array>

#include "effects/effects_view.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"

namespace {

using Rect64 = BlitRect64;
inline Rect64 ToRect64(const GfxRect& r) { return ToBlitRect64(r); }
inline bool Empty(const Rect64& r) { return BlitRect64Empty(r); }
inline bool ClipPair(Rect64& partner, Rect64& rect, const Rect64& b) { return ClipBlitRectPair(partner, rect, b); }

Rect64 Bounds(const SurfRecord* s) { return {0, 0, s->width, s->height}; }

SurfRecord* SurfAt(int32_t id) { return id >= 0 && id < kSurfaceCount ? Graphics.SurfTable[id] : nullptr; }

// The pitch counts bytes, so the offset is added before the cast to pixels; the 64-bit x and y
// keep the products from overflowing.
inline uint32_t* PixelRow(uint8_t* base, int32_t pitch, int64_t x, int64_t y) {
  return reinterpret_cast<uint32_t*>(base + y * pitch + x * 4);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Cuts rect to b and moves the partner's edges by the same amounts, which keeps a one-to-one pair
// equal in size. Rect 0 to 100 cut to 20 to 80 turns a partner of 300 to 400 into 320 to 380. The
// partner is not checked against anything, so callers clip again with the roles swapped.
bool ClipBlitRectPair(BlitRect64& partner, BlitRect64& rect, const BlitRect64& b) {
  if (rect.left < b.left) {
    partner.left += b.left - rect.left;
    rect.left = b.left;
  }
  if (rect.top < b.top) {
    partner.top += b.top - rect.top;
    rect.top = b.top;
  }
  if (rect.right > b.right) {
    partner.right += b.right - rect.right;
    rect.right = b.right;
  }
  if (rect.bottom > b.bottom) {
    partner.bottom += b.bottom - rect.bottom;
    rect.bottom = b.bottom;
  }
  return !BlitRect64Empty(rect);
}

MaskStage MakeMaskStage(const int32_t* p, int32_t low, int32_t high, int32_t top) {
  MaskStage m{};
  // The low 16 bits are read as signed, so 65535 is a weight of -1.
  for (int i = 0; i < 4; ++i) m.weights[i] = static_cast<int16_t>(static_cast<uint16_t>(p[i] & 0xFFFF));
  // One step beyond each end of a byte is enough: -1 and 256 compare with every byte value as
  // anything further out would, and they fit 16 bits.
  m.low = static_cast<int16_t>(Clamp(low, -1, 256));
  m.high = static_cast<int16_t>(Clamp(high, -1, 256));
  m.top = static_cast<int16_t>(Clamp(top, -1, 256));
  m.channel = -1;
  // Finds the case where the weighted sum is just one channel: weights 0, 1, 0, 0 give channel 1.
  // Any other mix, or a fourth weight, leaves -1.
  for (int c = 0; c < 3; ++c) {
    if (m.weights[c] == 1 && m.weights[(c + 1) % 3] == 0 && m.weights[(c + 2) % 3] == 0 && m.weights[3] == 0)
      m.channel = static_cast<int8_t>(c);
  }
  const bool rangeAll = m.low <= 0 && m.high > 255, rangeNone = m.low >= m.high || m.low > 255 || m.high <= 0;
  // Settles the thresholds ahead where no pixel value can change the outcome: low 0 with high 256
  // gives 1, low 50 with high 50 and top 256 gives 0. Otherwise -1 leaves the decision open.
  m.gate = m.top <= 0 || rangeAll ? 1 : m.top > 255 && rangeNone ? 0 : -1;
  return m;
}

// Without a chr the stage is an opaque, untoned copy. The mode has to be settled before the
// variant is built, because its bits are part of the variant that selects the kernel.
PixelStage MakePixelStage(const ChrRecord* chr, const int32_t* toneOffsets, uint32_t colourKey) {
  int32_t a = 255, t = kUntoned, mode = kBlendCopy;
  uint32_t drawModeBits = kDrawModeDefault;
  if (chr) {
    a = Clamp(chr->alpha, 0, 255);
    t = Clamp(chr->tone, 0, 255);
    mode = chr->blendMode;
    drawModeBits = chr->drawModeBits;
  }
  // Alpha blending at full alpha becomes a copy. An unknown mode does too, with alpha forced to
  // 255, so the chr's own alpha counts only for the alpha, add and subtract modes.
  if (mode == kBlendAlpha) {
    if (a >= 255) mode = kBlendCopy;
  } else if (mode != kBlendAdd && mode != kBlendSubtract) {
    mode = kBlendCopy;
    a = 255;
  }
  PixelStage st{};
  st.key = colourKey;
  st.alpha = a;
  // Maps tone 0 to 255 onto weights 0 to 128, so that 255 gives exactly 128.
  st.toneWeight = (t + 1) >> 1;
  for (int c = 0; c < 4; ++c) st.offsets[c] = toneOffsets ? static_cast<int16_t>(toneOffsets[c] & 0xFFFF) : 0;
  st.variant = (colourKey != kNoColourKey ? kVariantKey : 0) |
               ((drawModeBits & kDrawModeObjectAlpha) ? kVariantObjectAlpha : 0) | (mode << kVariantModeShift) |
               (t < kUntoned ? kVariantTone : 0);
  return st;
}

// A path this machine cannot run falls back to Portable, so ActiveBlitPath set here is one that is
// available.
void SetBlitPath(BlitPath path) { Graphics.ActiveBlitPath = BlitPathAvailable(path) ? path : BlitPath::Portable; }
BlitPath CurrentBlitPath() { return Graphics.ActiveBlitPath; }

// Splits a quotient into sign, whole part and 16-bit fraction. A zero numerator or a denominator
// of 0 or less gives an all-zero step.
void ComputeDdaStep(DdaStep* out, int32_t numerator, int32_t denominator) {
  *out = DdaStep{0, 0, 0, 0};
  if (denominator <= 0 || numerator == 0) return;
  // Widened so that the most negative int32 can be negated.
  int64_t n = numerator;
  out->sign = 1;
  if (n < 0) {
    out->sign = -1;
    n = -n;
  }
  out->whole = static_cast<int32_t>((n / denominator) * out->sign);
  const uint32_t rest = static_cast<uint32_t>(n % denominator);
  const uint32_t den = static_cast<uint32_t>(denominator);
  // Rounds up: 7 / 3 gives whole 2 and fraction 21846, and -7 / 3 gives whole -2 with the same
  // positive fraction. The 32-bit product is exact for denominators up to 65536.
  out->fraction = (rest * 65536u + den - 1u) / den;
}

int BlitUnscaled(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t*, int32_t src,
                 const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t*, int32_t, int32_t, int32_t,
                 int32_t*, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!dstRect || !srcRect) return 0;
  Rect64 s = ToRect64(*srcRect);
  // Only the top-left corner of dstRect counts; the size comes from the source rectangle.
  Rect64 d{dstRect->left, dstRect->top, dstRect->left + (s.right - s.left), dstRect->top + (s.bottom - s.top)};
  // The source is clipped first with the destination as partner, then the other way round, so that
  // a cut on either side shortens both.
  if (srcBounds && !ClipPair(d, s, ToRect64(*srcBounds))) return 1;
  if (clip && !ClipPair(s, d, ToRect64(*clip))) return 1;
  if (Empty(s) || Empty(d)) return 1;
  SurfRecord* ss = SurfAt(src);
  SurfRecord* ds = SurfAt(dst);
  if (!ss || !ds) return 0;
  // Whatever the rectangles said, only the two surfaces are touched.
  if (!ClipPair(d, s, Bounds(ss)) || !ClipPair(s, d, Bounds(ds))) return 1;
  uint8_t* sp = DXGLlockSurfRecord(ss, 1);
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  if (!sp || !dp) return 0;
  // Blend mode, alpha and tone come from the chr being drawn; a null one gives a plain copy.
  const PixelStage st = MakePixelStage(Graphics.CurrentDrawChr, toneOffsets, colourKey);
  // A copy within one surface walks pixel by pixel, as the formulas are
  // written; the four-pixel kernels read ahead of what they write.
  const BlitPath path = ss == ds ? BlitPath::Portable : Graphics.ActiveBlitPath;
  const PixelRowKernel kernel = GetPixelRowKernel(path, st.variant);
  const int32_t n = static_cast<int32_t>(d.right - d.left);
  for (int64_t y = 0; y < d.bottom - d.top; ++y) {
    kernel(PixelRow(dp, ds->pitch, d.left, d.top + y), PixelRow(sp, ss->pitch, s.left, s.top + y), n, st);
  }
  return 1;
}

namespace {

// One axis of the scaled walk: sample k (from the destination rectangle's
// first column or row) reads source position start + sign * floor(k * step
// / 65536), which is where the whole-and-fraction steps of the walk land.
struct ScaledAxis {
  int64_t start;
  int64_t sign;
  int64_t step;  // magnitude, 16.16
  // The shift works on the magnitude, so a mirrored axis also rounds toward the start: with a step
  // of half a pixel, k = 1 still reads the start itself.
  int64_t At(int64_t k) const { return start + sign * ((k * step) >> 16); }
};

ScaledAxis MakeAxis(int64_t srcFrom, int64_t srcTo, int64_t dstSize) {
  // A reversed source gives a mirrored walk: from 99 to -1 over 100 pixels the step is -65536, and
  // the samples read 99 down to 0. The size must not be 0, which BlitScaled ensures by returning
  // early on an empty destination.
  const int64_t step = ((srcTo - srcFrom) * 65536) / dstSize;  // truncates toward zero
  return ScaledAxis{srcFrom, step < 0 ? -1 : 1, step < 0 ? -step : step};
}

// The samples k in [lo, hi) whose source position lies in [0, size): one
// interval, since the position moves one way. Empty: first >= last.
void InsideRange(const ScaledAxis& a, int64_t lo, int64_t hi, int64_t size, int64_t* first, int64_t* last) {
  *first = hi;
  *last = hi;
  if (lo >= hi) return;
  // Below means not yet inside and beyond means already past, in the direction of travel; on a
  // mirrored axis the two ends of the source therefore change places.
  auto below = [&](int64_t k) { return a.sign > 0 ? a.At(k) < 0 : a.At(k) >= size; };
  auto beyond = [&](int64_t k) { return a.sign > 0 ? a.At(k) >= size : a.At(k) < 0; };
  // The first sample not below the range...
  int64_t l = lo, h = hi;
  // Samples before l are below and those from h on are not. With start -10, a step of one pixel,
  // size 50 and k from 0 to 100, this finds 10 and the second search finds 60.
  while (l < h) {
    int64_t m = l + (h - l) / 2;
    if (below(m)) l = m + 1; else h = m;
  }
  const int64_t f = l;
  // ...and the first one beyond it.
  l = f;
  h = hi;
  while (l < h) {
    int64_t m = l + (h - l) / 2;
    if (beyond(m)) h = m; else l = m + 1;
  }
  *first = f;
  *last = l;
}

}  // namespace

int BlitScaled(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t*, int32_t src,
               const GfxRect* srcRect, const GfxRect*, const int32_t*, int32_t, int32_t, int32_t, int32_t*,
               const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!dstRect || !srcRect) return 0;
  const Rect64 d = ToRect64(*dstRect);
  if (Empty(d)) return 1;
  SurfRecord* ss = SurfAt(src);
  SurfRecord* ds = SurfAt(dst);
  if (!ss || !ds) return 0;
  // The clip is cut to the destination.
  Rect64 c = clip ? ToRect64(*clip) : Bounds(ds);
  // ClipPair needs a partner, but only the cut clip is used; a scaled source cannot be shifted
  // pixel for pixel.
  Rect64 partner = c;
  if (!ClipPair(partner, c, Bounds(ds))) return 1;
  uint8_t* sp = DXGLlockSurfRecord(ss, 1);
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  if (!sp || !dp) return 0;
  // Left unclipped, since it may be reversed or reach outside the surface; InsideRange drops the
  // samples that miss.
  const Rect64 s = ToRect64(*srcRect);
  const ScaledAxis ax = MakeAxis(s.left, s.right, d.right - d.left);
  const ScaledAxis ay = MakeAxis(s.top, s.bottom, d.bottom - d.top);
  // Destination columns and rows drawn: inside the clip, with the sample
  // inside the source.
  const int64_t x0 = std::max(d.left, c.left), x1 = std::min(d.right, c.right);
  const int64_t y0 = std::max(d.top, c.top), y1 = std::min(d.bottom, c.bottom);
  int64_t kx0, kx1, ky0, ky1;
  // Samples are counted from the uncut destination edge, so a clip hides pixels without changing
  // which source pixel the others show.
  InsideRange(ax, x0 - d.left, x1 - d.left, ss->width, &kx0, &kx1);
  InsideRange(ay, y0 - d.top, y1 - d.top, ss->height, &ky0, &ky1);
  if (kx0 >= kx1 || ky0 >= ky1) return 1;

  const PixelStage st = MakePixelStage(Graphics.CurrentDrawChr, toneOffsets, colourKey);
  const PixelRowKernel kernel = GetPixelRowKernel(Graphics.ActiveBlitPath, st.variant);
  constexpr int32_t kChunk = 256;
  // Scaled pixels are collected here so that the same one-to-one kernels serve both copies, in
  // runs of at most 256.
  uint32_t gathered[kChunk];
  const int64_t wholeX = ax.step >> 16;
  const int64_t fracX = ax.step & 0xFFFF;
  for (int64_t ky = ky0; ky < ky1; ++ky) {
    const uint32_t* srcRow = PixelRow(sp, ss->pitch, 0, ay.At(ky));
    uint32_t* dstRow = PixelRow(dp, ds->pitch, d.left, d.top + ky);
    // The horizontal walk from its first drawn sample.
    int64_t u = ax.At(kx0);
    // The fraction left after kx0 steps, matching u. With a step of 1.5 and kx0 = 3 the walk
    // starts at 4.5: u is 4 columns from the start and acc is 32768.
    int64_t acc = (kx0 * ax.step) & 0xFFFF;
    for (int64_t k = kx0; k < kx1;) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(kChunk, kx1 - k));
      if (wholeX == 1 && fracX == 0) {
        // Full width, as is or mirrored: a run of the source row.
        if (ax.sign > 0) {
          std::copy(srcRow + u, srcRow + u + n, gathered);
        } else {
          // On a mirrored run u is the rightmost column, so columns u - n + 1 to u are copied
          // backwards.
          std::reverse_copy(srcRow + u - n + 1, srcRow + u + 1, gathered);
        }
        u += ax.sign * n;
      } else {
        for (int32_t i = 0; i < n; ++i) {
          // Read before stepping: after the last sample u may leave the source, but it is not read
          // there.
          gathered[i] = srcRow[u];
          u += ax.sign * wholeX;
          acc += fracX;
          // A single carry suffices, as acc and fracX are both below 65536.
          if (acc >= 65536) {
            acc -= 65536;
            u += ax.sign;
          }
        }
      }
      kernel(dstRow + k, gathered, n, st);
      k += n;
    }
  }
  return 1;
}

namespace {

// Keeps name and routine together, so BlitSlotName describes the table that is actually called.
struct BlitSlot {
  const char* name;
  BlitRoutine routine;
};

// The extended draw routines by mode; a mode without a routine of its own
// draws as BlitUnscaled.
constexpr std::array<BlitSlot, kBlitTableSize> MakeSlots() {
  std::array<BlitSlot, kBlitTableSize> t{};
  // Later assignments override earlier ones: first every slot gets the unscaled copy, then 8 to 15
  // the scaled one, then the extended modes their own.
  for (int i = 0; i < kBlitTableSize; ++i) t[i] = {"BlitUnscaled", BlitUnscaled};
  for (int i = 8; i < 16; ++i) t[i] = {"BlitScaled", BlitScaled};
  struct Named {
    int mode;
    const char* name;
  };
  constexpr Named kExtended[] = {{0, "BlitFill"},           {1, "BlitWave"},         {2, "BlitMask"},
                                 {3, "BlitRotated"},        {6, "BlitThickLine"},    {7, "BlitPolyline"},
                                 {15, "BlitInstances"},     {17, "BlitHalfSize"},    {18, "BlitDisplace"},
                                 {19, "BlitPaletteMap"},    {20, "BlitMosaic"},      {21, "BlitGridWarp"},
                                 {22, "BlitRasterTable"},   {23, "BlitBlur"},        {29, "BlitNumber"},
                                 {34, "BlitMaskThreshold"}, {35, "BlitMaskOffset"}};
  // Sets names only; the routines follow one by one. A new mode needs an entry in both lists, or
  // its name and its routine disagree.
  for (const Named& e : kExtended) t[kBlitSlotExtended + e.mode].name = e.name;
  t[kBlitSlotExtended + 0].routine = BlitFill;
  t[kBlitSlotExtended + 1].routine = BlitWave;
  t[kBlitSlotExtended + 2].routine = BlitMask;
  t[kBlitSlotExtended + 3].routine = BlitRotated;
  t[kBlitSlotExtended + 6].routine = BlitThickLine;
  t[kBlitSlotExtended + 7].routine = BlitPolyline;
  t[kBlitSlotExtended + 15].routine = BlitInstances;
  t[kBlitSlotExtended + 21].routine = BlitGridWarp;
  t[kBlitSlotExtended + 17].routine = BlitHalfSize;
  t[kBlitSlotExtended + 18].routine = BlitDisplace;
  t[kBlitSlotExtended + 19].routine = BlitPaletteMap;
  t[kBlitSlotExtended + 20].routine = BlitMosaic;
  t[kBlitSlotExtended + 22].routine = BlitRasterTable;
  t[kBlitSlotExtended + 23].routine = BlitBlur;
  t[kBlitSlotExtended + 29].routine = BlitNumber;
  t[kBlitSlotExtended + 34].routine = BlitMaskThreshold;
  t[kBlitSlotExtended + 35].routine = BlitMaskOffset;
  return t;
}
// Evaluated at compile time, so an extended mode past the end of the table stops the build.
constexpr std::array<BlitSlot, kBlitTableSize> kSlots = MakeSlots();

constexpr std::array<BlitRoutine, kBlitTableSize> MakeTable() {
  std::array<BlitRoutine, kBlitTableSize> t{};
  for (int i = 0; i < kBlitTableSize; ++i) t[i] = kSlots[i].routine;
  return t;
}
constexpr std::array<BlitRoutine, kBlitTableSize> kTable = MakeTable();

}  // namespace

// Spelled out because a plain array cannot be initialised from a std::array. The list must grow
// with kBlitTableSize: an element without an entry would be a null routine.
const BlitRoutine BlitTable[kBlitTableSize] = {
#define SLOT(i) kTable[i]
    SLOT(0),  SLOT(1),  SLOT(2),  SLOT(3),  SLOT(4),  SLOT(5),  SLOT(6),  SLOT(7),  SLOT(8),  SLOT(9),
    SLOT(10), SLOT(11), SLOT(12), SLOT(13), SLOT(14), SLOT(15), SLOT(16), SLOT(17), SLOT(18), SLOT(19),
    SLOT(20), SLOT(21), SLOT(22), SLOT(23), SLOT(24), SLOT(25), SLOT(26), SLOT(27), SLOT(28), SLOT(29),
    SLOT(30), SLOT(31), SLOT(32), SLOT(33), SLOT(34), SLOT(35), SLOT(36), SLOT(37), SLOT(38), SLOT(39),
    SLOT(40), SLOT(41), SLOT(42), SLOT(43), SLOT(44), SLOT(45), SLOT(46), SLOT(47), SLOT(48), SLOT(49),
    SLOT(50), SLOT(51), SLOT(52), SLOT(53), SLOT(54), SLOT(55), SLOT(56), SLOT(57), SLOT(58), SLOT(59),
    SLOT(60), SLOT(61), SLOT(62), SLOT(63), SLOT(64), SLOT(65), SLOT(66), SLOT(67), SLOT(68), SLOT(69),
    SLOT(70), SLOT(71), SLOT(72), SLOT(73), SLOT(74), SLOT(75), SLOT(76), SLOT(77), SLOT(78), SLOT(79),
#undef SLOT
};
static_assert(sizeof(BlitTable) / sizeof(BlitTable[0]) == kBlitTableSize);

// An unknown slot gives an empty string and not null, so the result can be printed directly.
const char* BlitSlotName(int slot) { return slot >= 0 && slot < kBlitTableSize ? kSlots[slot].name : ""; }

// Nothing is left to set up at run time, as the table is built from constants; it reports success.
int InitBlitTable() { return 1; }
