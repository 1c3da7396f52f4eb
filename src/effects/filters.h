// The colour filter's curves and presets, and the blur filter: box averages
// from a summed-area table, with one box size or one per pixel from a mask.
// ApplyColorFilter and its build-log step are in effects/saved_effects.h.
#pragma once
#include <cstdint>

#include "effects/saved_effects.h"

// The value v (0 to 255) through the curve {pivot, low, mid, high}: from low
// at 0 to mid at the pivot, then to high at 255 (integer, truncated).
int32_t ColorCurve(const int32_t* curve, int32_t v);

// ColFilter's modes: 1 the monochrome preset and 17 the sepia preset (both
// filter from grey, the given curves ignored); any other mode is taken AND
// 15 with the given curves (null: all 0).
inline constexpr int32_t kColFilterMonochrome = 1;
inline constexpr int32_t kColFilterSepia = 17;
ColorFilterSettings ColFilterSettings(int32_t strength, int32_t mode, const int32_t* curves);

// The blur filter. Kind 1 builds the summed-area table of src into dst (a
// surface 4 x (W + 1) pixels wide and H + 1 high: per cell four uint32 sums,
// blue, green, red, alpha). Kind 2 averages boxes of (2 rx + 1) x (2 ry + 1)
// pixels, cut at the edges, from the table src into dst (W x H, at most
// 1023 a side); params {rx, ry}, negative radii count as 0. Kind 3 takes
// each pixel's radius from the blue byte of a mask; params {mask surface,
// mask x offset, mask y offset, centre, inner radius, outer radius, band
// below, ramp below, band above, ramp above}; a mask pixel outside the mask
// gives the outer radius. Other kinds do nothing and give 1. 0 when a
// surface is missing or the sizes do not fit.
inline constexpr int kBlurMaskParams = 10;
inline constexpr int32_t kBlurMaxSide = 1023;
int ApplyBlur(int32_t kind, int32_t dst, int32_t src, const int32_t* params);

// The kind-3 radius of a mask value m for the ten mask parameters.
int64_t BlurMaskRadius(const int32_t* params, int32_t m);

// 2^24 / (h x w), truncated, for 1 <= h, w <= 1023: the reciprocals boxes
// are averaged with. Built on first use; the build alone is public for the
// benchmark.
uint32_t BlurReciprocal(int32_t h, int32_t w);
void BuildBlurReciprocalTable();
