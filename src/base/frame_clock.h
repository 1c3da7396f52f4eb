// The frame clock and the pacing state others read or restart. Written by
// the shell's main loop; the interpreter restarts the pacing after a long
// pause, the graphics device reads the vertical-blank wait and RedrawWait
// whether a frame was drawn since the last logic step.
#pragma once
#include <cstdint>

#include "platform/clock.h"

inline constexpr int32_t FramePeriod = 16;  // ms per logic step
inline constexpr int kLatenessRingSize = 8;

// The frame clock's reading in milliseconds (wraps in 32 bits; users
// subtract readings in 32-bit arithmetic).
inline uint32_t FrameClockReading() { return PlatformTicksMs(); }

struct LatenessRingState {
  int32_t entries[kLatenessRingSize];
  int32_t index;
  int32_t lastSum;
};

struct FrameClockState {
  int32_t LastFrameTime = 0;
  LatenessRingState LatenessRing = {};
  int32_t VsyncWait = 1;  // the present waits for the vertical blank
  int32_t FrameDrawn = 0;  // a frame was composed since the last logic step
};
extern FrameClockState FrameClock;

inline int32_t& LastFrameTime = FrameClock.LastFrameTime;
inline LatenessRingState& LatenessRing = FrameClock.LatenessRing;
inline int32_t& VsyncWait = FrameClock.VsyncWait;
inline int32_t& FrameDrawn = FrameClock.FrameDrawn;
