// The blitter core: the BlitTable, the unscaled and the scaled routine, the
// DDA step, and the per-pixel stage they share.
//
// Every pixel drawn passes one BlitTable routine. The two basic routines
// read the alpha, tone, blend mode and draw-mode bit 1 of CurrentDrawChr
// (Graphics.CurrentDrawChr), fix one of 32 loop variants per draw (colour
// key, alpha source, blend mode, toning) and apply, per channel of the four
// bytes blue, green, red, alpha:
//   key:      a source pixel equal to the key (whole word) leaves d alone
//   tone:     s' = clamp(((s * w) >> 7) + offset), w = (T + 1) >> 1 for the
//             colour bytes and 128 for alpha (so alpha only gets its offset)
//   coverage: x = A with draw-mode bit 1; else alpha(s') in mode 0 and
//             max((A + 1) * alpha(s') - 1, 0) >> 8 in modes 1 to 3
//   term(p, x) = (p * ((x + 1) >> 1)) >> 7
//   copy/alpha: term(d, 255 - x) + term(s', x); add: d + term(s', x);
//   subtract: d - term(s', x); each clamped to 0..255.
// Two kernel paths give these results bit for bit: SSE2 (four pixels a turn,
// the x86-64 baseline) and portable C++.
#pragma once
#include <cstdint>

#include "graphics/graphics_numbers.h"
#include "graphics/surface.h"

struct ChrRecord;

// The fifteen arguments every routine takes, in order: destination id and
// rectangle, clip rectangle (destination coordinates) or none, inverse
// weights, source id and rectangle, source bounds or none, weights, the
// extended parameter P0, two zeros, P1 to P18 (extended modes) or none, four
// tone offsets, a zero, the colour key (kNoColourKey: none).
using BlitRoutine = int (*)(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t* inverseWeights,
                            int32_t src, const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t* weights,
                            int32_t p0, int32_t zero10, int32_t zero11, int32_t* params, const int32_t* toneOffsets,
                            int32_t zero14, uint32_t colourKey);

// Slots 0-7 BlitUnscaled, 8-15 BlitScaled, 16-31 BlitUnscaled, 32 + m the
// routine of extended mode m. The slots of the extended routines not built
// yet hold BlitUnscaled; the table never has an empty entry.
extern const BlitRoutine BlitTable[kBlitTableSize];
// The name of the routine a slot stands for ("BlitFill" for slot 32, ...).
const char* BlitSlotName(int slot);
// The table is fixed at compile time; kept for the start-up order. Returns 1.
int InitBlitTable();

// Both return 1 when done or when nothing is left after clipping, 0 when the
// source or destination surface is missing. Both keep to both surfaces
// whatever the rectangles say: the clip is cut to the destination, the
// unscaled source to the source surface, and the scaled walk skips samples
// that fall outside the source.
int BlitUnscaled(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t* inverseWeights,
                 int32_t src, const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t* weights, int32_t p0,
                 int32_t zero10, int32_t zero11, int32_t* params, const int32_t* toneOffsets, int32_t zero14,
                 uint32_t colourKey);
int BlitScaled(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t* inverseWeights, int32_t src,
               const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t* weights, int32_t p0, int32_t zero10,
               int32_t zero11, int32_t* params, const int32_t* toneOffsets, int32_t zero14, uint32_t colourKey);

// A 16.16 step split for a walk: {sign, whole, fraction, accumulator}.
struct DdaStep {
  int32_t sign;
  int32_t whole;
  uint32_t fraction;
  int32_t accumulator;
};
static_assert(sizeof(DdaStep) == 16, "DdaStep is 16 bytes");
void ComputeDdaStep(DdaStep* out, int32_t numerator, int32_t denominator);

// The per-draw set-up of the pixel stage.
struct PixelStage {
  uint32_t key;
  int32_t alpha;        // A, 0 to 255
  int32_t toneWeight;   // (T + 1) >> 1
  int16_t offsets[4];   // blue, green, red, alpha: the low 16 bits of each offset argument
  int variant;          // kVariant... bits
};
inline constexpr int kVariantKey = 0x1;
inline constexpr int kVariantObjectAlpha = 0x2;
inline constexpr int kVariantModeShift = 2;  // two bits: 0 copy, 1 alpha, 2 add, 3 subtract
inline constexpr int kVariantTone = 0x10;
inline constexpr int kPixelVariantCount = 32;
// From the record (null: a plain copy), the offset arguments (null: zeros)
// and the key argument.
PixelStage MakePixelStage(const ChrRecord* chr, const int32_t* toneOffsets, uint32_t colourKey);

// One row of n pixels through the stage of a variant (dst and src may not
// overlap unless they are the same pixels).
using PixelRowKernel = void (*)(uint32_t* dst, const uint32_t* src, int32_t n, const PixelStage& stage);
enum class BlitPath { Sse2, Portable };
#if defined(__SSE2__)
inline constexpr BlitPath kDefaultBlitPath = BlitPath::Sse2;
#else
inline constexpr BlitPath kDefaultBlitPath = BlitPath::Portable;
#endif
bool BlitPathAvailable(BlitPath path);
PixelRowKernel GetPixelRowKernel(BlitPath path, int variant);
// The path the routines use (SSE2 where it is built); tests and benchmarks
// switch it.
void SetBlitPath(BlitPath path);
BlitPath CurrentBlitPath();

// --- The coverage family: the same stage (key, tone, the mix of the
// effective blend, 7-bit weights) with the coverage c given by the mode
// instead of the source alpha alone. Each kernel is chosen once per call by
// the variant of MakePixelStage; its loop tests nothing per pixel but what
// its mode asks. With a1 = A + 1 (A = 255 for effective blend 0):
//   fill:   c = (ca * a1) >> 8 for every blend, ca the (toned) colour's
//           alpha, one colour for the whole row; no key, no alpha source
//           (the key and alpha-source bits of the variant are ignored)
//   mask:   k from the mask pixel (MaskStage), then with the Chr's alpha
//           alone c = max(k * a1 - 1, 0) >> 8, with the source alpha sa
//           c = max((max(sa * k - 1, 0) >> 8) * a1 - 1, 0) >> 8; every blend
//           mixes, blend 0 with the Chr's alpha too
//   gate:   k from the mask pixel; a pixel with low <= k < high or k >= top
//           goes through the unchanged stage, any other is left
//   blur:   c = (sa * a1) >> 8 in every loop, no key (the key bit is
//           ignored), no plain store; with the Chr's alpha alone sa is 255
// and then, per channel, blend 0 and 1: W(s, c) + W(d, 255 - c); add:
// d + W(s, c); subtract: d - W(s, c), each clamped to 0..255.

// Rectangles in 64 bits while they are cut: edges from scripts and saves can
// lie anywhere in 32 bits, and their widths not.
struct BlitRect64 {
  int64_t left, top, right, bottom;
};
inline BlitRect64 ToBlitRect64(const GfxRect& r) { return {r.left, r.top, r.right, r.bottom}; }
inline bool BlitRect64Empty(const BlitRect64& r) { return r.right <= r.left || r.bottom <= r.top; }
// ClipRectPair in 64 bits: every edge of rect outside b moves onto it and
// partner's same edge by as much; true when rect is not empty afterwards.
bool ClipBlitRectPair(BlitRect64& partner, BlitRect64& rect, const BlitRect64& b);

// The mask value of the mask modes: the low 16 bits of b x P1, g x P2 and
// r x P3 (weights the low 16 bits of their parameters), summed with P4 in
// that order, each addition saturating to 16 bits signed, then clamped to
// 0..255. The mask's alpha byte plays no part. The gate's thresholds are
// kept clamped to -1..256, which decides every k of 0..255 as the full
// values do.
struct MaskStage {
  int16_t weights[4];  // P1, P2, P3 (blue, green, red) and the bias P4
  int16_t low, high, top;
  // Decided once from the above, for the kernels' choice of loop:
  int8_t channel;  // 0 to 2: k is that channel's byte (its weight 1, the rest 0); -1: any other weights
  int8_t gate;     // 1: every k of 0..255 passes the gate; 0: none does; -1: it depends on k
};
MaskStage MakeMaskStage(const int32_t* p1to4, int32_t low, int32_t high, int32_t top);

using FillRowKernel = void (*)(uint32_t* dst, int32_t n, uint32_t colour, const PixelStage& stage);
using MaskRowKernel = void (*)(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n,
                               const PixelStage& stage, const MaskStage& maskStage);
FillRowKernel GetFillRowKernel(BlitPath path, int variant);
MaskRowKernel GetMaskRowKernel(BlitPath path, int variant);
MaskRowKernel GetGateRowKernel(BlitPath path, int variant);
PixelRowKernel GetBlurRowKernel(BlitPath path, int variant);
