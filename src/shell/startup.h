// Program entry, start-up and shutdown.
#pragma once
#include <cstdint>

int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);
// 0 for the normal end 0x6820, else the low byte of the code.
int ExitStatusFromCode(int code);
int EngineInit();
void EngineShutdown();
