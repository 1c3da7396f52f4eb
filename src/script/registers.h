// The register file shared by all contexts: 5000 registers of 4 bytes.
#pragma once
#include <cstdint>

inline constexpr int kRegisterCount = 5000;
extern int32_t RegisterFile[kRegisterCount];

inline constexpr int kQuitRequestRegister = 10;

// Checked access for indexes from scripts and files: out of range reads 0,
// writes nothing, and both log. Inline: the VM reads registers per command.
void LogBadRegister(int64_t index);
inline int32_t GetRegister(int64_t index) {
  if (static_cast<uint64_t>(index) < static_cast<uint64_t>(kRegisterCount)) return RegisterFile[index];
  LogBadRegister(index);
  return 0;
}
inline void SetRegister(int64_t index, int32_t value) {
  if (static_cast<uint64_t>(index) < static_cast<uint64_t>(kRegisterCount))
    RegisterFile[index] = value;
  else
    LogBadRegister(index);
}
