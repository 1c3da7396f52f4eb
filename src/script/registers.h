// The register file shared by all contexts: 5000 registers of 4 bytes.
#pragma once
#include <cstdint>

inline constexpr int kRegisterCount = 5000;
extern int32_t RegisterFile[kRegisterCount];

inline constexpr int kQuitRequestRegister = 10;

// Checked access for indexes from scripts and files: out of range reads 0,
// writes nothing, and both log.
int32_t GetRegister(int64_t index);
void SetRegister(int64_t index, int32_t value);
