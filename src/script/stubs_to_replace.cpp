// Placeholder bodies until the interpreter lands; delete this file then.
#include "script/script_engine.h"

void InitScriptEngine() {}
void ShutdownScriptEngine() {}
int StartSystemScript(const char*) { return 0; }
