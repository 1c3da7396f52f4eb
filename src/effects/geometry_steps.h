// The stepping of the geometry modes (rotation, thick line, grid warp) in 64
// bits. The walks are the 16.16 steps of ComputeDdaStep, whose results they
// give wherever 32 bits held them; lines and pixels that are not drawn are
// passed over at once, landing exactly where one step at a time lands.
#pragma once
#include <algorithm>
#include <cstdint>

// A whole-and-fraction step of n / d a line: sign (+1, -1, or 0 for a zero
// record), trunc(|n| / d) x sign, ceil((|n| mod d) x 65536 / d) and the
// accumulator. A denominator <= 0 or a numerator of 0 gives a zero record.
struct Dda64 {
  int64_t sign = 0;
  int64_t whole = 0;
  int64_t fraction = 0;  // 0 to 65536
  int64_t acc = 0;       // 0 to 65535

  // One step: the accumulator carries one unit of the sign past 0xFFFF.
  void Step(int64_t* v) {
    *v += whole;
    acc += fraction;
    if (acc > 0xFFFF) {
      *v += sign;
      acc -= 0x10000;
    }
  }
  // n steps at once (every step carries at most once). Callers keep n to
  // the steps of one segment, so n x whole stays inside the segment's
  // numerator.
  void Advance(int64_t* v, int64_t n) {
    const int64_t a = acc + n * fraction;
    *v += n * whole + sign * (a >> 16);
    acc = a & 0xFFFF;
  }
};

inline Dda64 MakeDda64(int64_t numerator, int64_t denominator) {
  Dda64 d;
  if (denominator <= 0 || numerator == 0) return d;
  const int64_t m = numerator < 0 ? -numerator : numerator;
  d.sign = numerator < 0 ? -1 : 1;
  d.whole = (m / denominator) * d.sign;
  // (m mod d) x 65536 stays below 2^63 for the denominators the modes make
  // (differences of 32-bit coordinates, far below 2^47).
  d.fraction = ((m % denominator) * 65536 + denominator - 1) / denominator;
  return d;
}

// The walk of a DDA(n, 65536) record from p0 with its accumulator at 0, as a
// span takes it: after j steps p0 + sign x floor(j x |n| / 65536). At()
// holds for any j, however far, by 128-bit products; positions beyond
// +-2^62 are held there (nothing that far is ever inside a surface).
struct SpanWalk {
  int64_t p0 = 0;
  int64_t sign = 0;
  int64_t magnitude = 0;  // |n|

  static SpanWalk Of(int64_t start, int64_t numerator) {
    SpanWalk w;
    w.p0 = start;
    w.sign = numerator < 0 ? -1 : numerator > 0 ? 1 : 0;
    w.magnitude = numerator < 0 ? -numerator : numerator;
    return w;
  }
  int64_t At(int64_t j) const {
    constexpr __int128 kFar = static_cast<__int128>(1) << 62;
    __int128 v = static_cast<__int128>(p0) +
                 sign * ((static_cast<__int128>(j) * static_cast<__int128>(magnitude)) >> 16);
    if (v > kFar) v = kFar;
    if (v < -kFar) v = -kFar;
    return static_cast<int64_t>(v);
  }
  // The steps j in [lo, hi) whose position lies in [from, to): one interval,
  // since the walk moves one way. first >= last when there is none.
  void Inside(int64_t lo, int64_t hi, int64_t from, int64_t to, int64_t* first, int64_t* last) const {
    *first = hi;
    *last = hi;
    if (lo >= hi || from >= to) return;
    auto before = [&](int64_t j) { return sign >= 0 ? At(j) < from : At(j) >= to; };
    auto after = [&](int64_t j) { return sign >= 0 ? At(j) >= to : At(j) < from; };
    int64_t l = lo, h = hi;
    while (l < h) {
      const int64_t m = l + (h - l) / 2;
      if (before(m)) l = m + 1; else h = m;
    }
    const int64_t f = l;
    h = hi;
    while (l < h) {
      const int64_t m = l + (h - l) / 2;
      if (after(m)) h = m; else l = m + 1;
    }
    *first = f;
    *last = l;
  }
};

// Rounds v / 65536 to the nearest integer, halves away from zero.
inline int64_t RoundShift16(int64_t v) { return v >= 0 ? (v + 32768) >> 16 : -((-v + 32768) >> 16); }

// One side of a quad scanned line by line: its x and two values it carries
// (the source position of the rotation, u and v of the thick line), each
// with the records of the side's two segments; the second takes over after
// the line switchLine.
struct ScanEdge {
  int64_t x = 0;
  int64_t switchLine = 0;
  int segment = 0;
  Dda64 xStep[2];
  Dda64 aStep[2], bStep[2];

  // The steps after the lines from .. from + n - 1, switching as the scan
  // does; a and b may be null.
  void Pass(int64_t from, int64_t n, int64_t* a, int64_t* b) {
    if (n <= 0) return;
    if (segment == 0) {
      const int64_t first = std::min(n, std::max<int64_t>(switchLine - from, 0));
      Advance(0, first, a, b);
      if (from + n <= switchLine) return;
      segment = 1;
      Advance(1, n - first, a, b);
      return;
    }
    Advance(1, n, a, b);
  }

 private:
  void Advance(int s, int64_t n, int64_t* a, int64_t* b) {
    xStep[s].Advance(&x, n);
    if (a) aStep[s].Advance(a, n);
    if (b) bStep[s].Advance(b, n);
  }
};

// A DDA(n, 65536) walk of the pixels of a span without branches: the
// position after any number of steps is value >> 16 (the value holds the
// position in 16.16, a negative walk's less its accumulator, plus 65535).
struct SpanCursor {
  int64_t value = 0, step = 0;
  // At j steps from a walk's start (a position well inside 2^46).
  static SpanCursor At(const SpanWalk& w, int64_t j) {
    SpanCursor c;
    const int64_t frac = (j * (w.magnitude & 0xFFFF)) & 0xFFFF;
    c.value = w.At(j) * 65536 + w.sign * frac + (w.sign < 0 ? 65535 : 0);
    c.step = w.sign * w.magnitude;
    return c;
  }
  int64_t Position() const { return value >> 16; }
  void Step() { value += step; }
};
