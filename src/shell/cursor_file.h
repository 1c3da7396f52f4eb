// Our reader of cursor files, by content whatever the extension ("ANI",
// "CUR", "OVL"): a cursor or icon directory (each image a BMP with its AND
// mask, or a PNG) or a RIFF "ACON" animation of such directories. Parsed
// with bounds: every chunk and image inside the file, at most
// kCursorFileMaxFrames frames of at most kCursorFileMaxSide pixels a side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cursor.h"

inline constexpr int kCursorFileMaxFrames = 64;
inline constexpr int kCursorFileMaxSteps = 256;
inline constexpr int32_t kCursorFileMaxSide = 256;

struct CursorFileImage {
  std::vector<PlatformCursorImage> images;
  std::vector<PlatformCursorStep> steps;  // empty for a still cursor
};

// 1 with the pictures (and the animation steps) of the file, 0 for a file
// that is none of the two forms or is damaged.
int DecodeCursorFile(const uint8_t* data, size_t size, CursorFileImage* out);
