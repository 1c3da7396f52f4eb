/*
 * Binds the global register name to the interpreter's record and logs bad indexes.
 */
#include "script/registers.h"

#include "base/checked.h"
#include "script/script_state.h"

int32_t (&RegisterFile)[kRegisterCount] = ScriptEngine.vm.RegisterFile;

void LogBadRegister(int64_t index) { LogBadIndex("RegisterFile", index, kRegisterCount); }
