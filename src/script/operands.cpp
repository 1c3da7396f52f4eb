#include "script/operands.h"

#include <cstring>

#include "base/arith.h"
#include "base/checked.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "script/registers.h"
#include "script/script_state.h"
#include "script/vm.h"

ParameterStackRecord* OperandStack = &ScriptEngine.vm.ParameterStack;

namespace {

const int32_t* guardSkipFlags;
ChrRecord* const* guardReplayContext;

inline float FloatBits(int32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

// Copies the NUL-terminated string at src (at most `room` bytes readable)
// into out of capacity cap >= 1 in one pass: whole characters only (a lead
// byte without its trail is dropped), always terminated.
void CopyBoundedString(char* out, size_t cap, const char* src, size_t room) {
  const size_t limit = room < cap - 1 ? room : cap - 1;
  size_t i = 0;
  while (i < limit) {
    const uint8_t b = static_cast<uint8_t>(src[i]);
    if (b == 0) break;
    if (IsSjisLead(b)) {
      if (i + 1 >= limit || src[i + 1] == 0) break;
      out[i] = static_cast<char>(b);
      out[i + 1] = src[i + 1];
      i += 2;
    } else {
      out[i++] = static_cast<char>(b);
    }
  }
  out[i] = 0;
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
  CopyBoundedString(out, cap, src, room);
}

int WritePackedString(int64_t first, const char* s) {
  if (first < 0 || first >= kRegisterCount) {
    LogBadIndex("RegisterFile", first, kRegisterCount);
    return 0;
  }
  const size_t room = static_cast<size_t>(kRegisterCount - first) * 4;
  const size_t len = SjisCutLength(s, strnlen(s, room), room - 1);
  const size_t registers = len / 4 + 1;  // the zero always ends in the last one
  char* dst = reinterpret_cast<char*>(RegisterFile + first);
  std::memmove(dst, s, len);  // s may lie in the register file itself
  std::memset(dst + len, 0, registers * 4 - len);
  return static_cast<int>(registers);
}

bool OperandWordAsString(const CodeWord& w, char* out, size_t cap) {
  if (w.type == ParamString) {
    if (cap == 0) return true;
    uint32_t off = static_cast<uint32_t>(w.value);
    if (!VmState.stringPool || off >= VmState.stringPoolSize) {
      DebugLog(0, kLogScript, "String operand outside the pool (%d).\n", w.value);
      out[0] = 0;
      return true;
    }
    const char* src = VmState.stringPool + off;
    CopyBoundedString(out, cap, src, VmState.stringPoolSize - off);
    return true;
  }
  // The kinds with a number form name the register where the string starts.
  int32_t reg;
  if (!OperandWordAsNumber(w, &reg)) return false;
  ReadPackedString(reg, out, cap);
  return true;
}

OperandCursor* GetStringParam(OperandCursor* cursor, char* out, size_t cap) {
  const CodeWord* w = NextOperandWord(cursor);
  if (w && out) OperandWordAsString(*w, out, cap);
  return cursor;
}

void SetReplayGuardSource(const int32_t* skipFlags, ChrRecord* const* replayContext) {
  guardSkipFlags = skipFlags;
  guardReplayContext = replayContext;
}

bool ReplayGuard() {
  // A replay always has its context: without one nothing is guarded.
  return guardSkipFlags && guardReplayContext && (*guardSkipFlags & kSkipFlagReplay) && *guardReplayContext &&
         *guardReplayContext == VmState.contextChr;
}
