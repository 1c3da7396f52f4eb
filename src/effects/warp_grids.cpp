/*
 * Allocates, checks and fills grids of displacement vectors. Allocation writes the header; setting
 * a point or filling a grid first goes through ViewPDiv16Grid, which proves that the header's
 * points fit the block. The fill then computes one vector per point with the generator chosen by
 * op and stores it through Put. The centred generators start from the point's angle and distance
 * to (v[0], v[1]). Angles count 65536 to the turn, and fixed-point sines and cosines count 65536
 * as 1.
 */
#include "effects/warp_grids.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/arith.h"
#include "base/debug_log.h"
#include "script/random.h"

namespace {

// The largest side the 16-bit header fields can hold.
constexpr int64_t kMaxSide = 65535;

// Products of 32 bits wrap, shifts are arithmetic.
int32_t Mul(int32_t a, int32_t b) { return WrapMul(a, b); }
// Rounds toward minus infinity: Shr(-1, 16) is -1, where a division by 65536 gives 0. Swapping one
// for the other moves negative vectors by a pixel.
int32_t Shr(int32_t v, int n) { return v >> n; }

// The polar point ((cos(angle) x r) >> shift, (sin(angle) x r) >> shift).
void Polar(int32_t angle, int32_t r, int shift, int32_t* dx, int32_t* dy) {
  *dx = Shr(Mul(FixedCos(angle), r), shift);
  *dy = Shr(Mul(FixedSin(angle), r), shift);
}

// The grid point turned about the centre: (cos(phi) x r) >> 16 - X and
// (sin(phi) x r) >> 16 - Y.
void Turned(int32_t phi, int32_t r, int32_t x, int32_t y, int32_t* dx, int32_t* dy) {
  // This is where the point should land; taking the point itself away leaves the displacement that
  // the grid stores.
  Polar(phi, r, 16, dx, dy);
  *dx = WrapSub(*dx, x);
  *dy = WrapSub(*dy, y);
}

struct Centred {
  int32_t x, y;   // the grid point less the centre, in pixels
  int32_t angle;  // 0 to 65535 from +x toward +y
  int32_t d;      // its length in pixels
};
Centred CentredPoint(int64_t i, int64_t j, const int32_t* v) {
  Centred c;
  c.x = WrapSub(Mul(16, static_cast<int32_t>(i)), v[0]);
  c.y = WrapSub(Mul(16, static_cast<int32_t>(j)), v[1]);
  int32_t dist = 0;
  FixedAtanDist(&c.angle, &dist, c.x, c.y);
  // The distance comes with 8 fraction bits, so 1280 becomes 5 pixels.
  c.d = dist >> 8;
  return c;
}

// Moves points along a cosine wave running out from the centre: v[2] is the phase, v[3] the
// amplitude and v[4] the wavelength, which FillPDiv16Grid has refused when it is 0.
void Ripple(const Centred& c, const int32_t* v, int32_t* dx, int32_t* dy) {
  const int32_t fadeFrom = v[5], fadeTo = v[6];
  int32_t m = v[3];
  // The fade follows a quarter cosine from full at fadeFrom to nothing at fadeTo: for 100 and 200,
  // distance 150 gives angle 8192 and about 0.71 of v[3]. If fadeTo is not above fadeFrom, the
  // wave is cut off past fadeTo; a fadeFrom of 0 or less means no fade.
  if (fadeFrom > 0) {
    if (fadeTo > fadeFrom) {
      if (c.d > fadeTo)
        m = 0;
      else if (c.d > fadeFrom)
        m = Shr(Mul(FixedCos(DefinedDiv(Mul(c.d - fadeFrom, 16384), fadeTo - fadeFrom)), v[3]), 16);
    } else if (c.d > fadeTo) {
      m = 0;
    }
  }
  // The remainder comes first, to keep the product small. Distance 80 at wavelength 64 leaves 16,
  // and 16 x 65536 / 64 = 16384, a quarter wave.
  const int32_t phase = WrapAdd(DefinedDiv(Mul(DefinedRem(c.d, v[4]), 65536), v[4]), v[2]);
  const int32_t k = Shr(Mul(FixedCos(phase), m), 16);
  // A v[7] of 0 or more pushes all points in that one direction; a negative one pushes each along
  // its own radius.
  Polar(v[7] >= 0 ? v[7] : c.angle, k, 16, dx, dy);
}

// Turns each point by v[2] plus an extra v[4], which grows from nothing at the centre to its full
// value at the radius and stays full beyond it.
void Twist(const Centred& c, const int32_t* v, int32_t* dx, int32_t* dy) {
  const int32_t radius = v[3];
  int32_t t = v[4];
  // Within the radius the extra turn fades in; the centre itself (d = 0
  // with a radius of 0) stays where it is whatever t is.
  if (c.d <= radius) t = radius == 0 ? 0 : Shr(Mul(FixedCos(DefinedDiv(Mul(radius - c.d, 16384), radius)), v[4]), 16);
  Turned(WrapAdd(WrapAdd(c.angle, v[2]), t), c.d, c.x, c.y, dx, dy);
}

// phi = (theta - ((R - r) x T) / R) AND 0xFFFF, the product in 64 bits.
int32_t SwirlAngle(int32_t theta, int64_t rest, int32_t turn, int32_t radius) {
  // The mask brings negative angles back into range: theta 0, rest 50, turn 16384 and radius 100
  // give -8192, which becomes 57344.
  return static_cast<int32_t>((theta - rest * turn / radius) & 0xFFFF);
}

// false: the whole grid takes (dx, dy) as set.
bool Swirl(const Centred& c, const int32_t* v, int32_t* dx, int32_t* dy) {
  const int32_t turn = v[2], radius = v[3], second = v[4];
  *dx = *dy = 0;
  if (radius <= 0) return false;
  // The plain swirl: the turn is full at the centre and fades to none at the radius. Points from
  // the radius outward keep (0, 0).
  if (radius < second) {
    if (c.d < radius) Turned(SwirlAngle(c.angle, int64_t{radius} - c.d, turn, radius), c.d, c.x, c.y, dx, dy);
    return true;
  }
  // Here radius is at least second, and m is positive only if second is more than half of radius.
  const int32_t m = WrapSub(Mul(2, second), radius);
  if (m <= 0) {
    *dx = *dy = -4096;
    return false;
  }
  if (c.d >= radius) return true;
  // Distances are also scaled by second / m. With radius 100 and second 80, m is 60 and a point at
  // 30 reads from 40. When both radii are equal the factor is 1, as in the plain swirl.
  const int32_t r = DefinedDiv(Mul(std::min(c.d, Mul(2, m)), second), m);
  Turned(SwirlAngle(c.angle, int64_t{radius} - r, turn, radius), std::min(r, 2048), c.x, c.y, dx, dy);
  return true;
}

// Moves points along their radius by a half sine that is 0 at the centre and at radius v[3]. The
// amplitude keeps 8 extra fraction bits, hence the final shift of 24. With v[2] = 16384 and v[4] =
// 64, a point at half the radius moves about 64 toward the centre.
void Pulse(const Centred& c, const int32_t* v, int32_t* dx, int32_t* dy) {
  const int32_t a = WrapNeg(Shr(Mul(FixedSin(v[2]), v[4]), 8));
  const int32_t k = Shr(Mul(FixedSin(DefinedDiv(Mul(c.d, 32768), v[3])), a), 16);
  Polar(c.angle, k, 24, dx, dy);
}

// The tilted plane, in double precision.
class TiltedPlane {
 public:
  // Works out what depends on v alone, once for the whole grid. The pointer is kept and read again
  // in Point, so v must outlive the plane.
  explicit TiltedPlane(const int32_t* v) : v_(v), d_(v[3]) {
    const double a = v[7] / 65536.0, b = v[8] / 65536.0;
    const double c10 = FixedCos(v[9]) / 65536.0, s10 = FixedSin(v[9]) / 65536.0;
    const double c11 = FixedCos(v[10]) / 65536.0, s11 = FixedSin(v[10]) / 65536.0;
    const double c12 = FixedCos(v[11]) / 65536.0, s12 = FixedSin(v[11]) / 65536.0;
    k1_ = (s11 * s10 * s12 + c11 * c12) * a * d_;
    k2_ = (s11 * s10 * c12 - c11 * s12) * b * d_;
    k3_ = a * c10 * s12 * d_;
    k4_ = b * c10 * c12 * d_;
    k5_ = (c11 * s10 * s12 - s11 * c12) * a;
    k6_ = (c11 * s10 * c12 + s11 * s12) * b;
  }
  void Point(int32_t xi, int32_t yi, int32_t* dx, int32_t* dy) const {
    const double x = xi, y = yi;
    // Two linear equations, r1 u + r2 w = r3 and q1 u + q2 w = q3, are solved by Cramer's rule for
    // the plane position (u, w). With no tilt, scales of 65536, v[4] to v[6] at 0 and v[3] not 0,
    // u = x and w = y, so nothing moves.
    const double r1 = k3_ - k5_ * y, r2 = k4_ - k6_ * y, r3 = (v_[6] + d_) * y - v_[5] * d_;
    const double q1 = k1_ - k5_ * x, q2 = k2_ - k6_ * x, q3 = (v_[6] + d_) * x - v_[4] * d_;
    const double du = r2 * q1 - r1 * q2, dv = r1 * q2 - r2 * q1;
    double u = du == 0 ? 16384 : (r2 * q3 - r3 * q2) / du;
    double w = dv == 0 ? 16384 : (r1 * q3 - r3 * q1) / dv;
    // The solution is thrown to the far limit on the opposite side; the clamp below then keeps the
    // result within 16 bits.
    if (u * k5_ + w * k6_ + v_[6] + d_ < 0) {  // behind the viewer
      u = u < 0 ? 16384 : -16384;
      w = w < 0 ? 16384 : -16384;
    }
    *dx = FloatToInt32(std::clamp(u - x, -16384.0, 16384.0));
    *dy = FloatToInt32(std::clamp(w - y, -16384.0, 16384.0));
  }

 private:
  const int32_t* v_;
  double d_;
  double k1_, k2_, k3_, k4_, k5_, k6_;
};

}  // namespace

uint8_t* AllocPDiv16Grid(int64_t slot, int64_t width, int64_t height) {
  // Negative sides count as 0 so that the unsigned product is defined before the test. The byte
  // limit matters by itself: 65535 x 65535 passes the side limits but needs over 17 thousand
  // million bytes.
  const uint64_t bytes = 4 + 4 * static_cast<uint64_t>(width < 0 ? 0 : width) * static_cast<uint64_t>(height < 0 ? 0 : height);
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || bytes > UINT32_MAX) {
    DebugLog(0, kLogScript, "PDiv16Alloc: a grid of %lld x %lld points refused\n", static_cast<long long>(width),
             static_cast<long long>(height));
    return nullptr;
  }
  uint8_t* block = AllocDataBlock(slot, bytes);
  if (!block) return nullptr;
  const uint16_t header[2] = {static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
  std::memcpy(block, header, sizeof header);
  return block;
}

bool ViewPDiv16Grid(int64_t slot, const char* who, PDiv16GridView* out) {
  *out = PDiv16GridView{};
  const DataBlockView v = ViewDataBlock(slot);
  uint16_t header[2] = {0, 0};
  if (v.Empty() || !v.Read(0, &header)) {
    if (DataBlockSlotAt(slot)) DebugLog(0, kLogScript, "%s: slot %lld holds no grid\n", who, static_cast<long long>(slot));
    return false;
  }
  // Widened before multiplying, as two 16-bit sides can exceed a 32-bit int. A grid of 10 x 10
  // needs 404 bytes.
  const uint64_t points = uint64_t{header[0]} * header[1];
  if (4 + 4 * points > v.size) {
    DebugLog(0, kLogScript, "%s: the grid of slot %lld (%u x %u points) does not fit its %u bytes\n", who,
             static_cast<long long>(slot), header[0], header[1], v.size);
    return false;
  }
  *out = PDiv16GridView{v, header[0], header[1]};
  return true;
}

bool SetPDiv16Point(int64_t slot, int64_t x, int64_t y, int32_t mode, int32_t dx, int32_t dy, int32_t angle,
                    int32_t radius) {
  PDiv16GridView g;
  if (!ViewPDiv16Grid(slot, "PDiv16Set", &g)) return false;
  if (!g.Holds(x, y)) {
    DebugLog(0, kLogScript, "PDiv16Set: point (%lld, %lld) is not in the grid of %lld x %lld\n",
             static_cast<long long>(x), static_cast<long long>(y), static_cast<long long>(g.width),
             static_cast<long long>(g.height));
    return false;
  }
  // Mode 32 turns the vector into an angle and a length and adds the operands to them: (3, 4) with
  // angle 0 and radius 5 gets length 10 in the same direction.
  if (mode == 32) {
    // The sum of squares wraps in 32 bits; a negative one has no root and
    // converts as every float does.
    angle = WrapAdd(angle, FloatToInt32(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 10430.37806021874));
    const int32_t squares = WrapAdd(Mul(dx, dx), Mul(dy, dy));
    radius = WrapAdd(radius, FloatToInt32(std::sqrt(static_cast<double>(squares))));
  }
  if (mode == 16 || mode == 32) Polar(angle, radius, 16, &dx, &dy);
  g.Put(x, y, dx, dy);
  return true;
}

void FillPDiv16Grid(int64_t slot, int32_t op, const int32_t* v) {
  const bool known = op == 0 || op == 1 || (op >= 16 && op <= 20) || op == 128;
  if (!known) return;
  PDiv16GridView g;
  if (!ViewPDiv16Grid(slot, "PDiv16Auto", &g)) return;
  // These values are divisors in Ripple and Pulse, so they are refused before any point is
  // written.
  if ((op == 16 && v[4] == 0) || (op == 20 && v[3] == 0)) {
    DebugLog(0, kLogScript, "PDiv16Auto %d: a %s of 0 leaves the grid\n", op, op == 16 ? "wavelength" : "radius");
    return;
  }
  const TiltedPlane plane(v);
  for (int64_t j = 0; j < g.height; ++j) {
    for (int64_t i = 0; i < g.width; ++i) {
      int32_t dx = 0, dy = 0;
      if (op == 0) {
        // The direction advances by v[4] per column and v[5] per row. The length is v[3] x (1 +
        // cos(p)) / 2, between 0 and v[3], with p changing by row only.
        const int32_t a = WrapAdd(WrapAdd(v[2], Mul(static_cast<int32_t>(j), v[5])), Mul(static_cast<int32_t>(i), v[4]));
        const int32_t p = WrapAdd(v[6], Mul(static_cast<int32_t>(j), v[7]));
        Polar(a, Mul(FixedCos(p) + 65536, v[3]) / 131072, 16, &dx, &dy);
      } else if (op == 1) {
        // Two draws per point, direction first; changing their order or number changes the grid
        // that a given random sequence produces.
        const int32_t a = static_cast<int32_t>(RandomA(65536));
        const int32_t b = static_cast<int32_t>(RandomA(16384));
        Polar(a, Shr(Mul(FixedCos(b), v[3]), 16), 16, &dx, &dy);
      } else if (op == 128) {
        plane.Point(WrapSub(Mul(16, static_cast<int32_t>(i)), v[0]), WrapSub(Mul(16, static_cast<int32_t>(j)), v[1]),
                    &dx, &dy);
      } else {
        const Centred c = CentredPoint(i, j, v);
        if (op == 16) {
          Ripple(c, v, &dx, &dy);
        } else if (op == 17 || op == 18) {
          Twist(c, v, &dx, &dy);
        } else if (op == 20) {
          Pulse(c, v, &dx, &dy);
        } else if (!Swirl(c, v, &dx, &dy)) {
          // The swirl's radii decide every point alike.
          for (int64_t y = 0; y < g.height; ++y)
            for (int64_t x = 0; x < g.width; ++x) g.Put(x, y, dx, dy);
          // The test depends on v alone, so this happens at the first point and no earlier result
          // is overwritten.
          return;
        }
      }
      g.Put(i, j, dx, dy);
    }
  }
}
