#include "script/operands.h"

#include <cstring>

#include "base/arith.h"
#include "base/checked.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "script/registers.h"
#include "script/vm.h"

// A cursor's operands: nextOperand runs up to operandCount. When a re-run
// instruction finds fewer words pending than it takes, the VM starts
// nextOperand below 0, one step per missing operand: those first operands are
// absent and the words present are the last ones. Operand n >= 0 sits at
// ParameterStack position (pending count + n).

namespace {

const uint32_t* guardSkipFlags;
ChrRecord* const* guardReplayContext;

inline const CodeWord* NextWord(OperandCursor* cursor, bool* present) {
  if (cursor->nextOperand >= cursor->operandCount) return nullptr;
  int n = cursor->nextOperand++;
  if (n < 0) {
    *present = false;
    return nullptr;
  }
  *present = true;
  return &ParameterStack.words[ParameterStack.count + n];
}

inline float FloatBits(int32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

// The register that names a packed string, for the kinds that have one.
bool StringRegisterOf(const CodeWord& w, int64_t* reg) {
  switch (w.type) {
    case ParamInt: *reg = w.value; return true;
    case ParamFloat: *reg = FloatToInt32(FloatBits(w.value)); return true;
    case ParamRegister: *reg = GetRegister(w.value); return true;
    case ParamRegisterFloat: *reg = FloatToInt32(FloatBits(GetRegister(w.value))); return true;
    case ParamLocal: *reg = GetLocal(VmState.contextId, w.value); return true;
    case ParamLocalFloat: *reg = FloatToInt32(FloatBits(GetLocal(VmState.contextId, w.value))); return true;
    default: return false;
  }
}

}  // namespace

bool OperandWordAsNumber(const CodeWord& w, int32_t* out) {
  switch (w.type) {
    case ParamInt: *out = w.value; return true;
    case ParamFloat: *out = FloatToInt32(FloatBits(w.value)); return true;
    case ParamRegister: *out = GetRegister(w.value); return true;
    case ParamRegisterFloat: *out = FloatToInt32(FloatBits(GetRegister(w.value))); return true;
    case ParamLocal: *out = GetLocal(VmState.contextId, w.value); return true;
    case ParamLocalFloat: *out = FloatToInt32(FloatBits(GetLocal(VmState.contextId, w.value))); return true;
    default: return false;
  }
}

void ReadPackedString(int64_t first, char* out, size_t cap) {
  if (cap == 0) return;
  if (first < 0 || first >= kRegisterCount) {
    LogBadIndex("RegisterFile", first, kRegisterCount);
    out[0] = 0;
    return;
  }
  const char* src = reinterpret_cast<const char*>(RegisterFile) + first * 4;
  size_t room = static_cast<size_t>(kRegisterCount - first) * 4;
  CopySjisBoundedN(out, cap, src, strnlen(src, room));
}

bool OperandWordAsString(const CodeWord& w, char* out, size_t cap) {
  if (w.type == ParamString) {
    if (cap == 0) return true;
    uint32_t off = static_cast<uint32_t>(w.value);
    if (!VmState.stringPool || off >= VmState.stringPoolSize) {
      DebugLog(0, 1, "String operand outside the pool (%d).\n", w.value);
      out[0] = 0;
      return true;
    }
    const char* src = VmState.stringPool + off;
    CopySjisBoundedN(out, cap, src, strnlen(src, VmState.stringPoolSize - off));
    return true;
  }
  int64_t reg;
  if (!StringRegisterOf(w, &reg)) return false;
  ReadPackedString(reg, out, cap);
  return true;
}

OperandCursor* GetNumberParam(OperandCursor* cursor, int32_t* out) {
  bool present;
  const CodeWord* w = NextWord(cursor, &present);
  if (w && out) OperandWordAsNumber(*w, out);
  return cursor;
}

OperandCursor* GetStringParam(OperandCursor* cursor, char* out, size_t cap) {
  bool present;
  const CodeWord* w = NextWord(cursor, &present);
  if (w && out) OperandWordAsString(*w, out, cap);
  return cursor;
}

OperandCursor* GetRawParam(OperandCursor* cursor, CodeWord* out) {
  bool present;
  const CodeWord* w = NextWord(cursor, &present);
  if (w && out) *out = *w;
  return cursor;
}

void PushParameterWord(uint16_t type, int32_t value) {
  if (ParameterStack.count < 0) ParameterStack.count = 0;
  if (ParameterStack.count >= kParameterStackSize) return;
  CodeWord& w = ParameterStack.words[ParameterStack.count++];
  w.relocFlags = 0;
  w.operandCount = 0;
  w.type = type;
  w.value = value;
}

OperandCursor* PushIntResult(OperandCursor* cursor, int32_t value) {
  PushParameterWord(ParamInt, value);
  return cursor;
}

OperandCursor* PushRegisterRef(OperandCursor* cursor, int32_t index) {
  PushParameterWord(ParamRegister, index);
  return cursor;
}

OperandCursor* PushLocalRef(OperandCursor* cursor, int32_t index) {
  PushParameterWord(ParamLocal, index);
  return cursor;
}

void SetReplayGuardSource(const uint32_t* skipFlags, ChrRecord* const* replayContext) {
  guardSkipFlags = skipFlags;
  guardReplayContext = replayContext;
}

bool ReplayGuard() {
  return guardSkipFlags && guardReplayContext && (*guardSkipFlags & 0x2) &&
         *guardReplayContext == VmState.contextChr;
}
