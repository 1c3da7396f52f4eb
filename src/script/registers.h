// The register file shared by all contexts: 5000 registers of 4 bytes.
#pragma once
#include <cstdint>

inline constexpr int kRegisterCount = 5000;
// A field of the interpreter's state record (script/script_state.h).
extern int32_t (&RegisterFile)[kRegisterCount];

// Registers the engine itself reads or writes (mailboxes between the scripts
// and the engine); every other register belongs to the scripts.
inline constexpr int kTextSizeRegister = 8;     // mirrors the text size setting (global value 31)
inline constexpr int kSmoothTextRegister = 9;   // 1 = smooth text on (global value 32)
inline constexpr int kQuitRequestRegister = 10; // non-zero: the program ends at the next logic step
inline constexpr int kStartUpClearedRegister = 11;  // set to 0 at every start-up
inline constexpr int kMemorySaveRegister = 23;  // the memory-save settings word
inline constexpr int32_t kMemorySaveOnShutdown = 0x10000;  // its bit: push a memory save at shutdown
inline constexpr int kDisplayChangedRegister = 31;  // set to 1 when a display switch finished
inline constexpr int kSkipHoldRegister = 150;   // non-zero: skipping neither paces fast nor takes hot keys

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
