// What the graphics layer asks of the effects layer: the extended draw
// slots (their parameters, and claiming, releasing and changing them for the
// Chr commands), the extended draw routines its BlitTable holds, and the
// chip view's projection applied again after the device was re-created.
#pragma once
#include <cstdint>

struct GfxRect;

inline constexpr int kExtDrawParamCount = 19;  // P0 to P18
// P0 to P18 of the slot, or null for slot 0 or a slot that does not exist.
int32_t* ExtDrawSlotParams(int32_t slot);

// The slots are numbered 1 to 1501; 0 means none. The first slot owned by
// the Chr, else the first free one, claimed; 0 when none is free (or the id
// is not 0-1500). Chr 0 holds one slot too, marked beside the records (an
// owner of 0 means free).
int32_t AllocExtDrawSlot(int32_t chrId);
// The slot becomes free, its parameters stay; slot 0 is ignored, a slot
// outside 1-1501 logged. Returns 0.
int32_t FreeExtDrawSlot(int32_t slot);
// Every slot whose owner has no Chr becomes free.
void PurgeExtDrawSlots();
// Applies the value operation op to parameter n (0 to 18) of the slot with
// value (any other op only reads); the parameter's value afterwards. 19, 20
// and 35 divide signed, and by 0 leave the parameter as it was. Slot 0 gives
// 0; a slot outside 0-1501 or n outside 0-18 gives 0 and changes nothing
// (logged).
int32_t AccessExtDrawParam(int32_t slot, int32_t n, int32_t value, int32_t op);

// Applies the kept view half height and camera again.
void ReapplyChipView();

// The extended draw routines of the BlitTable, slot 32 + m for mode m, each
// with the arguments of every BlitRoutine (P0 as a value, P1 to P18 through
// `params`):
//   0 BlitFill           a rectangle of one colour (P1)
//   1 BlitWave           each line moved sideways by one sine wave and its
//                        source line picked by another
//   2 BlitMask           the source weighted per pixel by a mask surface (P0)
//   3 BlitRotated        the source scaled to the destination rectangle and
//                        turned by P1 about the pivot (P2, P3)
//   6 BlitThickLine      a line of width P6 with soft sides from (P2, P3) to
//                        (P4, P5) in colour P1, lengthened by P7 and P8
//   7 BlitPolyline       thick lines through the point rows of data block P1
//                        (rows P2 to P2 + P3 - 1), placed, scaled and turned
//                        by P4 with the Chr
//   15 BlitInstances     the Chr once per row of data block P1 (rows P2 to
//                        P2 + P3 - 1), each at its own place and scale
//   18 BlitDisplace      every source pixel moved and weighted by the entry of
//                        a parameter map (slot P1) that its map colour picks
//   19 BlitPaletteMap    each pixel replaced by the palette entry (slot P1)
//                        that bits of it pick
//   20 BlitMosaic        cells filled with a colour picked at random from
//                        samples of a picture (P0)
//   21 BlitGridWarp      the Chr's picture through the warp grid of data
//                        block P1 (from point P2, P3; P4 x P5 cells of 16
//                        pixels), its source moved by (P6, P7)
//   22 BlitRasterTable   each line shifted by its row of a raster table (slot
//                        P1) and drawn while the row's tag is in a window
//   23 BlitBlur          smeared sideways by a rightward and a leftward filter
//   29 BlitNumber        an integer from a strip of digit cells
//   34 BlitMaskThreshold the source drawn where the mask value is in range
//   35 BlitMaskOffset    as mode 2, the mask placed by an offset
#define EXT_BLIT_ROUTINE(name)                                                                                      \
  int name(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t* inverseWeights, int32_t src,    \
           const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t* weights, int32_t p0, int32_t zero10,    \
           int32_t zero11, int32_t* params, const int32_t* toneOffsets, int32_t zero14, uint32_t colourKey)
EXT_BLIT_ROUTINE(BlitFill);
EXT_BLIT_ROUTINE(BlitWave);
EXT_BLIT_ROUTINE(BlitMask);
EXT_BLIT_ROUTINE(BlitRotated);
EXT_BLIT_ROUTINE(BlitThickLine);
EXT_BLIT_ROUTINE(BlitPolyline);
EXT_BLIT_ROUTINE(BlitInstances);
EXT_BLIT_ROUTINE(BlitDisplace);
EXT_BLIT_ROUTINE(BlitPaletteMap);
EXT_BLIT_ROUTINE(BlitMosaic);
EXT_BLIT_ROUTINE(BlitGridWarp);
EXT_BLIT_ROUTINE(BlitRasterTable);
EXT_BLIT_ROUTINE(BlitBlur);
EXT_BLIT_ROUTINE(BlitNumber);
EXT_BLIT_ROUTINE(BlitMaskThreshold);
EXT_BLIT_ROUTINE(BlitMaskOffset);
#undef EXT_BLIT_ROUTINE

// Extended mode 17 (BlitTable slot 49): the source halved by a 2 x 2 average,
// the text of double-size windows smoothed; while smooth text is off, the
// source's top-left quarter drawn as it is. Arguments as every BlitRoutine.
int BlitHalfSize(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t* inverseWeights,
                 int32_t src, const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t* weights, int32_t p0,
                 int32_t zero10, int32_t zero11, int32_t* params, const int32_t* toneOffsets, int32_t zero14,
                 uint32_t colourKey);
