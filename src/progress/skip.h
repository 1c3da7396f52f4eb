// The system mode word (skip and auto) and the page layer's frame break.
#pragma once
#include <cstdint>

inline constexpr int32_t kSkipFlagsInitial = 0x01000100;
// SkipFlags bit: skipping is requested (the replay bit 0x2 is named with the
// replay guard, script/operands.h).
inline constexpr int32_t kSkipFlagRequest = 0x400;
// The words live in the page layer's state record (progress/progress_state.h).
extern int32_t& SkipFlags;
// Set only by restoring a state; while non-zero the engine paces as skipping.
extern int32_t& SkipWord;
// Set at page ends while skipping; the frame step ends its logic steps early.
extern int32_t& BreakFlag;
extern int32_t& PageBreakInterval;

// op 1 ors the bits in, op 2 clears them, any other op replaces the word;
// then the active bits follow the requests (bit 0x8 is never cleared here).
void UpdateSkipFlags(int32_t bits, int32_t op);

// Puts these four words back as at program start (the rest of the page
// layer's record stays).
void ResetSkipState();

// More SkipFlags bits: skipping is active, auto mode is requested, active.
inline constexpr int32_t kSkipFlagActive = 0x800;
inline constexpr int32_t kSkipFlagAutoRequest = 0x4000000;
inline constexpr int32_t kSkipFlagAutoActive = 0x8000000;
