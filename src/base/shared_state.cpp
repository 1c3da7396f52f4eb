// The records that many subsystems read (base/run_state.h,
// base/frame_clock.h, base/input_state.h); the shell writes them.
#include "base/frame_clock.h"
#include "base/input_state.h"
#include "base/run_state.h"

EngineRunState RunState;
FrameClockState FrameClock;
InputLayerState InputLayer;
