// What the shell calls of the script engine.
#pragma once

void InitScriptEngine();
void ShutdownScriptEngine();
// Loads the script into the main context and starts it; 1 or 0.
int StartSystemScript(const char* name);
// One logic step of every context; 1 when the program must end.
int RunScriptsForFrame();
void SeedRandomA();
void SeedRandomMt();
