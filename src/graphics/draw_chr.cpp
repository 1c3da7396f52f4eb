/*
 * Turns a Chr record into one call of a blit routine, and finds the pixel of a Chr that lies under
 * the mouse. A draw settles the clip, then the source and destination rectangles, then gathers
 * bits for scaling, blending, toning and colour key into an index into BlitTable. The clip comes
 * from a table that FindClipRect fills and whose index the record carries. The mouse test repeats
 * the placement arithmetic and runs it backwards, from screen to source.
 */
#include "graphics/draw_chr.h"

#include <cmath>

#include "base/arith.h"
#include "base/checked.h"
#include "base/debug_log.h"
#include "effects/effects_view.h"
#include "graphics/blit.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "movie/movie_frames.h"
#include "shell/cursor_state.h"

namespace {

SurfRecord* SurfAt(int32_t id) { return id >= 0 && id < kSurfaceCount ? Graphics.SurfTable[id] : nullptr; }

// trunc(v x s) in single precision, through the one float-to-int helper.
int32_t ScaledTrunc(int32_t v, float s) { return FloatToInt32(static_cast<float>(v) * s); }

// One axis of the placement: source from/to and destination from/to.
void PlaceAxis(int32_t sourceFrom, int32_t size, int32_t anchor, int32_t pos, float scale, int32_t* s0,
               int32_t* s1, int32_t* d0, int32_t* d1) {
  // With size 10, anchor 0 and pos 50, a scale of 2 maps source 0 to 10 onto 50 to 70. A scale of
  // -1 maps source 9 down to -1 onto 39 to 49: the source runs backwards while the destination
  // still ascends.
  if (scale >= 0.0f) {
    *s0 = sourceFrom;
    *s1 = WrapAdd(sourceFrom, size);
    *d0 = WrapSub(pos, ScaledTrunc(anchor, scale));
    *d1 = WrapAdd(*d0, ScaledTrunc(size, scale));
  } else {
    // Mirrored: from the last column back to one before the first, and the
    // destination one pixel toward the origin.
    *s0 = WrapSub(WrapAdd(sourceFrom, size), 1);
    *s1 = WrapSub(sourceFrom, 1);
    *d0 = WrapSub(WrapAdd(ScaledTrunc(WrapSub(size, anchor), scale), pos), 1);
    *d1 = WrapSub(*d0, ScaledTrunc(size, scale));
  }
}

}  // namespace

void DrawChrRecord(int32_t dst, const ChrRecord& chr, const GfxRect* clipArg) {
  // These values mean a plain copy: all of the source, none of the destination, nothing added.
  int32_t weights[4] = {255, 255, 255, 255};
  int32_t inverse[4] = {0, 0, 0, 0};
  int32_t offsets[4] = {0, 0, 0, 0};
  if (chr.shown == 0 || chr.alpha == 0) return;
  const SurfRecord* ds = SurfAt(dst);
  if (!ds) return;
  GfxRect clip = clipArg ? *clipArg : GfxRect{0, 0, ds->width, ds->height};
  // A clip index the run has not defined clips everything away.
  const ClipRectTableRecord& table = Graphics.ClipRectTable;
  if (chr.clipIndex >= 0 && chr.clipIndex < table.count) {
    GfxRect partner = clip;
    ClipRectPair(&partner, &clip, &table.rects[chr.clipIndex]);
  } else {
    // Only an index beyond the table's capacity is logged. One within it but not yet defined clips
    // everything away silently.
    if (chr.clipIndex < 0 || chr.clipIndex >= kClipRectMax) LogBadIndex("ClipRectTable", chr.clipIndex, kClipRectMax);
    clip = GfxRect{0, 0, 0, 0};
  }
  // A missing source does not end the draw; the routine is then called with null bounds.
  const SurfRecord* ss = SurfAt(chr.sourceSurface);
  const GfxRect bounds = ss ? GfxRect{0, 0, ss->width, ss->height} : GfxRect{};

  GfxRect s, d;
  int slot = 0;
  // Only a scale of exactly 1 on both axes stays in integers. If one axis is scaled, both go
  // through PlaceAxis and the scaled routine.
  if (chr.scaleX == 1.0f && chr.scaleY == 1.0f) {
    s = GfxRect{chr.sourceX, chr.sourceY, WrapAdd(chr.sourceX, chr.sourceWidth),
                WrapAdd(chr.sourceY, chr.sourceHeight)};
    const int32_t left = WrapSub(chr.x, chr.anchorX), top = WrapSub(chr.y, chr.anchorY);
    d = GfxRect{left, top, WrapAdd(left, chr.sourceWidth), WrapAdd(top, chr.sourceHeight)};
  } else {
    slot = kBlitSlotScaled;
    PlaceAxis(chr.sourceX, chr.sourceWidth, chr.anchorX, chr.x, chr.scaleX, &s.left, &s.right, &d.left, &d.right);
    PlaceAxis(chr.sourceY, chr.sourceHeight, chr.anchorY, chr.y, chr.scaleY, &s.top, &s.bottom, &d.top, &d.bottom);
  }

  auto setWeights = [&](int32_t w, int32_t inv) {
    for (int c = 0; c < 4; ++c) {
      weights[c] = w;
      inverse[c] = inv;
    }
  };
  switch (chr.blendMode) {
    case kBlendAlpha:
      // An alpha of 128 gives weights of 128 and 127. At 255 an unscaled draw needs no blending
      // and keeps its slot, while a scaled one still goes through the blending routine with 255
      // and 0.
      if (chr.alpha < 255) {
        setWeights(chr.alpha, WrapSub(255, chr.alpha));
        slot |= kBlitSlotBlend | kBlitSlotBlendOrTone;
      } else if (slot & kBlitSlotScaled) {
        setWeights(255, 0);
        slot |= kBlitSlotBlend | kBlitSlotBlendOrTone;
      }
      break;
    case kBlendAdd:
      if (chr.alpha <= 0) return;
      // An inverse of 255 keeps the destination in full, so the source comes on top of it.
      // Subtracting differs only in the negated weight.
      setWeights(chr.alpha, 255);
      slot |= kBlitSlotBlend | kBlitSlotBlendOrTone;
      break;
    case kBlendSubtract:
      if (chr.alpha <= 0) return;
      setWeights(WrapNeg(chr.alpha), 255);
      slot |= kBlitSlotBlend | kBlitSlotBlendOrTone;
      break;
    default: break;
  }
  // Scales the weights toward the tone and adds the rest as a fixed colour. With tone 51 and a
  // weight of 200, the weight becomes 51 * 200 / 255 = 40, and a colour byte of 100 adds 100 * 204
  // / 255 = 80. The fourth channel keeps its weight and gets no offset.
  if (chr.tone != kUntoned) {
    for (int c = 0; c < 3; ++c)
      weights[c] = static_cast<int32_t>(static_cast<int64_t>(chr.tone) * weights[c] / 255);
    const uint32_t rest = 255u - static_cast<uint32_t>(chr.tone);
    const uint32_t colour = chr.toneColour;
    offsets[0] = static_cast<int32_t>((colour & 0xFF) * rest / 255u);
    offsets[1] = static_cast<int32_t>(((colour >> 8) & 0xFF) * rest / 255u);
    offsets[2] = static_cast<int32_t>(((colour >> 16) & 0xFF) * rest / 255u);
    offsets[3] = 0;
    slot |= kBlitSlotBlendOrTone;
  }
  if (chr.colourKey != kNoColourKey) slot |= kBlitSlotKey;

  Graphics.LastDrawRect = d;
  // Points at the caller's record, so it is valid only during the blit and is cleared at the end.
  Graphics.CurrentDrawChr = &chr;
  const int movie = FindMovieBySurface(chr.sourceSurface);
  // Held until after the blit. Nothing between here and the matching leave returns early, and an
  // added return would keep the lock held.
  if (movie >= 0) EnterMovieFrameLock(movie);
  int32_t p0 = 0;
  int32_t* params = nullptr;
  int32_t zeroParams[kExtDrawParamCount - 1] = {};
  int routineSlot = slot;
  if (chr.extDrawMode > 0) {
    const int32_t m = chr.extDrawMode - 1;
    if (m < kExtDrawModeCount) {
      // The extended routine replaces the slot built above, with mode 1 taking the first one. A
      // mode out of range is logged and the ordinary slot is used.
      routineSlot = kBlitSlotExtended + m;
      int32_t* p = ExtDrawSlotParams(chr.extDrawSlot);
      p0 = p ? p[0] : 0;
      // The first value travels separately as p0. Without a parameter slot the routine gets zeros
      // rather than a null pointer.
      params = p ? p + 1 : zeroParams;
    } else {
      LogBadIndex("extended draw mode", m, kExtDrawModeCount);
    }
  } else if (chr.extDrawMode < 0) {
    LogBadIndex("extended draw mode", static_cast<int64_t>(chr.extDrawMode) - 1, kExtDrawModeCount);
  }
  DrawChrCall& call = Graphics.LastDrawCall;
  call.slot = routineSlot;
  call.dst = d;
  call.src = s;
  call.clip = clip;
  for (int c = 0; c < 4; ++c) {
    call.weights[c] = weights[c];
    call.inverse[c] = inverse[c];
    call.offsets[c] = offsets[c];
  }
  call.p0 = p0;
  BlitTable[routineSlot](dst, &d, &clip, inverse, chr.sourceSurface, &s, ss ? &bounds : nullptr, weights, p0, 0, 0,
                         params, offsets, 0, chr.colourKey);
  if (movie >= 0) LeaveMovieFrameLock(movie);
  Graphics.CurrentDrawChr = nullptr;
}

void DrawChr(int32_t dst, int64_t id, const GfxRect* clip) {
  const ChrRecord* chr = GetChr(id);
  if (chr) DrawChrRecord(dst, *chr, clip);
}

int FindClipRect(int64_t id, const GfxRect& rect) {
  ClipRectTableRecord& table = Graphics.ClipRectTable;
  int index = -1;
  for (int i = 0; i < table.count; ++i) {
    const GfxRect& r = table.rects[i];
    if (r.left == rect.left && r.top == rect.top && r.right == rect.right && r.bottom == rect.bottom) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    // A full table leaves the Chr's clip index as it was. Equal rectangles share one entry, so
    // repeated requests do not use the table up.
    if (table.count >= kClipRectMax) return -1;
    index = table.count++;
    table.rects[index] = rect;
  }
  // An id out of range becomes -1 instead of being narrowed, which could turn a large id into a
  // valid one.
  if (ChrRecord* chr = ChrAt(id >= 0 && id < kChrCount ? static_cast<int32_t>(id) : -1)) chr->clipIndex = index;
  return index;
}

// Neither shown, alpha nor the clip index is looked at, so a hidden Chr can still give a pixel.
uint32_t ChrPixelAtMouse(int64_t id) {
  const ChrRecord* chr = GetChr(id);
  if (!chr) return 0;
  const SurfRecord* ss = SurfAt(chr->sourceSurface);
  const int32_t mx = CursorPosition.x, my = CursorPosition.y;
  if (!ss || mx < 0 || mx >= kScreenWidth || my < 0 || my >= kScreenHeight) return 0;
  if (!std::isfinite(chr->scaleX) || !std::isfinite(chr->scaleY)) return 0;
  const int32_t ax = ScaledTrunc(chr->anchorX, chr->scaleX);
  const int64_t left = static_cast<int64_t>(chr->x) - ax;
  const int64_t right = static_cast<int64_t>(chr->x) - ScaledTrunc(WrapSub(chr->anchorX, chr->sourceWidth), chr->scaleX);
  const int32_t ay = ScaledTrunc(chr->anchorY, chr->scaleY);
  const int64_t top = static_cast<int64_t>(chr->y) - ay;
  const int64_t bottom = static_cast<int64_t>(chr->y) - ScaledTrunc(WrapSub(chr->anchorY, chr->sourceHeight), chr->scaleY);
  // A scale of 0 makes left equal right (or top equal bottom), so this returns before the
  // divisions below could divide by zero.
  if (!(left <= mx && mx < right && top <= my && my < bottom)) return 0;
  // With x = 100, anchor 10 and scale 2, ax is 20 and the left edge is 80. A mouse at 90 gives (90
  // - 100 + 20) / 2 = 5 columns into the source.
  const int64_t u = static_cast<int64_t>(chr->sourceX) +
                    FloatToInt32(static_cast<float>(WrapAdd(WrapSub(mx, chr->x), ax)) / chr->scaleX);
  const int64_t v = static_cast<int64_t>(chr->sourceY) +
                    FloatToInt32(static_cast<float>(WrapAdd(WrapSub(my, chr->y), ay)) / chr->scaleY);
  if (u < 0 || v < 0 || u >= ss->width || v >= ss->height) return 0;
  const uint32_t p = SurfPixelAt(ss, u, v);
  // Without this bit a pixel whose top byte is 0 counts as a miss. With it the value is returned
  // less the colour key, so a pixel equal to the key gives 0.
  if (!(chr->drawModeBits & kDrawModeObjectAlpha)) return (p >> 24) != 0 ? p : 0;
  return chr->colourKey == kNoColourKey ? p : p - chr->colourKey;
}
