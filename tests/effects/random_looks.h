// The random comparisons of the geometry modes against their oracle: a
// Chr's look drawn at random (alpha also past 255, blend also unknown, tone,
// the alpha source, tone offsets and now and then a key from the source)
// with the oracle's stage for it, and one draw run on both kernel paths
// from the same start.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/blit.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/pixel_oracle.h"

struct RandomLook {
  ChrRecord chr;
  int32_t offsets[4];
  uint32_t key;
  StageInput stage;
};

inline RandomLook MakeRandomLook(std::mt19937& rng, int round, const std::vector<uint32_t>& source) {
  auto in = [&](int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(lo, hi)(rng));
  };
  RandomLook l;
  l.chr = NewChrRecord();
  l.chr.alpha = in(1, 300);
  l.chr.blendMode = in(0, 4);
  l.chr.tone = round % 3 == 0 ? in(0, 254) : 255;
  l.chr.drawModeBits = round % 4 < 2 ? 0x10003u : 0x10001u;
  const int32_t offsets[4] = {in(0, 255), in(0, 255), in(0, 255), 0};
  std::memcpy(l.offsets, offsets, sizeof offsets);
  l.key = round % 5 == 0 ? source[static_cast<size_t>(in(0, static_cast<int64_t>(source.size()) - 1))] : kNoColourKey;
  l.stage = StageInput{l.chr.alpha, l.chr.tone, l.chr.blendMode, l.chr.drawModeBits,
                       {offsets[0], offsets[1], offsets[2], offsets[3]}, l.key};
  return l;
}

// draw() on each path with the look as CurrentDrawChr, the destination set
// to start first; its result must be 1 and its pixels want. False at the
// first difference.
template <class Draw>
bool DrawsOnBothPaths(int32_t dst, const std::vector<uint32_t>& start, const std::vector<uint32_t>& want,
                      const ChrRecord& look, Draw draw, const std::string& what) {
  bool same = true;
  for (BlitPath path : {BlitPath::Sse2, BlitPath::Portable}) {
    if (!BlitPathAvailable(path)) continue;
    SetBlitPath(path);
    SurfRecord* s = Graphics.SurfTable[dst];
    std::memcpy(s->store, start.data(), start.size() * 4);
    Graphics.CurrentDrawChr = &look;
    const int result = draw();
    Graphics.CurrentDrawChr = nullptr;
    EXPECT_EQ(result, 1) << what;
    std::vector<uint32_t> got(start.size());
    std::memcpy(got.data(), s->store, got.size() * 4);
    if (got != want) {
      ADD_FAILURE() << what << (path == BlitPath::Sse2 ? " (SSE2)" : " (portable)") << " differs from the oracle";
      same = false;
    }
  }
  SetBlitPath(kDefaultBlitPath);
  return same;
}
