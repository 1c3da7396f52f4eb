// What run handlers outside the interpreter may ask of it beyond their
// operands (script/operands.h): a call of a label of the running script and
// the return from it, each exactly as the Call and Return commands do them
// (the same call stack and frames, "Call stack over.\n" or
// "Call stack under.\n" with Abort), and the form names of files take in
// scripts.
#pragma once

void CallRunningLabel(const char* label);
void ReturnFromCall();

// Every ":" and "/" becomes "\", in place.
void NormalizeScriptPath(char* name);
