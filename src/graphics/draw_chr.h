// Drawing one Chr: placement (plain, scaled, mirrored), clipping by the
// ClipRectTable, blend weights and tone offsets, the BlitTable slot, and the
// pixel test under the mouse.
#pragma once
#include <cstdint>

#include "graphics/surface.h"

struct ChrRecord;

// Draws Chr id onto surface dst now, clipped to clip (which replaces the
// destination's bounds when given) and to the Chr's ClipRectTable entry.
// Nothing for a hidden Chr, alpha 0, a missing Chr or a missing destination.
// An extended mode outside 0 to 47 draws as basic drawing.
void DrawChr(int32_t dst, int64_t id, const GfxRect* clip);
// The same for a record of the caller's own that is not in the ChrTable.
void DrawChrRecord(int32_t dst, const ChrRecord& chr, const GfxRect* clip);

// Finds an entry equal to rect or appends it, and stores the index in the
// Chr's clipIndex when the Chr exists; -1 when the table is full.
int FindClipRect(int64_t id, const GfxRect& rect);

// The pixel of the Chr's source picture under the mouse, 0 when there is
// none: outside the Chr's hit rectangle or the source surface, off the
// 800 x 600 screen, for NaN or infinite scales, or a transparent pixel.
uint32_t ChrPixelAtMouse(int64_t id);
