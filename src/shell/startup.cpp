#include "shell/startup.h"

int ExitStatusFromCode(int code) { return code == 0x6820 ? 0 : (code & 0xFF); }

int WinMain(void*, void*, const char*, int) { return 0xE813; }
int EngineInit() { return 0; }
void EngineShutdown() {}
