// Chrs drawn through an extended mode: a slot claimed and filled, drawn by
// DrawChr as the composition draws it, pixels read back.
#pragma once
#include <initializer_list>
#include <vector>

#include "effects/effects_view.h"
#include "effects_fixture.h"
#include "graphics/blit.h"
#include "graphics/draw_chr.h"

class ExtDrawTest : public EffectsTest {
 protected:
  // Chr id shown at (x, y) with source rectangle (sx, sy, w, h) of surface
  // src, in extended mode m with P0, P1, ... as given (the rest 0).
  static ChrRecord* ModeChr(int32_t id, int32_t mode, int32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h,
                            int32_t x, int32_t y, std::initializer_list<int32_t> params = {}) {
    ChrRecord* c = ShowChr(id, src, x, y, w, h);
    c->sourceX = sx;
    c->sourceY = sy;
    c->extDrawMode = mode + 1;
    c->extDrawSlot = AllocExtDrawSlot(id);
    SetParams(*c, params);
    return c;
  }
  static void SetParams(const ChrRecord& c, std::initializer_list<int32_t> params) {
    int32_t* p = ExtDrawSlotParams(c.extDrawSlot);
    for (int i = 0; i < kExtDrawParamCount; ++i) p[i] = 0;
    int i = 0;
    for (int32_t v : params) p[i++] = v;
  }
  static int32_t& Param(const ChrRecord& c, int n) { return ExtDrawSlotParams(c.extDrawSlot)[n]; }
  static std::vector<uint32_t> Row(int32_t id, int32_t y) {
    std::vector<uint32_t> r;
    for (int32_t x = 0; x < Graphics.SurfTable[id]->width; ++x) r.push_back(Px(id, x, y));
    return r;
  }
  static std::vector<uint32_t> Pixels(int32_t id) {
    std::vector<uint32_t> all;
    for (int32_t y = 0; y < Graphics.SurfTable[id]->height; ++y)
      for (uint32_t v : Row(id, y)) all.push_back(v);
    return all;
  }
};
