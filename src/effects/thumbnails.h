// Thumbnails drawn back into surfaces, and ScrSnap. The buffers, the source
// and the scaler are in effects/saved_effects.h.
#pragma once
#include <cstdint>

#include "effects/saved_effects.h"

// Copies a width x height picture of 3-byte pixels onto the surface with its
// top-left corner at (x, y): the blue, green and red bytes of each covered
// pixel are written, its fourth byte kept; what falls outside the surface is
// skipped. 1; 0 for null data or a missing surface.
int DrawThumbnail(int32_t surface, int32_t x, int32_t y, const uint8_t* data, int32_t width, int32_t height);

// ScrSnap's operations: 0 sets the source, 16 remakes buffer A from the
// surface (and hands it to the state image's writer), 17 makes buffer B,
// 32 and 33 draw A or B at (x, y); any other op does nothing.
enum ScrSnapOp : int32_t {
  kScrSnapSetSource = 0,
  kScrSnapPageThumbnail = 16,
  kScrSnapScriptThumbnail = 17,
  kScrSnapDrawPage = 32,
  kScrSnapDrawScript = 33,
};
void ScrSnap(int32_t op, int32_t surface, int32_t x, int32_t y);
