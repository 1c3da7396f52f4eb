// What the page layer keeps of the effects layer in its state image and
// slot saves, and how it puts it back: the extended draw slots' 80-byte
// records (stored after each saved Chr), the thumbnails and their source,
// and the colour filter that a saved surface's build log replays.
#pragma once
#include <cstddef>
#include <cstdint>

#include "progress/surf_build_log.h"

inline constexpr int32_t kExtDrawSlotCount = 1501;  // slots 1 to 1501; 0 names none
inline constexpr size_t kExtDrawSlotRecordBytes = 80;  // owner, then P0 to P18, little-endian

// Writes the slot's record {owner, P0 to P18} into out. 1; 0 with 80 zero
// bytes for slot 0 and for a slot outside 1-1501 (logged).
int ReadExtDrawSlotRecord(int32_t slot, uint8_t* out);

// A restored Chr's slot: AllocExtDrawSlot(chrId), then P0 to P18 copied from
// the saved record. The owner becomes chrId whatever the record says (a
// crafted record must not hand one slot to two Chrs). The slot number, or
// 0 with nothing copied when every slot is owned or chrId is not 0-1500.
int32_t RestoreExtDrawSlot(int32_t chrId, const uint8_t* saved);

// Thumbnails: 120 x 90 pixels of 3 bytes (blue, green, red), rows top to
// bottom without padding. Buffer A is the current page's (made at each page
// start, restored by a load); buffer B is the scripts' (ScrSnap 17, a slot's
// thumbnail read for a save menu, a state image's second block).
inline constexpr int32_t kThumbnailWidth = 120;
inline constexpr int32_t kThumbnailHeight = 90;
inline constexpr size_t kThumbnailBytes = kThumbnailWidth * kThumbnailHeight * 3;  // 32400
extern uint8_t (&ThumbnailBufferA)[kThumbnailBytes];
extern uint8_t (&ThumbnailBufferB)[kThumbnailBytes];
// The surface thumbnails are taken from; -1 (no source) at start. A value
// from a save is taken as it is: every use checks the id.
extern int32_t& ThumbnailSource;

// The averaging scaler: w x h pixels into out, each the average of sx x sy
// samples of the surface, read as an 800 x 600 picture (samples outside the
// surface count as 0). 1; 0 with nothing written for a null out, w outside
// 1-799, h, sx or sy not positive, or a surface id that is negative or names
// no surface. The engine takes its thumbnails with 120, 90, 2, 2.
int MakeThumbnail(uint8_t* out, int32_t surface, int32_t w, int32_t h, int32_t sx, int32_t sy);

// ScrSnap 16 remakes buffer A and puts it into the state image, which the
// page layer owns: it registers the writer here (kept across resets). Until
// one is registered, ScrSnap 16 only remakes buffer A.
using ThumbnailImageWriter = void (*)(const uint8_t* thumbnail);
void SetThumbnailImageWriter(ThumbnailImageWriter writer);

// The colour filter: strength 0 to 255, mode 0 (channel by channel) or 1
// (from the grey value), and three tone curves {pivot, low, mid, high}:
// curves[0-3] for blue in mode 0 and red in mode 1, curves[4-7] for green,
// curves[8-11] for red in mode 0 and blue in mode 1.
inline constexpr int kColorCurveValues = 12;
struct ColorFilterSettings {
  int32_t strength;
  int32_t mode;
  int32_t curves[kColorCurveValues];
};
// The settings a filter step of the build log holds (key -1; w2 strength |
// mode << 8, w3 to w5 the curve values as bytes, lowest first).
ColorFilterSettings UnpackColorFilterStep(const SurfBuildStep& step);
SurfBuildStep PackColorFilterStep(const ColorFilterSettings& settings);

// Filters src into dst (they may be one surface) over the width and height
// both have; the destination's fourth byte is kept. Strength and curve
// values are first clamped to 0-255; a mode other than 0 and 1 changes no
// pixel. Filtering a surface of the SavedSurfaceList in place records a
// filter step in its build log (not while a display switch rebuilds the
// surfaces; a fifth step is not recorded, and logged). 1, or 0 when either
// surface is missing.
int ApplyColorFilter(int32_t dst, int32_t src, const ColorFilterSettings& settings);
