// Scrambler of flagged archive entries and save files.
#pragma once
#include <cstdint>

int SetScrambleKeyMode(int mode);
int SetTrailerWordMode(int mode);
// The argument is a value in mode 0 and a pointer to text in mode 1.
void DeriveScrambleKey(uintptr_t argument);
void DeriveTrailerWord(uintptr_t argument);
