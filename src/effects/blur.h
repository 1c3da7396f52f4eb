// What the blur mode keeps between draws, for its tests and benchmarks.
#pragma once
#include <cstdint>

// The lead-in of a pass of strength k (0 to 2047): how many pixels ahead of
// the one it stores the pass reads; 0 outside that range.
int32_t BlurLeadIn(int32_t k);
// The width the working rows hold (0 before the first blur) and their
// release; the next blur takes them again.
int64_t BlurRowCapacity();
void ReleaseBlurRows();
