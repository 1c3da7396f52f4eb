// The unit of compiled code and the record a run handler gets.
#pragma once
#include <cstdint>

// 8 bytes, stored little-endian in compiled images.
struct CodeWord {
  uint8_t relocFlags;
  uint8_t operandCount;
  uint16_t type;  // bit 15 set: an operand word (OperandType); else a CommandTable row
  int32_t value;
};
static_assert(sizeof(CodeWord) == 8, "CodeWord is 8 bytes");

enum OperandType : uint16_t {
  ParamInt = 0x8000,
  ParamFloat = 0x8001,
  ParamString = 0x8002,
  ParamRegister = 0x8010,
  ParamRegisterFloat = 0x8011,
  ParamRegisterString = 0x8012,
  ParamPlaceholder = 0x8020,
  ParamLocal = 0x8110,
  ParamLocalFloat = 0x8111,
  ParamLocalString = 0x8112,
};

// Built by the VM for each run-handler call.
struct OperandCursor {
  int8_t nextOperand;
  int8_t operandCount;
  uint16_t row;
  uint32_t value;
};
static_assert(sizeof(OperandCursor) == 8, "OperandCursor is 8 bytes");

// A run handler; its return value is not used.
using RunHandler = void (*)(OperandCursor* cursor);

inline constexpr int kCommandRowCount = 408;
