// What run handlers outside the interpreter may ask of it beyond their
// operands (script/operands.h): a call of a label of the running script and
// the return from it, each exactly as the Call and Return commands do them
// (the same call stack and frames, "Call stack over.\n" or
// "Call stack under.\n" with Abort), and the form names of files take in
// scripts.
#pragma once
#include <cstdint>

void CallRunningLabel(const char* label);
void ReturnFromCall();
// The same call to a code position of a loaded script (its slot number):
// the return frame behind the running command, then the running context
// moves there. 1 when it moved; 0 when the stack is full ("Call stack
// over.\n", Abort), the slot has no script or the running script's name
// does not fit a frame (logged).
int CallRunningAt(int slotNumber, uint32_t position);

// Every ":" and "/" becomes "\", in place.
void NormalizeScriptPath(char* name);
