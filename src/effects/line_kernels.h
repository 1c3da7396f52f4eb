// The thick line's own mix, in the two kernel paths of the pixel stage. A
// pixel of coverage k (0 to 255) becomes, per channel (blue, green, red,
// alpha):
//   ws = int16((((k x F) / 255) + 1) >> 1)
//   wd = int16((256 - ((255 - inv) x k) / 255) >> 1)
//   out = clamp(((colour x ws) >> 7) + ((d x wd) >> 7) + offset x k / 255, 0, 255)
// with F = (tone x base) / 255, base 255 for blend 0, -255 for blend 3 and
// the Chr's alpha otherwise (alpha, tone and blend as the Chr holds them),
// inv the first inverse weight and the offsets the call's tone offsets; the
// divisions truncate toward zero. So k = 0 leaves a pixel, k = 255 takes the
// whole offsets, and between them a part of them.
#pragma once
#include <cstdint>

#include "graphics/blit.h"

struct LineStage {
  uint32_t colour;
  int64_t f;        // F
  int32_t inverse;  // inv
  int32_t offsets[4];
  // F in -255..255 and inv and the offsets in 0..255: every product fits
  // 16-bit lanes, and the SSE2 kernel may run.
  bool lanes16;
};
LineStage MakeLineStage(uint32_t colour, int32_t alpha, int32_t tone, int32_t blendMode, int32_t inverse,
                        const int32_t* toneOffsets);

// n pixels of dst mixed by their coverages k.
using LineMixKernel = void (*)(uint32_t* dst, const uint8_t* k, int32_t n, const LineStage& stage);
// The kernel of a path for a stage (the portable one when the stage's
// values do not fit 16-bit lanes).
LineMixKernel GetLineMixKernel(BlitPath path, const LineStage& stage);
