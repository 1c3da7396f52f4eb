// The engine's run flags. Written by the shell (start-up, the main window,
// the frame step); every subsystem that must know whether the engine runs or
// is closing reads them here.
#pragma once
#include <cstdint>

struct EngineRunState {
  int32_t EngineRunning = 0;
  int32_t ShutdownDue = 1;
  int32_t WindowClosing = 0;
  // The system-voice group played at shutdown (0: none); the menus' quit
  // command sets it.
  int32_t FarewellVoice = 0;
};
extern EngineRunState RunState;

inline int32_t& EngineRunning = RunState.EngineRunning;
inline int32_t& ShutdownDue = RunState.ShutdownDue;
inline int32_t& WindowClosing = RunState.WindowClosing;
inline int32_t& FarewellVoice = RunState.FarewellVoice;
