// The virtual machine: the current-context globals, the parameter stack, the
// local variables, the animation-context list and the per-step runner.
#pragma once
#include <cstdint>
#include <vector>

#include "script/code_word.h"
#include "script/event_word.h"
#include "script/script_engine.h"

struct ChrRecord;

// The word through which run handlers steer the VM. Cleared before each command.
enum : uint32_t {
  kVmYield = 0x01,
  kVmContextEnded = 0x40,
  kVmAbort = 0x80,
  kVmJump = 0x100,
  kVmRepeat = 0x200,
  // Any of these in the low byte stops the context for this logic step.
  kVmStopMask = 0xFD,
};
extern uint32_t& VmStatus;

// A code position inside one slot's code: the byte offset from the code start
// plus one, so that 0 can mean "none" while offset 0 stays a real position.
// Offsets of whole words only (multiples of 8). Stored records (saves, call
// frames) keep plain byte offsets; convert with the two helpers.
using CodePos = uint32_t;
inline constexpr CodePos kNoCodePos = 0;
inline CodePos CodePosFromOffset(int64_t byteOffset) {
  return byteOffset < 0 || byteOffset > 0x7FFFFFF0 ? kNoCodePos : static_cast<CodePos>(byteOffset + 1);
}
// -1 for none.
inline int32_t CodeOffsetFromPos(CodePos pos) { return pos == kNoCodePos ? -1 : static_cast<int32_t>(pos - 1); }
inline CodePos CodePosFromWordIndex(uint32_t word) { return word * 8u + 1u; }
inline uint32_t WordIndexFromCodePos(CodePos pos) { return (pos - 1u) >> 3; }

inline constexpr int32_t kMainContextId = 1500;
inline constexpr int kContextCount = 1501;  // context ids 0 to 1500

// The current-context globals. These tables are fields of the interpreter's
// state record (script/script_state.h), reached by their names.
struct VmStateRecord {
  int32_t contextId;       // 1500 for the main context
  ChrRecord* contextChr;   // its record
  int32_t slotNumber;      // its ScriptSlot number
  // The file name of the script last entered by a jump, call, return or
  // Connect of the running context; switching contexts leaves it alone.
  char scriptFileName[260];
  CodePos instructionStart;  // first word of the running instruction; the jump target
  CodePos nextInstruction;   // the word after the running command word
  int32_t switchValue;
  int32_t callStackIndex;
  // The running slot's string pool, for ParamString operands (their value is
  // the string's byte offset in the pool; -1 for none). Set by RunContext.
  const char* stringPool;
  uint32_t stringPoolSize;
};
extern VmStateRecord& VmState;

// The pending operand words: operands of the running instruction and results
// pushed for later commands of the same statement. (The script compiler
// folds constants on a stack of its own, script/operands.h.)
inline constexpr int kParameterStackSize = 256;
struct ParameterStackRecord {
  CodeWord words[kParameterStackSize];
  int32_t count;
};
extern ParameterStackRecord& ParameterStack;

// 64 locals per context id 0 to 1500; the block of one context is contiguous.
inline constexpr int kLocalCount = 64;
extern int32_t (&LocalVariables)[kContextCount][kLocalCount];
// Checked access (context id and index); out of range reads 0, writes nothing.
int32_t GetLocal(int64_t contextId, int64_t index);
void SetLocal(int64_t contextId, int64_t index, int32_t value);
int32_t* LocalAt(int64_t contextId, int64_t index);

// The Chr ids of the running animation contexts, in running order. Position i
// owns call stack i; the main context owns call stack 50.
inline constexpr int kMaxAnimContexts = 50;
struct AnimContextListRecord {
  int32_t ids[kMaxAnimContexts];
  int32_t count;
};
extern AnimContextListRecord& AnimContextList;
// Position of the Chr in the list, or -1.
int FindAnimContext(int32_t chrId);

// Runs one context from a code position until a handler stops it; writes the
// final VmStatus into *status and returns the position to continue at. Code
// has no end marker: a position of none, or one past the running slot's
// code, ends the context (ContextEnded; an animation context also leaves the
// list) with a DebugLog line.
CodePos RunContext(CodePos position, uint32_t* status);

// How many coming logic steps every script context spends only counting
// down a Wait (the main context and each animation context is at a Wait
// command whose count runs on; the step that ends the soonest is not
// counted): 0 when a context does anything else, or an event waits for the
// scripts. Nothing runs: it reads where the contexts stand.
int32_t QuietScriptSteps();

// What the dispatch loop needs to know of an instruction starting at a code
// word, worked out once when an image is loaded: the operand words from it
// up to the next command word (kDispatchRunUnknown when there are too many
// or the code ends first), and that command's operand count and inline form.
// A code of N words has N + 1 of these: the last stands for the position
// just past the code.
inline constexpr uint8_t kDispatchRunUnknown = 255;
struct DispatchWord {
  uint8_t run;
  uint8_t operands;  // the command word's count plus its row's left count, at most 127
  uint8_t inlineKind;
  uint8_t flags;  // kDispatch... bits
  uint16_t row;   // that command's row
  uint8_t statement;  // a StatementKind: the whole statement from here is run at once
  uint8_t unused;
  uint32_t statementIndex;  // its StatementForm (record 0, of no form, for the others)
};
// The command is followed directly by a statement end (";").
inline constexpr uint8_t kDispatchThenStatementEnd = 0x1;
// The command is an operator whose result an assignment ("=") takes next,
// and (second bit) a statement end follows that assignment.
inline constexpr uint8_t kDispatchThenAssign = 0x2;
inline constexpr uint8_t kDispatchThenAssignThenEnd = 0x4;

// The statements the dispatch loop runs whole, from their first operand word
// to their ";", when every operand is a constant, a register or a local
// (their indexes checked once here) and no handler of theirs has been
// replaced; anything else goes word by word.
enum StatementKind : uint8_t {
  kStatementNone,
  kStatementPastEnd,  // the position just past the code
  kStatementSet,      // x = a;
  kStatementSetOp,    // x = a op b;
  kStatementIf,       // If2 a
  kStatementIfOp,     // If2 a op b
  kStatementLoop,     // Loop a, "label"
  kStatementMarker,   // Else, Continue, Break
  kStatementEmpty,    // a command that does nothing, whatever its operands; a ";" alone
};
// Operand kinds of a StatementForm, two bits each (x, a, b from the lowest).
enum : uint8_t { kSimpleConstant = 0, kSimpleRegister = 1, kSimpleLocal = 2 };
inline constexpr uint8_t kSimpleUsesLocal = 0x40;
struct StatementForm {
  uint8_t kinds;       // operand kinds, and kSimpleUsesLocal
  uint8_t inlineKind;  // the operator's inline form; the marker search of Else, Continue, Break
  uint16_t row;        // the operator's or the structured command's row
  uint32_t next;       // the word after the statement's ";"
  RunHandler handler;  // the row's handler this form stands for
  int32_t x, a, b;     // target, operands; If2's and the markers' marker; Loop's label (pool offset)
  CodePos target;      // the jump target once found (none before)
};
// Both lists for a code of count words; poolSize is the size of its string
// pool.
void BuildDispatchWords(const CodeWord* code, uint32_t count, uint32_t poolSize, std::vector<DispatchWord>* out,
                        std::vector<StatementForm>* statements);

// Zeroes every VM table (registers, locals, stacks, list, state, EventWord).
// For tests; start-up resets the whole interpreter (ResetScriptEngine).
void ResetVm();
