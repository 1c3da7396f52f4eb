// Operand access for every run handler. Operands are the cursor's words at
// the top of the ParameterStack, first operand lowest. A fetch past the last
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

// Next operand as an int32: ints, floats (truncated), registers, locals.
// A kind without a number form (strings) is skipped and leaves *out alone.
// out may be null to skip the operand.
OperandCursor* GetNumberParam(OperandCursor* cursor, int32_t* out);

// Next operand as a NUL-terminated Shift-JIS string copied into out of
// capacity cap (cut at a whole character, always terminated when cap >= 1).
// A number names the register where a packed string starts; a register or
// local names it through its value; a pool string is copied from the pool.
// Packed strings never read past the register file.
OperandCursor* GetStringParam(OperandCursor* cursor, char* out, size_t cap);

// Next operand word unchanged.
OperandCursor* GetRawParam(OperandCursor* cursor, CodeWord* out);

// Push {type, value} on the ParameterStack; dropped when 256 are pending.
OperandCursor* PushIntResult(OperandCursor* cursor, int32_t value);
OperandCursor* PushRegisterRef(OperandCursor* cursor, int32_t index);
OperandCursor* PushLocalRef(OperandCursor* cursor, int32_t index);
void PushParameterWord(uint16_t type, int32_t value);

// Number and string forms of any operand word, as the fetches convert them
// (used by formatters that take raw words). Return false for a kind without
// that form.
bool OperandWordAsNumber(const CodeWord& word, int32_t* out);
bool OperandWordAsString(const CodeWord& word, char* out, size_t cap);

// Copies the string packed in the register file from register `first` into
// out (cap bytes, whole characters, terminated); an index outside 0-4999 gives
// "" and a DebugLog line.
void ReadPackedString(int64_t first, char* out, size_t cap);

// True when a page replay runs and the running context is the replay's:
// most handlers then return without acting.
bool ReplayGuard();

// The page layer owns the replay state and hands the guard its two words:
// the skip flags (bit 0x2: a replay runs) and the replay context's record.
// Until then no replay exists and nothing is guarded.
void SetReplayGuardSource(const uint32_t* skipFlags, struct ChrRecord* const* replayContext);
