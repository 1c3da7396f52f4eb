#include "script/vm.h"

#include <algorithm>
#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/frame_clock.h"
#include "base/reset.h"
#include "base/run_state.h"
#include "graphics/chr.h"
#include "platform/window.h"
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
// by the save layer's RunPendingLoad, which clears the pending bit. Loads are
// not built: nothing sets the bit yet, so there is nothing to apply.
void RunPendingLoadHook() {}

// The code the running context executes, bound from its slot; taken again
// when the running slot number changes or any slot's sections change.
struct BoundCode {
  const CodeWord* words = nullptr;
  const DispatchWord* dispatch = nullptr;  // one per word, or null
  ScriptSlot* record = nullptr;
  uint32_t count = 0;
  int32_t slot = 0;
  uint32_t generation = 0;
};

bool Bind(BoundCode* code) {
  code->slot = VmState.slotNumber;
  code->generation = ScriptSlotGeneration;
  ScriptSlot* slot = VmState.slotNumber ? GetScriptSlot(VmState.slotNumber) : nullptr;
  if (!slot) {
    if (VmState.slotNumber) DebugLog(0, kLogScript, "Script context %d: no script in slot %d.\n", VmState.contextId, VmState.slotNumber);
    code->words = nullptr;
    code->dispatch = nullptr;
    code->record = nullptr;
    code->count = 0;
    VmState.stringPool = nullptr;
    VmState.stringPoolSize = 0;
    return false;
  }
  code->words = slot->code;
  code->record = slot;
  code->count = slot->codeWordCount;
  code->dispatch = slot->dispatch.size() == slot->codeWordCount ? slot->dispatch.data() : nullptr;
  VmState.stringPool = slot->pool;
  VmState.stringPoolSize = slot->poolSize;
  return true;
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

void BuildDispatchWords(const CodeWord* code, uint32_t count, std::vector<DispatchWord>* out) {
  out->assign(count, DispatchWord{kDispatchRunUnknown, 0, kFastNone, 0, 0, 0});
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

CodePos RunContext(CodePos position, uint32_t* status) {
  VmStatus = 0;
  *status = 0;
  // A script may loop for ever within one logic step (a Jump to itself
  // without Wait), which is legal; so that the close box and signals still
  // end the program, every kQuitPollCommands commands the VM asks the
  // platform whether a quit request arrived.
  uint32_t pollCountdown = kQuitPollCommands;
  BoundCode bound;
  Bind(&bound);
  // A copy whose address is never taken, so that it stays in registers.
  BoundCode code = bound;
  CodePos pos = position;
  // The stack count lives here between commands; ParameterStack.count is
  // brought up to date before anything else may look at it.
  int32_t sp = ParameterStack.count;
  for (;;) {
    if (--pollCountdown == 0) [[unlikely]] {
      pollCountdown = kQuitPollCommands;
      if (QuitRequestedWhileRunning()) {
        ParameterStack.count = sp;
        VmStatus = kVmYield;
        *status = kVmYield;
        return pos;
      }
    }
    if (!IsEngineRunning()) {
      ParameterStack.count = sp;
      VmStatus = kVmAbort;
      *status = kVmAbort;
      return pos;
    }
    const CodeWord* const words = code.words;
    const uint32_t start = WordIndexFromCodePos(pos);
    if (pos == kNoCodePos || ((pos - 1) & 7) != 0 || start >= code.count) {
      ParameterStack.count = sp;
      return EndContextAt(pos, status, pos == kNoCodePos ? "has no code position" : "ran past the end of its code");
    }
    VmState.instructionStart = pos;
    int32_t pending = sp;
    const CodeWord* w = words + start;
    const DispatchWord d =
        code.dispatch ? code.dispatch[start] : DispatchWord{kDispatchRunUnknown, 0, kFastNone, 0, 0, 0};
    uint16_t type;
    bool copiedRun = false;  // the words of the run are the top of the stack
    if (d.run != kDispatchRunUnknown && pending >= 0 && pending + d.run <= kParameterStackSize) {
      CodeWord* dst = ParameterStack.words + pending;
      for (uint32_t k = 0; k < d.run; ++k) dst[k] = w[k];
      pending += d.run;
      w += d.run;
      type = d.row;
      copiedRun = true;
    } else {
      const CodeWord* const end = words + code.count;
      while (w < end && (w->type & 0x8000)) {
        if (pending < kParameterStackSize) ParameterStack.words[pending++] = *w;
        ++w;
      }
      if (w == end) {
        ParameterStack.count = 0;
        return EndContextAt(pos, status, "ran past the end of its code");
      }
      type = w->type;
    }
    CodePos after = CodePosFromWordIndex(static_cast<uint32_t>(w - words) + 1);
    VmStatus = 0;
    VmState.nextInstruction = after;
    // The image loader refuses rows outside the table; this keeps a
    // hand-made code array from calling past it.
    const RunHandler handler = type < kCommandRowCount ? CommandRunHandlers[type] : nullptr;
    if (!handler) {
      sp = pending;
      pos = after;
      continue;
    }
    // Inline rows set no stop bits and stay in the slot.
    if (d.inlineKind != kFastNone && rowDispatch.of[type].handler == handler && pending >= d.operands) {
      // The operands as read from the code when the run holds them all.
      const CodeWord* in =
          copiedRun && d.run >= d.operands ? w - d.operands : ParameterStack.words + pending - d.operands;
      int32_t result = 0;
      pos = RunRowInline(static_cast<FastKind>(d.inlineKind), d.operands, &pending, in, after, code.record, &result);
      sp = pending;
      // An assignment that takes the operator's result, and a statement end,
      // that follow directly: run here as the loop would run them.
      uint8_t thenEnd = d.flags & kDispatchThenStatementEnd;
      if (pos == after && (d.flags & kDispatchThenAssign) && IsEngineRunning() &&
          CommandRunHandlers[RowAssign] == assignRow.handler && sp >= 2) {
        VmState.instructionStart = after;
        VmStatus = 0;
        after += 8;
        pos = after;
        VmState.nextInstruction = after;
        CodeWord* top = ParameterStack.words + sp - 2;
        const int32_t b = result;  // top[1] holds it as a ParamInt word
        AssignInline(top[0].type, top[0].value, b);
        top[0] = CodeWord{0, 0, ParamInt, b};
        sp -= 1;
        thenEnd = d.flags & kDispatchThenAssignThenEnd;
      }
      if (pos == after && thenEnd && IsEngineRunning() &&
          CommandRunHandlers[RowStatementEnd] == statementEnd.handler && statementEnd.kind == kFastStatementEnd) {
        VmState.instructionStart = after;
        VmStatus = 0;
        pos = after + 8;
        VmState.nextInstruction = pos;
        sp = 0;
      }
      continue;
    }
    const CodeWord command = *w;
    const int n = OperandCountOf(command);
    OperandCursor cursor;
    if (pending >= n) {
      cursor.nextOperand = 0;
      cursor.operandCount = static_cast<int8_t>(n);
      ParameterStack.count = pending - n;
    } else {
      // A re-run whose computed operands are gone: the words present are
      // the last operands, the first ones are missing.
      cursor.nextOperand = static_cast<int8_t>(pending - n);
      cursor.operandCount = static_cast<int8_t>(pending);
      ParameterStack.count = 0;
    }
    cursor.row = command.type;
    cursor.value = static_cast<uint32_t>(command.value);
    handler(&cursor);
    sp = ParameterStack.count;
    const uint32_t st = VmStatus;
    CodePos next;
    if (st & kVmJump)
      next = VmState.instructionStart;
    else if (st & kVmRepeat)
      next = CodePosFromWordIndex(start);
    else
      next = VmState.nextInstruction;
    if (VmState.slotNumber != code.slot || ScriptSlotGeneration != code.generation) {
      Bind(&bound);
      code = bound;
    }
    if (st & kVmStopMask) {
      *status = st;
      return next;
    }
    pos = next;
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

namespace {
// The steps a context spends only counting down the Wait it stands at.
int32_t QuietStepsOf(const ChrRecord* chr) {
  if (!chr || chr->waitCounter <= 0) return 0;
  const ScriptSlot* slot = chr->scriptSlot ? GetScriptSlot(chr->scriptSlot) : nullptr;
  const CodePos pos = chr->codePosition;
  if (!slot || pos == kNoCodePos || ((pos - 1) & 7) != 0) return 0;
  // The command word past the operands at the position.
  for (uint32_t at = WordIndexFromCodePos(pos); at < slot->codeWordCount; ++at) {
    const CodeWord& w = slot->code[at];
    if (w.type & 0x8000) continue;
    if (w.type != RowWait) return 0;
    // A counter above 0 only goes down by a period each step, and the step
    // that takes it to 0 or below goes on past the Wait.
    return static_cast<int32_t>((int64_t{chr->waitCounter} + FramePeriod - 1) / FramePeriod) - 1;
  }
  return 0;
}
}  // namespace

int32_t QuietScriptSteps() {
  if (EventWord != 0) return 0;
  int32_t quiet = QuietStepsOf(GetChr(kMainContextId));
  for (int i = 0; i < AnimContextList.count && i < kMaxAnimContexts && quiet > 0; ++i)
    quiet = std::min(quiet, QuietStepsOf(ChrAt(AnimContextList.ids[i])));
  return quiet;
}

void ResetVm() { ResetRecord(ScriptEngine.vm); }
