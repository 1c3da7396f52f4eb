#include "script/script_state.h"

#include "base/reset.h"

ScriptEngineState ScriptEngine;

void ResetScriptEngine() {
  // Views of slots taken before must be taken again.
  const uint32_t generation = ScriptEngine.slots.ScriptSlotGeneration;
  ResetRecord(ScriptEngine);
  ScriptEngine.slots.ScriptSlotGeneration = generation + 1;
}
