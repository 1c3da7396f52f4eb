/*
 * Computes lookup tables straight into data block slots as packed 16-bit values. Both builders
 * check their arguments and sizes before AllocDataBlock, because that call replaces the slot's
 * contents, and then fill the block in one pass with a moving pointer. FillAxisMapArray works on a
 * finished axis map: it relies on ReadAxisMapHeader to prove the layout before it writes through
 * the stored offsets.
 */
#include "effects/param_maps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/arith.h"
#include "base/debug_log.h"
#include "script/random.h"

namespace {

int16_t Low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF)); }

// The constants as the maps are defined with them: 2 pi rounded to single
// precision, and 1 / pi.
constexpr double kTwoPiSingle = static_cast<double>(6.2831855f);
constexpr double kInvPi = 0.31830987732601135;

// An angle from atan2 as 16 bits of a turn (a quarter turn comes out as
// 16383).
uint32_t TurnOf(int64_t x, int64_t y) {
  // atan2 spans minus to plus half a turn, about -32768 to 32768 here; the mask folds negative
  // angles into the upper half, so -100 becomes 65436. The point (0, 0) gives 0.
  const double turns = std::atan2(static_cast<double>(y), static_cast<double>(x)) * 32768.0 * kInvPi;
  return static_cast<uint32_t>(FloatToInt32(turns)) & 0xFFFF;
}

int64_t DistanceOf(int64_t x, int64_t y) { return static_cast<int64_t>(std::sqrt(static_cast<double>(x * x + y * y))); }

// Values wrap to their low 16 bits instead of saturating: 40000 is stored as -25536.
void Put16(uint8_t* p, int64_t v) {
  const int16_t s = Low16(v);
  std::memcpy(p, &s, 2);
}

}  // namespace

bool ReadPrmMapEntry(const DataBlockView& map, int64_t index, PrmMapEntry* out) {
  // The index is bounded before it is multiplied, so the byte offset cannot overflow. On failure
  // the output entry is left untouched.
  const uint8_t* p = index >= 0 && index <= INT64_MAX / kPrmMapEntryBytes
                         ? map.At(index * kPrmMapEntryBytes, kPrmMapEntryBytes)
                         : nullptr;
  if (!p) return false;
  out->weight = p[kPrmMapWeightAt];
  std::memcpy(&out->dx, p + kPrmMapDxAt, 2);
  std::memcpy(&out->dy, p + kPrmMapDyAt, 2);
  return true;
}

uint8_t* BuildPrmMap(int64_t slot, int32_t a, int32_t b, int32_t c, int32_t e) {
  // Summed in 64 bits so that huge exponents cannot wrap past the test; the shifts below depend on
  // the limit.
  if (a < 0 || b < 0 || c < 0 || int64_t{a} + b + c > kPrmMapMaxBits) {
    DebugLog(0, kLogScript, "PrmMapCtrl: exponents %d, %d, %d give no map\n", a, b, c);
    return nullptr;
  }
  if (e == 0) {
    DebugLog(0, kLogScript, "PrmMapCtrl: a divisor of 0 gives no map\n");
    return nullptr;
  }
  const int64_t radii = int64_t{1} << a, directions = int64_t{1} << b, steps = int64_t{1} << c;
  uint8_t* block = AllocDataBlock(slot, static_cast<uint64_t>(kPrmMapEntryBytes) << (a + b + c));
  if (!block) return nullptr;
  // The weight of each fall-off step: 255 (L - 1)^2 - 255 k^2, divided by
  // L - 1 twice; in 64 bits, exact for every c up to 28.
  const uint64_t last = static_cast<uint64_t>(steps - 1);
  std::vector<uint8_t> weights(static_cast<size_t>(steps));
  // The weight depends on k alone, so it is worked once per step. With c = 2, last is 3 and the
  // weights are 255, 226, 141 and 0.
  for (int64_t k = 0; k < steps; ++k) {
    const uint64_t uk = static_cast<uint64_t>(k);
    weights[static_cast<size_t>(k)] =
        last == 0 ? 255 : static_cast<uint8_t>(255u * (last * last - uk * uk) / last / last);
  }
  uint8_t* p = block;
  for (int64_t i = 0; i < radii; ++i) {
    for (int64_t j = 0; j < directions; ++j) {
      // Dividing by directions - 1 makes the last direction a full turn, the same way as the
      // first: b = 2 gives 0, 120, 240 and 360 degrees. A single direction would divide by 0,
      // hence the test.
      const double theta = directions > 1 ? static_cast<double>(j) * kTwoPiSingle / static_cast<double>(directions - 1) : 0.0;
      const double cosT = std::cos(theta), sinT = std::sin(theta);
      for (int64_t k = 0; k < steps; ++k, p += kPrmMapEntryBytes) {
        // Radius step 3 and fall-off step 4 with e = 2 give an offset of 6 along the direction; a
        // negative e reverses it.
        const double reach = static_cast<double>(i * k);
        p[kPrmMapWeightAt] = weights[static_cast<size_t>(k)];
        Put16(p + kPrmMapDxAt, FloatToInt32(reach * cosT / e));
        Put16(p + kPrmMapDyAt, FloatToInt32(reach * sinT / e));
      }
    }
  }
  return block;
}

bool ReadAxisMapHeader(const DataBlockView& map, AxisMapHeader* out) {
  AxisMapHeader h;
  if (!map.Read(0, &h.width) || !map.Read(2, &h.height) || !map.Read(4, &h.xCount) || !map.Read(6, &h.yCount) ||
      !map.Read(8, &h.cells) || !map.Read(12, &h.xArray) || !map.Read(16, &h.yArray))
    return false;
  // Tested before the products below, where two negative sizes would multiply to a plausible
  // positive cell count.
  if (h.width < 0 || h.height < 0 || h.xCount < 0 || h.yCount < 0) return false;
  const int64_t cells = kAxisMapHeaderBytes;
  const int64_t xArray = cells + 4 * int64_t{h.width} * h.height;
  const int64_t yArray = xArray + 4 * int64_t{h.xCount};
  // For 2 x 3 cells with counts 4 and 5 the arrays must start at 44 and 60 and the block must be
  // exactly 80 bytes. This match is what keeps writes through the offsets inside the block.
  if (h.cells != cells || h.xArray != xArray || h.yArray != yArray || map.size != yArray + 4 * int64_t{h.yCount})
    return false;
  *out = h;
  return true;
}

uint8_t* BuildAxisMap(int64_t slot, int32_t kind, int32_t width, int32_t height, int32_t xCount, int32_t yCount) {
  if (kind != kAxisMapPolar && kind != kAxisMapRotation && kind != kAxisMapTunnel) return nullptr;
  for (int32_t v : {width, height, xCount, yCount}) {
    if (v < 0 || v > INT16_MAX) {
      DebugLog(0, kLogScript, "AxisMapCtrl: a map of %d x %d cells, %d and %d values cannot be made\n", width, height,
               xCount, yCount);
      return nullptr;
    }
  }
  const int64_t xArray = kAxisMapHeaderBytes + 4 * int64_t{width} * height;
  const int64_t yArray = xArray + 4 * int64_t{xCount};
  const int64_t bytes = yArray + 4 * int64_t{yCount};
  // Reachable even with each value within 32767: all four at that maximum need 4294967312 bytes,
  // 17 more than fit.
  if (bytes > int64_t{UINT32_MAX}) {
    DebugLog(0, kLogScript, "AxisMapCtrl: %lld bytes do not fit a slot\n", static_cast<long long>(bytes));
    return nullptr;
  }
  uint8_t* block = AllocDataBlock(slot, static_cast<uint64_t>(bytes));
  if (!block) return nullptr;
  const AxisMapHeader h{static_cast<int16_t>(width), static_cast<int16_t>(height), static_cast<int16_t>(xCount),
                        static_cast<int16_t>(yCount), static_cast<uint32_t>(kAxisMapHeaderBytes),
                        static_cast<uint32_t>(xArray), static_cast<uint32_t>(yArray)};
  std::memcpy(block, &h.width, 2);
  std::memcpy(block + 2, &h.height, 2);
  std::memcpy(block + 4, &h.xCount, 2);
  std::memcpy(block + 6, &h.yCount, 2);
  std::memcpy(block + 8, &h.cells, 4);
  std::memcpy(block + 12, &h.xArray, 4);
  std::memcpy(block + 16, &h.yArray, 4);
  uint8_t* cell = block + kAxisMapHeaderBytes;
  for (int64_t i = 0; i < height; ++i) {
    for (int64_t j = 0; j < width; ++j, cell += 4) {
      // The origin is the cell at half the size, so a width of 4 gives x from -2 to 1.
      const int64_t x = j - width / 2, y = i - height / 2;
      int64_t xi = 0, yi = 0;
      if (kind == kAxisMapPolar) {
        xi = std::min<int64_t>(DistanceOf(x, y), xCount - 1);
        // A turn is below 65536, so the scaled index stays below the count: 16384 with 64 values
        // gives 16.
        yi = (int64_t{TurnOf(x, y)} * yCount) >> 16;
      } else if (kind == kAxisMapRotation) {
        // The row sets the angle and the column the distance from the middle of the counts. In 8
        // rows, row 2 is at 16384, a quarter turn.
        const int32_t angle = static_cast<int32_t>((i * 65536) / height);
        xi = xCount / 2 + ((j * FixedCos(angle)) >> 16);
        yi = yCount / 2 + ((j * FixedSin(angle)) >> 16);
      } else {
        xi = (int64_t{TurnOf(x, y)} * xCount) >> 16;
        const int64_t f = yCount;
        // Falls off with distance: with 64 values, distance 1250 gives 5120000 / 160000 = 32. At
        // the centre the quotient is the count itself, which the cap lowers by one. The divisor is
        // never below 80000.
        yi = std::min<int64_t>((f * 80000) / (f * DistanceOf(x, y) + 80000), yCount - 1);
      }
      Put16(cell, xi);
      Put16(cell + 2, yi);
    }
  }
  return block;
}

bool FillAxisMapArray(int64_t slot, int32_t op, int32_t a, int32_t b, int32_t c, int32_t e) {
  // The low two bits are the part and the rest the kind: 290 is kind 288, part 2.
  const int32_t kind = op & ~3, part = op & 3;
  if (kind != 256 && kind != 272 && kind != 288 && kind != 304) return false;
  if (!DataBlockSlotAt(slot)) return false;
  const DataBlockView v = ViewDataBlock(slot);
  AxisMapHeader h;
  if (!ReadAxisMapHeader(v, &h)) {
    DebugLog(0, kLogScript, "AxisMapCtrl %d: slot %lld holds no axis map\n", op, static_cast<long long>(slot));
    return false;
  }
  const int64_t n = part < 2 ? h.xCount : h.yCount;
  // The odd parts start 2 bytes in; stepping by 4 then leaves the other value of each pair as it
  // was.
  uint8_t* p = v.bytes + (part < 2 ? h.xArray : h.yArray) + 2 * (part & 1);
  const int64_t va = a, vb = b, vc = c, ve = e;
  for (int64_t i = 0; i < n; ++i, p += 4) {
    int64_t value = 0;
    switch (kind) {
      case 256: value = va; break;
      // The outer tests come first, so the division is reached just for a <= i <= c with c above
      // a. With a = 2, b = 10, c = 6, e = 30, entry 4 gets (2 x 10 + 2 x 30) / 4 = 20.
      case 272:
        // A ramp from b at entry a to e at entry c; c = a writes b.
        value = i < va ? vb : i > vc ? ve : vc == va ? vb : ((vc - i) * vb + (i - va) * ve) / (vc - va);
        break;
      default: {
        // b counts whole waves over the array and c shifts the phase in 65536ths of a turn: with
        // 256 entries and b = 2, entry 64 is at 32768 plus c.
        const int32_t angle = static_cast<int32_t>(static_cast<uint64_t>((i * 65536 * vb) / n + vc));
        // Kind 304 shrinks the amplitude linearly to 0 at entry e: a = 100 and e = 8 leave 75 at
        // entry 2. For e of 0 or less the test fails at once, so nothing is divided by it.
        const int64_t amplitude = kind == 288 ? va : i < ve ? ((ve - i) * va) / ve : 0;
        value = (int64_t{FixedSin(angle)} * amplitude) >> 16;
        break;
      }
    }
    Put16(p, value);
  }
  return true;
}
