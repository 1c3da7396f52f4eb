// The two random generators and the table-driven fixed-point trigonometry
// (65536 angle units per turn).
#pragma once
#include <cstdint>

// The multiply-add generator's whole state; other subsystems may read and
// replace it. A field of the interpreter's state record (script/script_state.h).
extern uint32_t& RandomAState;
// The MT19937 state's size in words.
inline constexpr int kMtStateWords = 624;

// 0 to n - 1 (n taken as unsigned; 0 gives 0 and still draws).
uint32_t RandomA(uint32_t n);
// MT19937; before any seeding the first draw seeds with 5489.
void ResetRandomMt(uint32_t seed);
uint32_t RandomMt(uint32_t n);
// The next raw 32-bit MT19937 output.
uint32_t RandomMtNext();

// SeedRandomA and SeedRandomMt (declared in script/script_engine.h) seed
// from the system time and the millisecond clock.
uint32_t RandomSeedFromClock();

// 16.16 fixed point (65536 = 1.0); only the low 16 bits of the angle count.
int32_t FixedCos(int32_t angle);
int32_t FixedSin(int32_t angle);
// Direction of (x, y) in 0 to 65535 (0 along +x, 16384 along +y) and its
// length x 256 (limited to INT32_MAX); either output may be null.
void FixedAtanDist(int32_t* angleOut, int32_t* distanceOut, int32_t x, int32_t y);

// Entries of the quarter-wave cosine table (0 to 4096), for tests.
int32_t FixedCosTableEntry(int index);
