// The blur mode's lead-in table, for its tests.
#pragma once
#include <cstdint>

// The lead-in of a pass of strength k (0 to 2047): how many pixels ahead of
// the one it stores the pass reads; 0 outside that range.
int32_t BlurLeadIn(int32_t k);
