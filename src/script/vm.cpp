#include "script/vm.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "graphics/chr.h"
#include "script/command_handlers.h"
#include "script/command_table.h"
#include "script/flow.h"
#include "script/registers.h"
#include "script/script_slots.h"
#include "shell/startup.h"

uint32_t VmStatus;
VmStateRecord VmState;
ParameterStackRecord ParameterStack;
int32_t LocalVariables[kContextCount][kLocalCount];
AnimContextListRecord AnimContextList;
uint32_t EventWord;

namespace {

inline bool IsEngineRunning() { return EngineRunning != 0; }

// A load requested through the EventWord is applied by the page layer's
// RunPendingLoad, which clears the pending bit. This build has no page layer
// and nothing sets the bit, so there is nothing to apply.
void RunPendingLoadHook() {}

// The code the running context executes, bound from its slot.
struct BoundCode {
  const CodeWord* words = nullptr;
  uint32_t count = 0;
  int32_t slot = 0;
};

bool Bind(BoundCode* code) {
  code->slot = VmState.slotNumber;
  const ScriptSlot* slot = VmState.slotNumber ? GetScriptSlot(VmState.slotNumber) : nullptr;
  if (!slot) {
    if (VmState.slotNumber) DebugLog(0, 1, "Script context %d: no script in slot %d.\n", VmState.contextId, VmState.slotNumber);
    code->words = nullptr;
    code->count = 0;
    VmState.stringPool = nullptr;
    VmState.stringPoolSize = 0;
    return false;
  }
  code->words = slot->code;
  code->count = slot->codeWordCount;
  VmState.stringPool = slot->pool;
  VmState.stringPoolSize = slot->poolSize;
  return true;
}

// The left operand count of every row, packed for the dispatch loop.
struct LeftCountTable {
  uint8_t of[kCommandRowCount];
  LeftCountTable() {
    for (int i = 0; i < kCommandRowCount; ++i) of[i] = static_cast<uint8_t>(CommandTable[i].leftCount);
  }
};
// The command table is constant data, so this may read it at start-up.
const LeftCountTable leftCountTable;
inline const LeftCountTable& LeftCounts() { return leftCountTable; }

// A context whose position is none or past its code ends: the main context
// ends the program, an animation context leaves the list.
CodePos EndContextAt(CodePos pos, uint32_t* status, const char* why) {
  DebugLog(0, 1, "Script context %d %s (script [%.32s], position %d); it ends.\n", VmState.contextId, why,
           VmState.contextChr ? VmState.contextChr->scriptName : "", CodeOffsetFromPos(pos));
  if (VmState.contextId != kMainContextId) DetachChrScript(VmState.contextId);
  VmStatus = kVmContextEnded;
  *status = kVmContextEnded;
  return kNoCodePos;
}

}  // namespace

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
  BoundCode code;
  Bind(&code);
  CodePos pos = position;
  for (;;) {
    if (!IsEngineRunning()) {
      VmStatus = kVmAbort;
      *status = kVmAbort;
      return pos;
    }
    if (pos == kNoCodePos) return EndContextAt(pos, status, "has no code position");
    uint32_t word = WordIndexFromCodePos(pos);
    if (((pos - 1) & 7) != 0 || word >= code.count) return EndContextAt(pos, status, "ran past the end of its code");
    const uint32_t start = word;
    VmState.instructionStart = pos;
    int32_t pending = ParameterStack.count;
    const CodeWord* w = code.words + word;
    const CodeWord* const end = code.words + code.count;
    while (w < end && (w->type & 0x8000)) {
      if (pending < kParameterStackSize) ParameterStack.words[pending++] = *w;
      ++w;
    }
    if (w == end) {
      ParameterStack.count = 0;
      return EndContextAt(pos, status, "ran past the end of its code");
    }
    const CodeWord command = *w;
    VmStatus = 0;
    VmState.nextInstruction = CodePosFromWordIndex(static_cast<uint32_t>(w - code.words) + 1);
    // The image loader refuses rows outside the table; this keeps a
    // hand-made code array from calling past it.
    RunHandler handler = command.type < kCommandRowCount ? CommandRunHandlers[command.type] : nullptr;
    if (handler) {
      int n = command.operandCount + LeftCounts().of[command.type];
      if (n > kMaxOperands) n = kMaxOperands;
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
    } else {
      ParameterStack.count = pending;
    }
    const uint32_t st = VmStatus;
    CodePos next;
    if (st & kVmJump)
      next = VmState.instructionStart;
    else if (st & kVmRepeat)
      next = CodePosFromWordIndex(start);
    else
      next = VmState.nextInstruction;
    if ((st & kVmJump) || VmState.slotNumber != code.slot) Bind(&code);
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

void ResetVm() {
  std::memset(RegisterFile, 0, sizeof RegisterFile);
  std::memset(LocalVariables, 0, sizeof LocalVariables);
  std::memset(&ParameterStack, 0, sizeof ParameterStack);
  std::memset(&AnimContextList, 0, sizeof AnimContextList);
  std::memset(&VmState, 0, sizeof VmState);
  VmStatus = 0;
  EventWord = 0;
}
