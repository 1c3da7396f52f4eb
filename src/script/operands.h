// Operand access for every run handler. Operands are the cursor's words at
// the top of the OperandStack, first operand lowest. A fetch past the last
// operand leaves the output alone, so a handler's defaults stay.
//
// Usage in a handler:
//   int32_t n = 0;                    // defaults first
//   cursor = GetNumberParam(cursor, &n);
//   char name[256] = "";
//   cursor = GetStringParam(cursor, name, sizeof name);
//   if (ReplayGuard()) return;
//   PushIntResult(cursor, n + 1);     // only after every fetch
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/code_word.h"
#include "script/registers.h"
#include "script/vm.h"

// Next operand as a NUL-terminated Shift-JIS string copied into out of
// capacity cap (cut at a whole character, always terminated when cap >= 1).
// A number names the register where a packed string starts; a register or
// local names it through its value; a pool string is copied from the pool.
// Packed strings never read past the register file.
OperandCursor* GetStringParam(OperandCursor* cursor, char* out, size_t cap);

// Number and string forms of any operand word, as the fetches convert them
// (used by formatters that take raw words). Return false for a kind without
// that form.
bool OperandWordAsNumber(const CodeWord& word, int32_t* out);
bool OperandWordAsString(const CodeWord& word, char* out, size_t cap);

// Copies the string packed in the register file from register `first` into
// out (cap bytes, whole characters, terminated); an index outside 0-4999 gives
// "" and a DebugLog line.
void ReadPackedString(int64_t first, char* out, size_t cap);

// Packs the NUL-terminated Shift-JIS s into the register file from register
// `first` on, the way ReadPackedString reads it back: four bytes a register,
// the first byte lowest, then the terminating zero; the bytes after it in the
// last register written are zero. Never past register 4999: a string that
// does not fit is cut at a whole character so that its zero still does.
// Returns the number of registers written; an index outside 0-4999 writes
// nothing, logs, and gives 0.
int WritePackedString(int64_t first, const char* s);

// True when a page replay runs and the running context is the replay's:
// most handlers then return without acting.
bool ReplayGuard();

// The page layer owns the replay state and hands the guard its two words:
// the skip flags (bit kSkipFlagReplay: a replay runs) and the replay
// context's record.
inline constexpr int32_t kSkipFlagReplay = 0x2;
// Until then no replay exists and nothing is guarded.
void SetReplayGuardSource(const int32_t* skipFlags, struct ChrRecord* const* replayContext);

// The stack run handlers take their operands from and push their results
// on: the VM's ParameterStack, except while the script compiler runs a
// handler to fold a constant expression on its own stack.
extern ParameterStackRecord* OperandStack;

// A cursor's operands: nextOperand runs up to operandCount. When a re-run
// instruction finds fewer words pending than it takes, the VM starts
// nextOperand below 0, one step per missing operand: those first operands
// are absent and the words present are the last ones. Operand n >= 0 sits at
// OperandStack position (pending count + n). A handler that takes a
// variable number of operands fetches while nextOperand < operandCount. The
// fetches are inline: every handler of every command goes through them.
inline const CodeWord* NextOperandWord(OperandCursor* cursor) {
  if (cursor->nextOperand >= cursor->operandCount) return nullptr;
  int n = cursor->nextOperand++;
  return n < 0 ? nullptr : &OperandStack->words[OperandStack->count + n];
}

// The number form of one operand word (the common kinds inline); fallback
// for a kind without one.
inline int32_t NumberOperandOr(const CodeWord& w, int32_t fallback) {
  if (w.type == ParamInt) return w.value;
  if (w.type == ParamRegister && static_cast<uint32_t>(w.value) < static_cast<uint32_t>(kRegisterCount))
    return RegisterFile[w.value];
  // Only this path needs the value in memory.
  int32_t v = fallback;
  OperandWordAsNumber(w, &v);
  return v;
}
inline void ReadNumberOperand(const CodeWord& w, int32_t* out) { *out = NumberOperandOr(w, *out); }

// Next operand as an int32: ints, floats (truncated), registers, locals.
// A kind without a number form (strings) is skipped and leaves *out alone.
// out may be null to skip the operand.
inline OperandCursor* GetNumberParam(OperandCursor* cursor, int32_t* out) {
  const CodeWord* w = NextOperandWord(cursor);
  if (w && out) ReadNumberOperand(*w, out);
  return cursor;
}

// Next operand word unchanged.
inline OperandCursor* GetRawParam(OperandCursor* cursor, CodeWord* out) {
  const CodeWord* w = NextOperandWord(cursor);
  if (w && out) *out = *w;
  return cursor;
}

// Push {type, value} on the OperandStack; dropped when 256 are pending.
inline void PushParameterWord(uint16_t type, int32_t value) {
  ParameterStackRecord& stack = *OperandStack;
  int32_t n = stack.count < 0 ? 0 : stack.count;
  if (n >= kParameterStackSize) return;
  stack.words[n] = CodeWord{0, 0, type, value};
  stack.count = n + 1;
}
inline OperandCursor* PushIntResult(OperandCursor* cursor, int32_t value) {
  PushParameterWord(ParamInt, value);
  return cursor;
}
inline OperandCursor* PushRegisterRef(OperandCursor* cursor, int32_t index) {
  PushParameterWord(ParamRegister, index);
  return cursor;
}
inline OperandCursor* PushLocalRef(OperandCursor* cursor, int32_t index) {
  PushParameterWord(ParamLocal, index);
  return cursor;
}

