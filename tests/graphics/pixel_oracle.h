// The oracle of the pixel stage and its coverage family: each rule as the
// formulas state it, one channel at a time, nothing shared with the
// engine's kernels.
#pragma once
#include <algorithm>
#include <cstdint>

#include "graphics/chr.h"

struct StageInput {
  int32_t alpha, tone, blendMode;
  uint32_t drawModeBits;
  int32_t offsets[4];
  uint32_t key;
};

// A record carrying the input's alpha, tone, blend mode and draw-mode bits.
inline ChrRecord RecordOf(const StageInput& in) {
  ChrRecord c{};
  c.alpha = in.alpha;
  c.tone = in.tone;
  c.blendMode = in.blendMode;
  c.drawModeBits = in.drawModeBits;
  return c;
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

inline int32_t Term(int32_t p, int32_t x) {
  if (x == 0) return 0;
  if (x == 255) return p;
  return (p * ((x + 1) >> 1)) >> 7;
}

// The set-up: effective alpha and blend.
struct OracleSetUp {
  int32_t a, t, mode;
  explicit OracleSetUp(const StageInput& in) {
    a = Clamp(in.alpha, 0, 255);
    t = Clamp(in.tone, 0, 255);
    mode = in.blendMode;
    if (mode == 1 && a >= 255) {
      mode = 0;
    } else if (mode != 1 && mode != 2 && mode != 3) {
      mode = 0;
      a = 255;
    } else if (mode == 0) {
      a = 255;
    }
  }
};

inline void OracleChannels(uint32_t p, int32_t* c) {
  for (int i = 0; i < 4; ++i) c[i] = (p >> (8 * i)) & 0xFF;
}

inline void OracleTone(int32_t* sc, const StageInput& in, const OracleSetUp& su) {
  if (su.t >= 255) return;
  for (int c = 0; c < 4; ++c) {
    const int32_t w = c < 3 ? (su.t + 1) >> 1 : 128;
    const int32_t off = static_cast<int16_t>(in.offsets[c] & 0xFFFF);
    sc[c] = Clamp(((sc[c] * w) >> 7) + off, 0, 255);
  }
}

inline uint32_t OracleMix(uint32_t d, const int32_t* sc, int32_t x, int32_t mode) {
  int32_t dc[4];
  OracleChannels(d, dc);
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    int32_t r;
    if (mode <= 1) {
      r = Term(dc[c], 255 - x) + Term(sc[c], x);
    } else if (mode == 2) {
      r = dc[c] + Term(sc[c], x);
    } else {
      r = dc[c] - Term(sc[c], x);
    }
    out |= static_cast<uint32_t>(Clamp(r, 0, 255)) << (8 * c);
  }
  return out;
}

// The unchanged stage.
inline uint32_t OraclePixel(uint32_t d, uint32_t s, const StageInput& in) {
  const OracleSetUp su(in);
  if (in.key != 0xFFFFFFu && s == in.key) return d;
  int32_t sc[4];
  OracleChannels(s, sc);
  OracleTone(sc, in, su);
  int32_t x;
  if (in.drawModeBits & 2) {
    x = su.a;
  } else if (su.mode == 0) {
    x = sc[3];
  } else {
    x = std::max((su.a + 1) * sc[3] - 1, 0) >> 8;
  }
  return OracleMix(d, sc, x, su.mode);
}

// The fill: one colour, c = (ca x (A + 1)) >> 8, no key, no alpha source.
inline uint32_t OracleFill(uint32_t d, uint32_t colour, const StageInput& in) {
  const OracleSetUp su(in);
  int32_t sc[4];
  OracleChannels(colour, sc);
  OracleTone(sc, in, su);
  return OracleMix(d, sc, (sc[3] * (su.a + 1)) >> 8, su.mode);
}

// k of a mask pixel: 16-bit products and saturating 16-bit sums in order.
inline int32_t OracleMaskValue(uint32_t m, const int32_t* p1to4) {
  auto low16 = [](int64_t v) {
    const int32_t u = static_cast<int32_t>(v & 0xFFFF);
    return u >= 0x8000 ? u - 0x10000 : u;
  };
  auto sat16 = [](int32_t v) { return Clamp(v, -32768, 32767); };
  const int32_t b = m & 0xFF, g = (m >> 8) & 0xFF, r = (m >> 16) & 0xFF;
  int32_t sum = sat16(low16(int64_t{b} * low16(p1to4[0])) + low16(int64_t{g} * low16(p1to4[1])));
  sum = sat16(sum + low16(int64_t{r} * low16(p1to4[2])));
  sum = sat16(sum + low16(p1to4[3]));
  return Clamp(sum, 0, 255);
}

inline int32_t OracleLessOne(int32_t v) { return std::max(v - 1, 0) >> 8; }

// Mode 2: the mask weighs the coverage in every loop, blend 0 included.
inline uint32_t OracleMask(uint32_t d, uint32_t s, uint32_t m, const StageInput& in, const int32_t* p1to4) {
  const OracleSetUp su(in);
  if (in.key != 0xFFFFFFu && s == in.key) return d;
  int32_t sc[4];
  OracleChannels(s, sc);
  OracleTone(sc, in, su);
  const int32_t k = OracleMaskValue(m, p1to4), a1 = su.a + 1;
  const int32_t c = (in.drawModeBits & 2) ? OracleLessOne(k * a1) : OracleLessOne(OracleLessOne(sc[3] * k) * a1);
  return OracleMix(d, sc, c, su.mode);
}

// Mode 34: k gates the unchanged stage.
inline uint32_t OracleGate(uint32_t d, uint32_t s, uint32_t m, const StageInput& in, const int32_t* p1to7) {
  const int32_t k = OracleMaskValue(m, p1to7);
  if (!((p1to7[4] <= k && k < p1to7[5]) || k >= p1to7[6])) return d;
  return OraclePixel(d, s, in);
}

// The blur's output pixel: no key, opaque with the Chr's alpha alone,
// c = (sa x (A + 1)) >> 8 in every loop.
inline uint32_t OracleBlurPixel(uint32_t d, uint32_t s, const StageInput& in) {
  const OracleSetUp su(in);
  int32_t sc[4];
  OracleChannels((in.drawModeBits & 2) ? (s | 0xFF000000u) : s, sc);
  OracleTone(sc, in, su);
  return OracleMix(d, sc, (sc[3] * (su.a + 1)) >> 8, su.mode);
}
