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
