// What the present probe shares with the real-window benchmark: a file of
// these counters, named by an environment variable.
#pragma once
#include <stdint.h>

inline constexpr char kProbeFileVariable[] = "PRESENT_PROBE_FILE";

struct ProbeCounters {
  int64_t presents;  // presents made so far
  int64_t firstNs;   // CLOCK_MONOTONIC of the first, 0 before it
};
