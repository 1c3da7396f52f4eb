#include "script/vm.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/reset.h"
#include "base/run_state.h"
#include "graphics/chr.h"
#include "platform/window.h"
#include "progress/pending_load.h"
#include "script/chr_scripts.h"
#include "script/command_handlers.h"
#include "script/command_table.h"
#include "script/expressions.h"
#include "script/flow.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/script_slots.h"
#include "script/script_state.h"

uint32_t& VmStatus = ScriptEngine.vm.VmStatus;
VmStateRecord& VmState = ScriptEngine.vm.VmState;
ParameterStackRecord& ParameterStack = ScriptEngine.vm.ParameterStack;
int32_t (&LocalVariables)[kContextCount][kLocalCount] = ScriptEngine.vm.LocalVariables;
AnimContextListRecord& AnimContextList = ScriptEngine.vm.AnimContextList;
uint32_t& EventWord = ScriptEngine.vm.EventWord;

namespace {

constexpr uint32_t kQuitPollCommands = 4096;

// The platform's quit request seen by a context that has run for a long
// time: the quit request register ends the run at the next logic step, the
// way Alt+F4 does, and the context yields until then.
[[gnu::noinline, gnu::cold]] bool QuitRequestedWhileRunning() {
  if (!PlatformQuitRequested()) return false;
  DebugLog(0, kLogScript, "Script context %d still running after a quit request; the step ends.\n", VmState.contextId);
  SetRegister(kQuitRequestRegister, 1);
  return true;
}

inline bool IsEngineRunning() { return EngineRunning != 0; }

// A load that ILoad or ILoadCall requests through the EventWord is applied
// by the save layer's RunPendingLoad, which clears the pending bit.
void RunPendingLoadHook() { RunPendingLoad(); }

// The code the running context executes, bound from its slot; taken again
// when the running slot number changes or any slot's sections change.
struct BoundCode {
  const CodeWord* words = nullptr;
  const DispatchWord* dispatch = nullptr;  // count + 1 of them
  StatementForm* statements = nullptr;
  ScriptSlot* record = nullptr;
  uint32_t count = 0;
  int32_t slot = 0;
  uint32_t generation = 0;
};

void BuildSlotDispatch(ScriptSlot* slot);

BoundCode Bind() {
  // Without a slot there is no word to run: only the position past the end.
  static const DispatchWord kPastEnd{kDispatchRunUnknown, 0, 0, 0, 0, kStatementPastEnd, 0, 0};
  static StatementForm noForm{};
  BoundCode code;
  code.slot = VmState.slotNumber;
  code.generation = ScriptSlotGeneration;
  code.dispatch = &kPastEnd;
  code.statements = &noForm;
  ScriptSlot* slot = VmState.slotNumber ? GetScriptSlot(VmState.slotNumber) : nullptr;
  if (!slot) {
    if (VmState.slotNumber) DebugLog(0, kLogScript, "Script context %d: no script in slot %d.\n", VmState.contextId, VmState.slotNumber);
    VmState.stringPool = nullptr;
    VmState.stringPoolSize = 0;
    return code;
  }
  // A slot whose sections were set up without the loader gets its records here.
  if (slot->dispatch.size() != static_cast<size_t>(slot->codeWordCount) + 1 || slot->statements.empty())
    BuildSlotDispatch(slot);
  code.words = slot->code;
  code.record = slot;
  code.count = slot->codeWordCount;
  code.dispatch = slot->dispatch.data();
  code.statements = slot->statements.data();
  VmState.stringPool = slot->pool;
  VmState.stringPoolSize = slot->poolSize;
  return code;
}

// The rows the dispatch loop runs inline, by the handler the row had when
// the table was made: a row whose handler has been replaced since goes
// through its handler. Each inline form does what its handler does when
// all its operands are present.
enum FastKind : uint8_t {
  kFastNone,
  kFastStatementEnd,
  kFastAssign,
  kFastAdd,
  kFastSubtract,
  kFastMultiply,
  kFastShiftLeft,
  kFastShiftRight,
  kFastLessEqual,
  kFastLess,
  kFastGreaterEqual,
  kFastGreater,
  kFastEqual,
  kFastNotEqual,
  kFastBitAnd,
  kFastBitXor,
  kFastBitOr,
  kFastLogicalAnd,
  kFastLogicalOr,
  // Structured rows: they may jump within the slot.
  kFastIf2,
  kFastElse,
  kFastContinue,
  kFastBreak,
  kFastLoop,
};

FastKind FastKindOf(RunHandler h) {
  struct {
    RunHandler handler;
    FastKind kind;
  } const known[] = {
      {RunStatementEnd, kFastStatementEnd}, {RunAssign, kFastAssign},       {RunAdd, kFastAdd},
      {RunSubtract, kFastSubtract},         {RunMultiply, kFastMultiply},   {RunShiftLeft, kFastShiftLeft},
      {RunShiftRight, kFastShiftRight},     {RunLessEqual, kFastLessEqual}, {RunLess, kFastLess},
      {RunGreaterEqual, kFastGreaterEqual}, {RunGreater, kFastGreater},     {RunEqual, kFastEqual},
      {RunNotEqual, kFastNotEqual},         {RunBitAnd, kFastBitAnd},       {RunBitXor, kFastBitXor},
      {RunBitOr, kFastBitOr},               {RunLogicalAnd, kFastLogicalAnd}, {RunLogicalOr, kFastLogicalOr},
      {RunIf2, kFastIf2},                   {RunElse, kFastElse},           {RunContinue, kFastContinue},
      {RunBreak, kFastBreak},               {RunLoop, kFastLoop},
  };
  for (const auto& k : known)
    if (k.handler == h) return k.kind;
  return kFastNone;
}

// Per row: its left operand count, and the inline form with the handler it
// stands for.
struct RowDispatch {
  RunHandler handler;
  uint8_t leftCount;
  FastKind kind;
};
struct RowDispatchTable {
  RowDispatch of[kCommandRowCount];
  RowDispatchTable() {
    for (int i = 0; i < kCommandRowCount; ++i) {
      of[i].handler = CommandRunHandlers[i];
      of[i].leftCount = static_cast<uint8_t>(CommandTable[i].leftCount);
      of[i].kind = FastKindOf(CommandRunHandlers[i]);
    }
  }
};
// The command table is constant data and the handler column is constant
// initialised, so this may read both at start-up.
const RowDispatchTable rowDispatch;

const RowDispatch& statementEnd = rowDispatch.of[RowStatementEnd];
const RowDispatch& assignRow = rowDispatch.of[RowAssign];

// The operand count a command word gives its handler.
inline int OperandCountOf(const CodeWord& command) {
  const int n = command.operandCount + rowDispatch.of[command.type].leftCount;
  return n > kMaxOperands ? kMaxOperands : n;
}

// A binary operator over the operands at base and base + 1; its result takes
// the first operand's place.
template <class Op>
inline int32_t RunBinaryInline(const CodeWord* in, CodeWord* base) {
  const int32_t a = NumberOperandOr(in[0], 0);
  const int32_t b = NumberOperandOr(in[1], 0);
  const int32_t r = Op::Of(a, b);
  base[0] = CodeWord{0, 0, ParamInt, r};
  return r;
}

// "=": StoreAssignment with a register target in range done here.
inline void AssignInline(uint16_t type, int32_t value, int32_t b) {
  if (type == ParamRegister && static_cast<uint32_t>(value) < static_cast<uint32_t>(kRegisterCount)) {
    RegisterFile[value] = b;
  } else {
    const CodeWord target{0, 0, type, value};
    StoreAssignment(target, b);
  }
}

// A structured row moves the running context within its slot, as its
// handler does through JumpRunning.
inline CodePos JumpInline(CodePos target) {
  VmState.instructionStart = target;
  if (VmState.contextChr) VmState.contextChr->scriptSlot = VmState.slotNumber;
  VmStatus |= kVmJump;
  return target;
}

// The operand count an inline form is written for; other counts go through
// the handler. -1: any.
int InlineOperandCount(FastKind kind) {
  switch (kind) {
    case kFastNone: return -2;
    case kFastStatementEnd: return -1;
    case kFastElse:
    case kFastContinue:
    case kFastBreak: return 1;
    default: return 2;
  }
}

inline CodePos MarkerJumpInline(ScriptSlot* slot, MarkerSearch search, const CodeWord& marker, CodePos after) {
  const int32_t m = NumberOperandOr(marker, -1);
  const CodePos target = MarkerJumpTarget(slot, search, m);
  return target != kNoCodePos ? JumpInline(target) : after;
}

// Runs an inline row whose operands all are pending: they are the words
// below *sp (the stack count, kept by the caller), and the same words are at
// in (the code words before the command when they all came from there).
// Returns the position to go on at.
// An operator's result is also left in *result.
inline CodePos RunRowInline(FastKind kind, int n, int32_t* sp, const CodeWord* in, CodePos after, ScriptSlot* slot,
                            int32_t* result) {
  CodeWord* base = ParameterStack.words + (*sp - n);
  // The commonest rows first, as tests rather than through the jump table:
  // a run of scripts mixes them, and tests are predicted better.
  if (kind == kFastAdd) {
    *result = RunBinaryInline<AddOp>(in, base);
    *sp -= 1;
    return after;
  }
  if (kind == kFastAssign) {
    const uint16_t targetType = in[0].type;
    const int32_t targetValue = in[0].value;
    const int32_t b = NumberOperandOr(in[1], 0);
    AssignInline(targetType, targetValue, b);
    base[0] = CodeWord{0, 0, ParamInt, b};
    *sp -= 1;
    return after;
  }
  if (kind == kFastStatementEnd) {
    *sp = 0;
    return after;
  }
  switch (kind) {
    case kFastElse: *sp -= 1; return MarkerJumpInline(slot, kMarkerEndIf, in[0], after);
    case kFastContinue: *sp -= 1; return MarkerJumpInline(slot, kMarkerContinue, in[0], after);
    case kFastBreak: *sp -= 1; return MarkerJumpInline(slot, kMarkerBreak, in[0], after);
    case kFastLoop: {
      *sp -= 2;
      ParameterStack.count = *sp;
      const CodePos target = RunLoopOperands(base[0], base[1], slot);
      return target != kNoCodePos ? target : after;
    }
    case kFastIf2: {
      const int32_t m = NumberOperandOr(in[0], -1);
      const int32_t cond = NumberOperandOr(in[1], 0);
      *sp -= 2;
      if (cond != 0) return after;
      const CodePos target = MarkerJumpTarget(slot, kMarkerElseOrEndIf, m);
      return target != kNoCodePos ? JumpInline(target) : after;
    }
    case kFastSubtract: *result = RunBinaryInline<SubtractOp>(in, base); break;
    case kFastMultiply: *result = RunBinaryInline<MultiplyOp>(in, base); break;
    case kFastShiftLeft: *result = RunBinaryInline<ShiftLeftOp>(in, base); break;
    case kFastShiftRight: *result = RunBinaryInline<ShiftRightOp>(in, base); break;
    case kFastLessEqual: *result = RunBinaryInline<LessEqualOp>(in, base); break;
    case kFastLess: *result = RunBinaryInline<LessOp>(in, base); break;
    case kFastGreaterEqual: *result = RunBinaryInline<GreaterEqualOp>(in, base); break;
    case kFastGreater: *result = RunBinaryInline<GreaterOp>(in, base); break;
    case kFastEqual: *result = RunBinaryInline<EqualOp>(in, base); break;
    case kFastNotEqual: *result = RunBinaryInline<NotEqualOp>(in, base); break;
    case kFastBitAnd: *result = RunBinaryInline<BitAndOp>(in, base); break;
    case kFastBitXor: *result = RunBinaryInline<BitXorOp>(in, base); break;
    case kFastBitOr: *result = RunBinaryInline<BitOrOp>(in, base); break;
    case kFastLogicalAnd: *result = RunBinaryInline<LogicalAndOp>(in, base); break;
    case kFastLogicalOr: *result = RunBinaryInline<LogicalOrOp>(in, base); break;
    default: break;
  }
  *sp -= 1;
  return after;
}

// A context whose position is none or past its code ends: the main context
// ends the program, an animation context leaves the list.
CodePos EndContextAt(CodePos pos, uint32_t* status, const char* why) {
  DebugLog(0, kLogScript, "Script context %d %s (script [%.32s], position %d); it ends.\n", VmState.contextId, why,
           VmState.contextChr ? VmState.contextChr->scriptName : "", CodeOffsetFromPos(pos));
  if (VmState.contextId != kMainContextId) DetachChrScript(VmState.contextId);
  VmStatus = kVmContextEnded;
  *status = kVmContextEnded;
  return kNoCodePos;
}

}  // namespace

namespace {

// The kind of an operand word a whole statement can read without looking
// again, or -1.
int SimpleKindOf(const CodeWord& w) {
  if (w.type == ParamInt) return kSimpleConstant;
  if (w.type == ParamRegister && static_cast<uint32_t>(w.value) < static_cast<uint32_t>(kRegisterCount))
    return kSimpleRegister;
  if (w.type == ParamLocal && static_cast<uint32_t>(w.value) < static_cast<uint32_t>(kLocalCount))
    return kSimpleLocal;
  return -1;
}

bool IsBinaryKind(uint8_t kind) { return kind >= kFastAdd && kind <= kFastLogicalOr; }

// The statement whose first operand word is at, when the dispatch loop can
// run it whole; its words are the run before the command at c.
bool MatchStatement(const CodeWord* code, uint32_t count, uint32_t poolSize, const std::vector<DispatchWord>& d,
                    uint32_t at, StatementKind* kind, StatementForm* f) {
  const uint32_t run = d[at].run;
  const uint32_t c = at + run;
  auto isEnd = [&](uint32_t i) { return i < count && code[i].type == RowStatementEnd; };
  auto isRow = [&](uint32_t i, uint16_t row, uint8_t operands) {
    return i < count && code[i].type == row && OperandCountOf(code[i]) == operands;
  };
  auto simple = [&](uint32_t i, int* k) { return (*k = SimpleKindOf(code[i])) >= 0; };
  const uint8_t rowKind = rowDispatch.of[d[at].row].kind;
  int kx = kSimpleConstant, ka = kSimpleConstant, kb = kSimpleConstant;
  *f = StatementForm{};
  // A command that does nothing and its ";", or a ";" alone (after a
  // command run through its handler): what stays is an empty stack.
  if ((rowDispatch.of[d[at].row].handler == EmptyRunHandler && isEnd(c + 1)) || rowKind == kFastStatementEnd) {
    *kind = kStatementEmpty;
    f->row = d[at].row;
    f->next = rowKind == kFastStatementEnd ? c + 1 : c + 2;
    return true;
  }
  const bool binary = IsBinaryKind(rowKind) && d[at].operands == 2;
  if (run == 3 && binary && isRow(c + 1, RowAssign, 2) && rowDispatch.of[RowAssign].kind == kFastAssign &&
      isEnd(c + 2) && simple(at, &kx) && kx != kSimpleConstant && simple(at + 1, &ka) && simple(at + 2, &kb)) {
    *kind = kStatementSetOp;
    f->next = c + 3;
  } else if (run == 2 && rowKind == kFastAssign && d[at].operands == 2 && isEnd(c + 1) && simple(at, &kx) &&
             kx != kSimpleConstant && simple(at + 1, &ka)) {
    *kind = kStatementSet;
    f->next = c + 2;
  } else if (run == 3 && binary && isRow(c + 1, RowIf2, 2) && rowDispatch.of[RowIf2].kind == kFastIf2 &&
             isEnd(c + 2) && code[at].type == ParamInt && simple(at + 1, &ka) && simple(at + 2, &kb)) {
    *kind = kStatementIfOp;
    f->next = c + 3;
  } else if (run == 2 && rowKind == kFastIf2 && d[at].operands == 2 && isEnd(c + 1) && code[at].type == ParamInt &&
             simple(at + 1, &ka)) {
    *kind = kStatementIf;
    f->next = c + 2;
  } else if (run == 2 && rowKind == kFastLoop && d[at].operands == 2 && isEnd(c + 1) && simple(at, &ka) &&
             code[at + 1].type == ParamString && static_cast<uint32_t>(code[at + 1].value) < poolSize) {
    *kind = kStatementLoop;
    f->next = c + 2;
    f->a = code[at].value;
    f->x = code[at + 1].value;
    f->kinds = static_cast<uint8_t>(ka << 2 | (ka == kSimpleLocal ? kSimpleUsesLocal : 0));
    f->row = d[at].row;
    return true;
  } else if (run == 1 && (rowKind == kFastElse || rowKind == kFastContinue || rowKind == kFastBreak) &&
             d[at].operands == 1 && isEnd(c + 1) && code[at].type == ParamInt) {
    *kind = kStatementMarker;
    f->next = c + 2;
    f->x = code[at].value;
    f->row = d[at].row;
    f->inlineKind = static_cast<uint8_t>(rowKind == kFastElse       ? kMarkerEndIf
                                         : rowKind == kFastContinue ? kMarkerContinue
                                                                    : kMarkerBreak);
    return true;
  } else {
    return false;
  }
  // The assignments and If2: x (or the marker), a and, with an operator, b.
  f->row = d[at].row;
  f->inlineKind = rowKind;
  f->x = code[at].value;
  f->a = code[at + 1].value;
  if (run == 3) f->b = code[at + 2].value;
  const bool local = kx == kSimpleLocal || ka == kSimpleLocal || (run == 3 && kb == kSimpleLocal);
  f->kinds = static_cast<uint8_t>(kx | ka << 2 | kb << 4 | (local ? kSimpleUsesLocal : 0));
  return true;
}

}  // namespace

void BuildDispatchWords(const CodeWord* code, uint32_t count, uint32_t poolSize, std::vector<DispatchWord>* out,
                        std::vector<StatementForm>* statements) {
  const DispatchWord unknown{kDispatchRunUnknown, 0, kFastNone, 0, 0, kStatementNone, 0, 0};
  out->assign(count + 1, unknown);
  (*out)[count].statement = kStatementPastEnd;
  // Record 0 stands for no form: every word has one to look at.
  statements->assign(1, StatementForm{});
  uint32_t run = kDispatchRunUnknown;  // none: the code ends first
  const CodeWord* command = nullptr;
  for (uint32_t i = count; i-- > 0;) {
    if (code[i].type & 0x8000) {
      if (run < kDispatchRunUnknown) ++run;
    } else {
      run = 0;
      command = &code[i];
    }
    if (run >= kDispatchRunUnknown || !command || command->type >= kCommandRowCount) continue;
    DispatchWord& d = (*out)[i];
    d.run = static_cast<uint8_t>(run);
    d.operands = static_cast<uint8_t>(OperandCountOf(*command));
    const FastKind kind = rowDispatch.of[command->type].kind;
    const int wants = InlineOperandCount(kind);
    d.inlineKind = wants == -1 || wants == d.operands ? kind : kFastNone;
    d.row = command->type;
    const uint32_t next = static_cast<uint32_t>(command - code) + 1;
    if (next < count && code[next].type == RowStatementEnd) d.flags |= kDispatchThenStatementEnd;
    if (d.inlineKind >= kFastAdd && d.inlineKind <= kFastLogicalOr && next < count && code[next].type == RowAssign &&
        OperandCountOf(code[next]) == 2 && rowDispatch.of[RowAssign].kind == kFastAssign) {
      d.flags |= kDispatchThenAssign;
      if (next + 1 < count && code[next + 1].type == RowStatementEnd) d.flags |= kDispatchThenAssignThenEnd;
    }
  }
  // Whole statements, in code order.
  for (uint32_t i = 0; i < count; ++i) {
    if ((*out)[i].run == kDispatchRunUnknown) continue;
    StatementKind kind;
    StatementForm form;
    if (!MatchStatement(code, count, poolSize, *out, i, &kind, &form)) continue;
    form.handler = rowDispatch.of[form.row].handler;
    (*out)[i].statement = kind;
    (*out)[i].statementIndex = static_cast<uint32_t>(statements->size());
    statements->push_back(form);
  }
}

int32_t* LocalAt(int64_t contextId, int64_t index) {
  if (contextId < 0 || contextId >= kContextCount) {
    LogBadIndex("LocalVariables context", contextId, kContextCount);
    return nullptr;
  }
  return CheckedAt(LocalVariables[contextId], index, "LocalVariables");
}

int32_t GetLocal(int64_t contextId, int64_t index) {
  int32_t* p = LocalAt(contextId, index);
  return p ? *p : 0;
}

void SetLocal(int64_t contextId, int64_t index, int32_t value) {
  if (int32_t* p = LocalAt(contextId, index)) *p = value;
}

int FindAnimContext(int32_t chrId) {
  for (int i = 0; i < AnimContextList.count && i < kMaxAnimContexts; ++i)
    if (AnimContextList.ids[i] == chrId) return i;
  return -1;
}

namespace {

void BuildSlotDispatch(ScriptSlot* slot) {
  BuildDispatchWords(slot->code, slot->codeWordCount, slot->poolSize, &slot->dispatch, &slot->statements);
}

// What whole statements need of the running context, taken again after
// every handler (a handler may change any of it).
struct ContextView {
  int32_t* locals;  // its local variables; null for an id without them
  ChrRecord* chr;
  int32_t id;
  uint8_t missing;  // kSimpleUsesLocal when there are no locals
  bool loops;  // Loop may count here: a record, an id with a loop flag, the bound slot's pool
};

inline ContextView ViewContext(const BoundCode& code) {
  ContextView v;
  v.id = VmState.contextId;
  v.chr = VmState.contextChr;
  const bool known = v.id >= 0 && v.id < kContextCount;
  v.locals = known ? ScriptEngine.vm.LocalVariables[v.id] : nullptr;
  v.missing = known ? 0 : kSimpleUsesLocal;
  v.loops = known && v.chr && code.record && VmState.stringPool && VmState.stringPool == code.record->pool;
  return v;
}

const char* WhyEnded(CodePos pos) {
  return pos == kNoCodePos ? "has no code position" : "ran past the end of its code";
}

// The running context between instructions.
struct Machine {
  BoundCode code;
  ContextView view;
  int32_t sp;          // the stack count; the stack's own is brought up to date before anything may look at it
  uint32_t at;         // the word the next instruction starts at; code.count: past the code
  uint32_t pollCountdown;
  uint32_t* status;
  CodePos stopAt;      // once stopped: the position RunContext returns
};

// The next instruction is not one the loop can run: the quit poll has its
// turn first, then a stopped engine aborts and a position outside the code
// ends the context. Always false (stopped).
[[gnu::noinline, gnu::cold]] bool StopAt(Machine* m, CodePos next) {
  ParameterStack.count = m->sp;
  m->stopAt = next;
  if (--m->pollCountdown == 0 && QuitRequestedWhileRunning()) {
    VmStatus = kVmYield;
    *m->status = kVmYield;
    return false;
  }
  if (!IsEngineRunning()) {
    VmStatus = kVmAbort;
    *m->status = kVmAbort;
    return false;
  }
  m->stopAt = EndContextAt(next, m->status, WhyEnded(next));
  return false;
}

// One instruction word by word: its operand words onto the stack, then its
// command, inline or through its handler. False when the context stops.
[[gnu::noinline]] bool StepInstruction(Machine* m) {
  ParameterStackRecord& stack = ScriptEngine.vm.ParameterStack;
  const BoundCode& code = m->code;
  const DispatchWord& d = code.dispatch[m->at];
  const CodeWord* const words = code.words;
  const CodePos pos = CodePosFromWordIndex(m->at);
  VmState.instructionStart = pos;
  int32_t pending = m->sp;
  const CodeWord* w = words + m->at;
  uint16_t type;
  bool copiedRun = false;  // the words of the run are the top of the stack
  if (d.run != kDispatchRunUnknown &&
      static_cast<uint32_t>(pending) <= static_cast<uint32_t>(kParameterStackSize - d.run)) {
    CodeWord* dst = stack.words + pending;
    for (uint32_t k = 0; k < d.run; ++k) dst[k] = w[k];
    pending += d.run;
    w += d.run;
    type = d.row;
    copiedRun = true;
  } else {
    const CodeWord* const end = words + code.count;
    while (w < end && (w->type & 0x8000)) {
      if (pending < kParameterStackSize) stack.words[pending++] = *w;
      ++w;
    }
    if (w == end) {
      stack.count = 0;
      m->stopAt = EndContextAt(pos, m->status, "ran past the end of its code");
      return false;
    }
    type = w->type;
  }
  const uint32_t afterWord = static_cast<uint32_t>(w - words) + 1;
  CodePos after = CodePosFromWordIndex(afterWord);
  // The image loader refuses rows outside the table; this keeps a
  // hand-made code array from calling past it.
  const RunHandler handler = type < kCommandRowCount ? CommandRunHandlers[type] : nullptr;
  if (!handler) {
    m->sp = pending;
    m->at = afterWord;
    return true;
  }
  VmStatus = 0;
  VmState.nextInstruction = after;
  // Inline rows set no stop bits and stay in the slot.
  if (d.inlineKind != kFastNone && rowDispatch.of[type].handler == handler && pending >= d.operands) {
    // The operands as read from the code when the run holds them all.
    const CodeWord* in = copiedRun && d.run >= d.operands ? w - d.operands : stack.words + pending - d.operands;
    int32_t result = 0;
    CodePos next =
        RunRowInline(static_cast<FastKind>(d.inlineKind), d.operands, &pending, in, after, code.record, &result);
    m->sp = pending;
    // An assignment that takes the operator's result, and a statement end,
    // that follow directly: run here as the loop would run them.
    uint8_t thenEnd = d.flags & kDispatchThenStatementEnd;
    if (next == after && (d.flags & kDispatchThenAssign) && CommandRunHandlers[RowAssign] == assignRow.handler &&
        m->sp >= 2) {
      VmState.instructionStart = after;
      after += 8;
      next = after;
      VmState.nextInstruction = after;
      CodeWord* top = stack.words + m->sp - 2;
      const int32_t b = result;  // top[1] holds it as a ParamInt word
      AssignInline(top[0].type, top[0].value, b);
      top[0] = CodeWord{0, 0, ParamInt, b};
      m->sp -= 1;
      thenEnd = d.flags & kDispatchThenAssignThenEnd;
    }
    if (next == after && thenEnd && CommandRunHandlers[RowStatementEnd] == statementEnd.handler &&
        statementEnd.kind == kFastStatementEnd) {
      VmState.instructionStart = after;
      next = after + 8;
      VmState.nextInstruction = next;
      m->sp = 0;
    }
    // The position just past the code is a word of its own (it ends the
    // context); others outside the code end it now.
    if (((next - 1) & 7) != 0 || WordIndexFromCodePos(next) > code.count) [[unlikely]]
      return StopAt(m, next);
    m->at = WordIndexFromCodePos(next);
    return true;
  }
  const CodeWord command = *w;
  const int n = OperandCountOf(command);
  OperandCursor cursor;
  if (pending >= n) {
    cursor.nextOperand = 0;
    cursor.operandCount = static_cast<int8_t>(n);
    stack.count = pending - n;
  } else {
    // A re-run whose computed operands are gone: the words present are
    // the last operands, the first ones are missing.
    cursor.nextOperand = static_cast<int8_t>(pending - n);
    cursor.operandCount = static_cast<int8_t>(pending);
    stack.count = 0;
  }
  cursor.row = command.type;
  cursor.value = static_cast<uint32_t>(command.value);
  handler(&cursor);
  m->sp = stack.count;
  const uint32_t st = VmStatus;
  CodePos next;
  if (st & kVmJump)
    next = VmState.instructionStart;
  else if (st & kVmRepeat)
    next = pos;
  else
    next = VmState.nextInstruction;
  if (VmState.slotNumber != code.slot || ScriptSlotGeneration != code.generation) m->code = Bind();
  m->view = ViewContext(m->code);
  if (st & kVmStopMask) {
    *m->status = st;
    m->stopAt = next;
    return false;
  }
  if (!IsEngineRunning() || next == kNoCodePos || ((next - 1) & 7) != 0 ||
      WordIndexFromCodePos(next) >= m->code.count) [[unlikely]]
    return StopAt(m, next);
  m->at = WordIndexFromCodePos(next);
  return true;
}

inline int32_t ReadSimple(unsigned kind, int32_t v, const int32_t* regs, const int32_t* locals) {
  if (kind == kSimpleRegister) return regs[v];
  if (kind == kSimpleConstant) return v;
  return locals[v];
}

inline void WriteSimple(unsigned kind, int32_t v, int32_t value, int32_t* regs, int32_t* locals) {
  if (kind == kSimpleRegister)
    regs[v] = value;
  else
    locals[v] = value;
}

[[gnu::always_inline]] inline int32_t BinaryOf(uint8_t kind, int32_t a, int32_t b) {
  if (kind == kFastAdd) return AddOp::Of(a, b);
  switch (kind) {
    case kFastSubtract: return SubtractOp::Of(a, b);
    case kFastMultiply: return MultiplyOp::Of(a, b);
    case kFastShiftLeft: return ShiftLeftOp::Of(a, b);
    case kFastShiftRight: return ShiftRightOp::Of(a, b);
    case kFastLessEqual: return LessEqualOp::Of(a, b);
    case kFastLess: return LessOp::Of(a, b);
    case kFastGreaterEqual: return GreaterEqualOp::Of(a, b);
    case kFastGreater: return GreaterOp::Of(a, b);
    case kFastEqual: return EqualOp::Of(a, b);
    case kFastNotEqual: return NotEqualOp::Of(a, b);
    case kFastBitAnd: return BitAndOp::Of(a, b);
    case kFastBitXor: return BitXorOp::Of(a, b);
    case kFastBitOr: return BitOrOp::Of(a, b);
    case kFastLogicalAnd: return LogicalAndOp::Of(a, b);
    default: return LogicalOrOp::Of(a, b);
  }
}

// The row still has the handler its inline form stands for.
inline bool Intact(uint16_t row) { return CommandRunHandlers[row] == rowDispatch.of[row].handler; }

// A jump target of the running slot's own, as a word index (the end of the
// code is the position past it).
inline bool TargetWord(CodePos target, uint32_t count) {
  return target != kNoCodePos && ((target - 1) & 7) == 0 && WordIndexFromCodePos(target) <= count;
}

// A marker's target once, kept in the statement; none when there is none.
// A target outside the code is left to the word-by-word path.
inline bool MarkerTarget(StatementForm& f, ScriptSlot* slot, uint32_t count, MarkerSearch search, CodePos* target) {
  if (f.target != kNoCodePos) {
    *target = f.target;
    return true;
  }
  *target = MarkerJumpTarget(slot, search, f.x);
  if (*target == kNoCodePos) return true;
  if (!TargetWord(*target, count)) return false;
  f.target = *target;
  return true;
}

}  // namespace

CodePos RunContext(CodePos position, uint32_t* status) {
  VmStatus = 0;
  *status = 0;
  Machine m;
  m.status = status;
  // A script may loop for ever within one logic step (a Jump to itself
  // without Wait), which is legal; so that the close box and signals still
  // end the program, every kQuitPollCommands commands the VM asks the
  // platform whether a quit request arrived.
  m.pollCountdown = kQuitPollCommands;
  m.code = Bind();
  m.view = ViewContext(m.code);
  m.sp = ParameterStack.count;
  // The engine's running flag changes only in handlers: it is looked at
  // here and after each.
  if (!IsEngineRunning()) {
    VmStatus = kVmAbort;
    *status = kVmAbort;
    return position;
  }
  if (position == kNoCodePos || ((position - 1) & 7) != 0 || WordIndexFromCodePos(position) >= m.code.count)
    return EndContextAt(position, status, WhyEnded(position));

  // The loop's own copies, kept in registers.
  uint32_t at = WordIndexFromCodePos(position);
  int32_t sp = m.sp;
  uint32_t pollCountdown = m.pollCountdown;
  const DispatchWord* dispatch = m.code.dispatch;
  StatementForm* statements = m.code.statements;
  ContextView view = m.view;
  int32_t* const regs = ScriptEngine.vm.RegisterFile;
  for (;;) {
    if (--pollCountdown == 0) [[unlikely]] {
      pollCountdown = kQuitPollCommands;
      if (QuitRequestedWhileRunning()) {
        ParameterStack.count = sp;
        VmStatus = kVmYield;
        *status = kVmYield;
        return CodePosFromWordIndex(at);
      }
    }
    // Whole statements. They set no stop bits, call no handler and stay in
    // the slot; their operand words need not reach the stack, which their ";"
    // empties (a jump leaves it as it was before the statement). A form
    // whose conditions do not hold goes word by word, which does the same
    // one command at a time.
    const DispatchWord& d = dispatch[at];
    const StatementForm& f = statements[d.statementIndex];
    // Any form: the stack has room for its words as the word-by-word path
    // would push them, the rows keep the handlers the form stands for, and
    // the locals it names exist.
    const bool ready = static_cast<uint32_t>(sp) <= static_cast<uint32_t>(kParameterStackSize - 3) &&
                       CommandRunHandlers[f.row] == f.handler &&
                       CommandRunHandlers[RowStatementEnd] == &RunStatementEnd && !(f.kinds & view.missing);
    switch (ready ? d.statement : static_cast<uint8_t>(kStatementNone)) {
      case kStatementSetOp: {
        if (!Intact(RowAssign)) break;
        const int32_t a = ReadSimple((f.kinds >> 2) & 3, f.a, regs, view.locals);
        const int32_t b = ReadSimple((f.kinds >> 4) & 3, f.b, regs, view.locals);
        WriteSimple(f.kinds & 3, f.x, BinaryOf(f.inlineKind, a, b), regs, view.locals);
        sp = 0;
        at = f.next;
        continue;
      }
      case kStatementLoop: {
        if (!view.loops) break;
        CodePos target = f.target;
        if (target == kNoCodePos) {
          // Found the first time by the command itself (the look-up logs,
          // and may show a box); from then on by the slot's label cache.
          target = CachedPoolLabel(m.code.record, static_cast<uint32_t>(f.x));
          if (!TargetWord(target, m.code.count)) break;
          statements[d.statementIndex].target = target;
        }
        const int32_t n = ReadSimple((f.kinds >> 2) & 3, f.a, regs, view.locals);
        if (n < 0) {
          view.chr->loopCount = 0;
        } else if (LoopCountsOn(view.chr, view.id, n, target)) {
          view.chr->scriptSlot = m.code.slot;
          at = WordIndexFromCodePos(target);
          continue;
        }
        sp = 0;
        at = f.next;
        continue;
      }
      case kStatementSet:
        WriteSimple(f.kinds & 3, f.x, ReadSimple((f.kinds >> 2) & 3, f.a, regs, view.locals), regs, view.locals);
        sp = 0;
        at = f.next;
        continue;
      case kStatementIf:
      case kStatementIfOp:
      case kStatementMarker: {
        // If2 goes on when its condition holds; otherwise it goes, as Else,
        // Continue and Break do, to its marker's target, or on after the
        // statement when there is none.
        MarkerSearch search = kMarkerElseOrEndIf;
        bool jumps = true;
        if (d.statement == kStatementMarker) {
          search = static_cast<MarkerSearch>(f.inlineKind);
        } else {
          int32_t cond = ReadSimple((f.kinds >> 2) & 3, f.a, regs, view.locals);
          if (d.statement == kStatementIfOp) {
            if (!Intact(RowIf2)) break;
            cond = BinaryOf(f.inlineKind, cond, ReadSimple((f.kinds >> 4) & 3, f.b, regs, view.locals));
          }
          jumps = cond == 0;
        }
        CodePos target = kNoCodePos;
        if (jumps && !MarkerTarget(statements[d.statementIndex], m.code.record, m.code.count, search, &target)) break;
        if (target != kNoCodePos) {
          if (view.chr) view.chr->scriptSlot = m.code.slot;
          at = WordIndexFromCodePos(target);
        } else {
          sp = 0;
          at = f.next;
        }
        continue;
      }
      case kStatementEmpty:
        sp = 0;
        at = f.next;
        continue;
      default:
        if (d.statement == kStatementPastEnd) [[unlikely]] {
          ParameterStack.count = sp;
          return EndContextAt(CodePosFromWordIndex(at), status, "ran past the end of its code");
        }
        break;
    }
    m.at = at;
    m.sp = sp;
    m.pollCountdown = pollCountdown;
    const bool goesOn = StepInstruction(&m);
    at = m.at;
    sp = m.sp;
    pollCountdown = m.pollCountdown;
    if (!goesOn) return m.stopAt;
    dispatch = m.code.dispatch;
    statements = m.code.statements;
    view = m.view;
  }
}

int RunScriptsForFrame() {
  if (EventWord & kEventLoadPending) RunPendingLoadHook();
  RunForcedJumps();

  ChrRecord* main = GetChr(kMainContextId);
  if (!main) return 1;
  VmState.contextId = kMainContextId;
  VmState.contextChr = main;
  VmState.slotNumber = main->scriptSlot;
  uint32_t status = 0;
  CodePos next = RunContext(main->codePosition, &status);
  if (!IsEngineRunning() || (status & (kVmAbort | kVmContextEnded))) return 1;
  // A handler may have replaced the main record (CreateChr on 1500).
  if (ChrRecord* m = GetChr(kMainContextId)) m->codePosition = next;

  for (int i = 0; i < AnimContextList.count && i < kMaxAnimContexts;) {
    int32_t id = AnimContextList.ids[i];
    ChrRecord* chr = GetChr(id);
    if (!chr) {
      // A listed id without a record cannot run; drop it from the list.
      DetachChrScript(id);
      if (FindAnimContext(id) == i) ++i;
      continue;
    }
    VmState.contextId = id;
    VmState.contextChr = chr;
    VmState.slotNumber = chr->scriptSlot;
    next = RunContext(chr->codePosition, &status);
    if (!IsEngineRunning() || (status & kVmAbort)) return 1;
    // Where the context stands in the list now: a handler may have removed
    // it (ContextEnded, or a Chr made anew over it) or an earlier one.
    int at = FindAnimContext(id);
    if (at < 0) continue;  // the list closed up over it: position i runs next
    if (!(status & kVmContextEnded))
      if (ChrRecord* c = GetChr(id)) c->codePosition = next;
    i = at + 1;
  }
  return 0;
}

void ResetVm() { ResetRecord(ScriptEngine.vm); }
