// Inside the font layer: what the FreeType peer gives the shared font table.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/fonts.h"

struct RealFont;  // a size of one shared face

// A rasterised glyph as the library leaves it (valid until the next render):
// rows of 1-bit (mode 1, high bit first) or 8-bit (mode 2) pixels, placed
// relative to the cell's top-left.
struct RenderedGlyph {
  const uint8_t* buffer;
  int32_t width, rows, pitch, pixelMode;
  int32_t left, top;
  int32_t advance;
};

void RealEnumerateFaces(std::vector<PlatformFace>* out);
RealFont* RealCreateFont(const PlatformFontRequest& request, PlatformTextMetrics* metrics);
void RealDeleteFont(RealFont* font);
bool RealRenderGlyph(RealFont* font, uint32_t codePoint, RenderedGlyph* out);
void RealShutdown();
// The library's start on a thread of its own, and the wait for it.
void RealWarmUp();
void RealFinishWarmUp();
