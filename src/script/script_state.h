// The interpreter's whole state in one record with one reset. The tables
// keep their names: each module's header declares references to its fields
// (RegisterFile, VmState, CallStack, ...), so adding a global is adding a
// field here, and ResetScriptEngine puts all of it back.
#pragma once
#include <cstdint>

#include "script/code_word.h"
#include "script/flow.h"
#include "script/random.h"
#include "script/registers.h"
#include "script/script_slots.h"
#include "script/vm.h"

// The VM (script/vm.h, script/registers.h, script/event_word.h).
struct VmTables {
  int32_t RegisterFile[kRegisterCount] = {};
  uint32_t VmStatus = 0;
  VmStateRecord VmState = {};
  ParameterStackRecord ParameterStack = {};
  int32_t LocalVariables[kContextCount][kLocalCount] = {};
  AnimContextListRecord AnimContextList = {};
  uint32_t EventWord = 0;
};

// Flow control (script/flow.h).
struct FlowTables {
  CallFrame CallStack[kCallStackCount][kCallStackFrames] = {};
  uint32_t CallStackDepth[kCallStackCount] = {};
  bool LoopActive[kContextCount] = {};
  ForceJumpSlot ForceJumpSlots[kForceJumpSlotCount] = {};
  JumpReservation JumpReservations[kJumpReservationCount] = {};
  // DebugT's clock: the reading at its last call.
  bool debugClockStarted = false;
  uint32_t debugClockLast = 0;
};

// Loaded scripts (script/script_slots.h).
struct ScriptSlotTables {
  ScriptSlot fixed[kFixedScriptSlots + 1];  // index 1..31
  ScriptSlot cache[kCacheScriptSlots + 1];  // index k is slot -k
  // Cache indexes, most recent first, packed at the front; 0 = empty.
  int32_t cacheOrder[kCacheScriptSlots + 1] = {};
  uint32_t ScriptSlotGeneration = 0;
  ScriptLoadProblem lastLoadProblem;
};

// The random generators (script/random.h).
struct RandomTables {
  uint32_t RandomAState = 0;
  uint32_t mtState[kMtStateWords] = {};
  int mtIndex = kMtStateWords + 1;  // unseeded
};

struct ScriptEngineState {
  VmTables vm;
  FlowTables flow;
  ScriptSlotTables slots;
  RandomTables random;
  // The placeholder run handler logs each row once.
  bool placeholderLogged[kCommandRowCount] = {};
};
extern ScriptEngineState ScriptEngine;

// Back to the state of a fresh process: every register, stack, slot and
// generator.
void ResetScriptEngine();
