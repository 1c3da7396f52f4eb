/*
 * Draws pseudo-random numbers from two independent generators and does fixed-point trigonometry
 * from tables. Both generators keep their state in the interpreter's state record, reached here
 * through references. A Mersenne Twister draw tempers one word of a 624-word block and rebuilds
 * the block once it is used up, while the multiply-add generator stores its tempered output back
 * as its next state.
 */
#include "script/random.h"

#include <cmath>
#include <cstdlib>

#include "platform/clock.h"
#include "script/script_engine.h"
#include "script/script_state.h"

uint32_t& RandomAState = ScriptEngine.random.RandomAState;

namespace {

inline uint32_t Temper(uint32_t x) {
  x ^= x >> 11;
  x ^= (x << 7) & 0x9D2C5680u;
  x ^= (x << 15) & 0xEFC60000u;
  x ^= x >> 18;
  return x;
}

constexpr int kMtN = kMtStateWords;
constexpr int kMtM = 397;
// This module's part of the interpreter's state.
uint32_t (&mtState)[kMtN] = ScriptEngine.random.mtState;
int& mtIndex = ScriptEngine.random.mtIndex;

// Rebuilds the block in place. The wrapped indexes read words already renewed in this pass, as
// MT19937 needs: at i = 227 the second source is word (227 + 397) % 624 = 0.
void MtTwist() {
  for (int i = 0; i < kMtN; ++i) {
    uint32_t y = (mtState[i] & 0x80000000u) | (mtState[(i + 1) % kMtN] & 0x7FFFFFFFu);
    uint32_t v = mtState[(i + kMtM) % kMtN] ^ (y >> 1);
    if (y & 1) v ^= 0x9908B0DFu;
    mtState[i] = v;
  }
  mtIndex = 0;
}

struct TrigTables {
  int32_t angle[257][257];
  int32_t distance[257][257];
  TrigTables() {
    for (int x = 0; x <= 256; ++x)
      for (int y = 0; y <= 256; ++y) {
        // 10430.378 is 65536 / (2 * pi), so (1, 1) gives 8192, an eighth of a turn.
        angle[x][y] = static_cast<int32_t>(std::atan2(static_cast<double>(y), static_cast<double>(x)) *
                                               10430.37806021874 +
                                           0.5);
        distance[x][y] = static_cast<int32_t>(std::sqrt(static_cast<double>(x * x + y * y)) * 256.0 + 0.5);
      }
  }
};

const TrigTables& Tables() {
  static const TrigTables tables;
  return tables;
}

}  // namespace

uint32_t RandomAWideFrom(uint32_t& state, uint32_t n) {
  uint32_t x = state * 1103515245u + 12345u;
  x = Temper(x);
  // Stored before the second draw, which continues from it and supplies the low 16 bits under this
  // draw's high 16.
  state = x;
  return ((x & 0xFFFF0000u) + RandomAFrom(state, 65536)) % n;
}

FixedCosTableRecord::FixedCosTableRecord() {
  const double c = static_cast<double>(static_cast<float>(1.5707963267948966));
  for (int i = 0; i <= 4096; ++i)
    entries[i] = static_cast<int32_t>(std::trunc(std::cos(i * c * (1.0 / 4096.0)) * 65536.0));
}

void ResetRandomMt(uint32_t seed) {
  mtState[0] = seed;
  for (int i = 1; i < kMtN; ++i)
    mtState[i] = 1812433253u * (mtState[i - 1] ^ (mtState[i - 1] >> 30)) + static_cast<uint32_t>(i);
  mtIndex = kMtN;
}

uint32_t RandomMtNext() {
  // An index above 624 marks a state without a seed. ResetRandomMt leaves exactly 624, so the next
  // line twists before a word is used.
  if (mtIndex > kMtN) ResetRandomMt(5489);
  if (mtIndex >= kMtN) MtTwist();
  return Temper(mtState[mtIndex++]);
}

uint32_t RandomMt(uint32_t n) {
  uint32_t r = RandomMtNext();
  return n == 0 ? 0 : r % n;
}

uint32_t RandomSeedFromClock() {
  PlatformSystemTime t;
  PlatformGetSystemTimeUtc(&t);
  uint32_t ms = PlatformTicksMs();
  return static_cast<uint32_t>(t.year) + static_cast<uint32_t>(t.month) * t.day + ms +
         static_cast<uint32_t>(t.hour) * t.dayOfWeek - static_cast<uint32_t>(t.second) * t.minute;
}

void SeedRandomA() { RandomAState = RandomSeedFromClock(); }
void SeedRandomMt() { ResetRandomMt(RandomSeedFromClock()); }

int32_t FixedCosTableEntry(int index) { return index < 0 || index > 4096 ? 0 : FixedCosTableData()[index]; }

void FixedAtanDist(int32_t* angleOut, int32_t* distanceOut, int32_t x, int32_t y) {
  const TrigTables& t = Tables();
  uint64_t ax = static_cast<uint64_t>(std::llabs(static_cast<long long>(x)));
  uint64_t ay = static_cast<uint64_t>(std::llabs(static_cast<long long>(y)));
  int s = 0;
  while (ax >= (256ull << s) || ay >= (256ull << s)) ++s;
  uint64_t angle, distance;
  if (s == 0) {
    angle = static_cast<uint64_t>(t.angle[ax][ay]);
    distance = static_cast<uint64_t>(t.distance[ax][ay]);
  } else {
    // Bilinear interpolation, exact in 128 bits (the products outgrow 64
    // bits for long vectors).
    using u128 = unsigned __int128;
    // s is the smallest shift that brings both lengths below 256 steps, so X + 1 and Y + 1 stay
    // within the tables. For (1000, 0) s is 2, X is 250 and the distance is 64000 * 4 = 256000.
    const u128 e = u128(1) << s;
    const uint64_t X = ax >> s, Y = ay >> s;
    const u128 fx = ax & ((1ull << s) - 1), fy = ay & ((1ull << s) - 1);
    auto lerp = [&](auto value) {
      u128 r0 = value(X + 1, Y) * fx + value(X, Y) * (e - fx);
      u128 r1 = value(X + 1, Y + 1) * fx + value(X, Y + 1) * (e - fx);
      return r0 * (e - fy) + r1 * fy;
    };
    angle = static_cast<uint64_t>(lerp([&](uint64_t i, uint64_t j) { return u128(t.angle[i][j]); }) / e / e);
    u128 d = lerp([&](uint64_t i, uint64_t j) { return u128(t.distance[i][j]) << s; }) / e / e;
    distance = d > 0x7FFFFFFF ? 0x7FFFFFFFull : static_cast<uint64_t>(d);
  }
  uint32_t a = static_cast<uint32_t>(angle);
  // The tables cover one quadrant and mirroring gives the rest: (-1, -1) goes from 8192 to 24576
  // and then to 40960.
  if (x < 0) a = (32768u - a) & 0xFFFFu;
  if (y < 0) a = (0u - a) & 0xFFFFu;
  if (angleOut) *angleOut = static_cast<int32_t>(a);
  if (distanceOut) *distanceOut = static_cast<int32_t>(distance);
}
