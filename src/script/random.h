// The two random generators and the table-driven fixed-point trigonometry
// (65536 angle units per turn).
#pragma once
#include <cstdint>

// The multiply-add generator's whole state; other subsystems may read and
// replace it. A field of the interpreter's state record (script/script_state.h).
extern uint32_t& RandomAState;
// The MT19937 state's size in words.
inline constexpr int kMtStateWords = 624;

// 0 to n - 1 (n taken as unsigned; 0 gives 0 and still draws). Inline, with
// powers of two masked rather than divided: the chip pass draws several a
// particle. RandomAFrom draws from a copy of the state that the caller
// keeps in a local and stores back, so that a loop of draws between stores
// to memory need not reload it.
uint32_t RandomAWideFrom(uint32_t& state, uint32_t n);  // n above 65536: two draws
inline uint32_t RandomAFrom(uint32_t& state, uint32_t n) {
  if (n > 65536) return RandomAWideFrom(state, n);
  uint32_t x = state * 1103515245u + 12345u;
  x ^= x >> 11;
  x ^= (x << 7) & 0x9D2C5680u;
  x ^= (x << 15) & 0xEFC60000u;
  x ^= x >> 18;
  state = x;
  if (n == 0) return 0;
  if ((n & (n - 1)) == 0) return (x >> 16) & (n - 1);
  return (x >> 16) % n;
}
inline uint32_t RandomA(uint32_t n) { return RandomAFrom(RandomAState, n); }
// MT19937; before any seeding the first draw seeds with 5489.
void ResetRandomMt(uint32_t seed);
uint32_t RandomMt(uint32_t n);
// The next raw 32-bit MT19937 output.
uint32_t RandomMtNext();

// SeedRandomA and SeedRandomMt (declared in script/script_engine.h) seed
// from the system time and the millisecond clock.
uint32_t RandomSeedFromClock();

// 16.16 fixed point (65536 = 1.0); only the low 16 bits of the angle count.
// Inline over the quarter-wave table, made at its first use.
struct FixedCosTableRecord {
  int32_t entries[4097];
  FixedCosTableRecord();
};
inline const int32_t* FixedCosTableData() {
  static const FixedCosTableRecord table;
  return table.entries;
}
// Without a branch on the quadrant (angles are often random, so a branch
// would be mispredicted): quadrants 1 and 3 read the table backwards,
// quadrants 1 and 2 negate.
inline int32_t FixedCos(int32_t angle) {
  const int32_t* t = FixedCosTableData();
  const uint32_t a = static_cast<uint32_t>(angle) & 0xFFFFu;
  const uint32_t quadrant = a >> 14, step = (a & 0x3FFFu) >> 2;
  const int32_t v = t[quadrant & 1 ? 4096 - step : step];
  const int32_t negate = -static_cast<int32_t>(((quadrant + 1) >> 1) & 1);
  return (v ^ negate) - negate;
}
inline int32_t FixedSin(int32_t angle) { return FixedCos(static_cast<int32_t>(static_cast<uint32_t>(angle) - 16384u)); }
// Direction of (x, y) in 0 to 65535 (0 along +x, 16384 along +y) and its
// length x 256 (limited to INT32_MAX); either output may be null.
void FixedAtanDist(int32_t* angleOut, int32_t* distanceOut, int32_t x, int32_t y);

// Entries of the quarter-wave cosine table (0 to 4096), for tests.
int32_t FixedCosTableEntry(int index);
