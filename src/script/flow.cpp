/*
 * Moves script contexts from one code position to another, through jumps, calls, returns, loops
 * and block branches, and holds them in place for waits. A handler fetches its operands, resolves
 * a label or block marker to a CodePos, then sends the running context there or rewrites the
 * ChrRecord of the context concerned. Call frames hold a script name and a byte offset instead of
 * pointers, so they can be saved and restored. A call pushes its frame only once its target is
 * found. Stacks, forced jumps and reservations live in ScriptEngine.flow; wait and loop counters
 * live in the ChrRecord.
 */
#include "script/flow.h"
#include "script/handler_services.h"

#include <cstring>

#include "base/arith.h"
#include "base/checked.h"
#include "base/debug_log.h"
#include "base/frame_clock.h"
#include "base/reset.h"
#include "base/sjis.h"
#include "graphics/chr.h"
#include "platform/clock.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/script_slots.h"
#include "script/script_state.h"
#include "shell/message_box.h"

// These names are references into ScriptEngine.flow, not copies, so resetting that record in
// ResetFlowState resets what they show as well.
CallFrame (&CallStack)[kCallStackCount][kCallStackFrames] = ScriptEngine.flow.CallStack;
bool (&LoopActive)[kContextCount] = ScriptEngine.flow.LoopActive;
uint32_t (&CallStackDepth)[kCallStackCount] = ScriptEngine.flow.CallStackDepth;
ForceJumpSlot (&ForceJumpSlots)[kForceJumpSlotCount] = ScriptEngine.flow.ForceJumpSlots;
JumpReservation (&JumpReservations)[kJumpReservationCount] = ScriptEngine.flow.JumpReservations;

namespace {

constexpr int32_t kFramePeriodMs = FramePeriod;

void ShowScriptError(const char* text) { ShowMessageBox(nullptr, text, BuiltInAppTitle(), kBoxOk); }

// Slot number 0 stands for no script, so callers must be ready for a null result.
ScriptSlot* RunningSlot() { return VmState.slotNumber ? GetScriptSlot(VmState.slotNumber) : nullptr; }

// The running context moves to target in slot: the VM continues there.
void JumpRunning(CodePos target, int32_t slot) { JumpRunningTo(target, slot); }

// CopySjisBounded returns the number of bytes copied, so anything but a NUL at name[n] means the
// name was cut. A cut is only logged here, whereas StoreName32 refuses such a name.
void SetChrScriptName(ChrRecord* chr, const char* name) {
  size_t n = CopySjisBounded(chr->scriptName, sizeof chr->scriptName, name);
  if (name[n] != '\0') DebugLog(0, kLogScript, "Script name [%s] cut to 31 bytes\n", name);
}

// Copies a name into a 32-byte stored field; a longer name cannot be stored
// whole (a return or reservation by it would load another script): refused.
bool StoreName32(char (&dst)[32], const char* name, const char* what) {
  // The NUL needs a byte of its own: 31 characters fit, 32 are refused and dst is left unchanged.
  size_t len = strlen(name);
  if (len >= sizeof dst) {
    DebugLog(0, kLogScript, "%s: script name [%s] longer than 31 bytes\n", what, name);
    return false;
  }
  memcpy(dst, name, len + 1);
  return true;
}

// The stored depth is clamped before it is used as an array index or loop bound.
uint32_t DepthOf(int stack) {
  uint32_t d = CallStackDepth[stack];
  return d > kCallStackFrames ? kCallStackFrames : d;
}

// The index is looked up afresh at each use because CloseUpCallStacks can move a context's stack
// to another index. The result is also left in VmState.callStackIndex.
int RunningStack() {
  int s = CallStackIndexOf(VmState.contextId);
  VmState.callStackIndex = s;
  return s;
}

// name with "/" and ":" made "\" and ".gks" appended, into out (260 bytes).
bool ScriptFileWithExtension(char (&out)[kScriptNameSize], const char* name) {
  // Four characters and a NUL are added, so in the 260-byte buffer the longest accepted name has
  // 255 bytes. The extension is appended even when the name already ends in one.
  size_t len = strlen(name);
  if (len + 4 >= sizeof out) {
    DebugLog(0, kLogScript, "Script name [%s] too long\n", name);
    return false;
  }
  // The name is copied without its NUL; the five bytes of the next copy include the one that ends
  // the string.
  memcpy(out, name, len);
  memcpy(out + len, ".gks", 5);
  NormalizeScriptPath(out);
  return true;
}

// The text and its NUL into the registers from reg, never past the file.
void WriteTextToRegisters(int64_t reg, const char* text) {
  // Text is packed four bytes to a register: "ABCDE" with its NUL takes reg and part of reg + 1.
  // Starting at the last register leaves room for three bytes and the NUL.
  if (reg < 0 || reg >= kRegisterCount) {
    LogBadIndex("RegisterFile", reg, kRegisterCount);
    return;
  }
  size_t room = static_cast<size_t>(kRegisterCount - reg) * 4;
  CopySjisBounded(reinterpret_cast<char*>(RegisterFile) + reg * 4, room, text);
}

// A label operand of the running script, fetched now and looked up later. A
// name in the running pool is kept by its offset, so that a repeated jump
// finds its target without copying or hashing the name; any other form is
// copied out at once, as a string fetch does.
struct LabelOperand {
  int32_t poolOffset;  // -1: the name is in text
  char text[256];
};

void FetchLabelWord(const CodeWord* w, LabelOperand* out) {
  out->poolOffset = -1;
  out->text[0] = 0;
  if (!w) return;
  // The unsigned comparison also turns away negative offsets such as -1, which means no string;
  // they go through OperandWordAsString below.
  if (w->type == ParamString && VmState.stringPool && static_cast<uint32_t>(w->value) < VmState.stringPoolSize) {
    out->poolOffset = w->value;
    return;
  }
  OperandWordAsString(*w, out->text, sizeof out->text);
}

void FetchLabel(OperandCursor* cursor, LabelOperand* out) { FetchLabelWord(NextOperandWord(cursor), out); }

// FindLabel in the running slot for a fetched label. running, when given, is
// the running slot's record.
CodePos FindFetchedLabel(LabelOperand* label, int showErrors, ScriptSlot* running = nullptr) {
  if (label->poolOffset < 0) return FindLabel(VmState.slotNumber, label->text, showErrors);
  const uint32_t off = static_cast<uint32_t>(label->poolOffset);
  ScriptSlot* slot = running ? running : PeekScriptSlot(VmState.slotNumber);
  // An offset means something only within its own pool, so the slot's label cache is used only
  // when the slot holds the very pool the VM is running with.
  const bool cacheable = slot && slot->pool == VmState.stringPool;
  if (cacheable) {
    const CodePos known = CachedPoolLabel(slot, off);
    if (known != kNoCodePos) return known;
  }
  // The offset is wrapped in a string word again so that the name is read the same way as an
  // ordinary string operand.
  OperandWordAsString(CodeWord{0, 0, ParamString, label->poolOffset}, label->text, sizeof label->text);
  const CodePos found = FindLabel(VmState.slotNumber, label->text, showErrors);
  // Only a found position is remembered; a missing label is searched for, and reported if asked,
  // at each attempt.
  if (cacheable && found != kNoCodePos) RememberPoolLabel(slot, off, found);
  return found;
}

bool ValidMarker(int count, int32_t m) { return m >= 0 && m < count; }

// Jump or call to a label of the running script, or (file given) of another.
enum class CallKind { kCall, kExtCall, kCallSub, kExtCallSub };

// Shared body of the four call commands. It saves where to come back to, finds the target, pushes
// the frame and jumps. A null file means a label in the running script; otherwise ".gks" is
// appended to file. On a failure other than overflow of Call or ExtCall the script simply goes on
// with the next instruction.
void CallLabel(CallKind kind, const char* file, const char* label) {
  int s = RunningStack();
  uint32_t depth = DepthOf(s);
  if (depth >= kCallStackFrames) {
    // A full stack stops the script with a message box for Call and ExtCall; the CallSub forms
    // only log it and carry on without calling.
    if (kind == CallKind::kCall || kind == CallKind::kExtCall) {
      ShowScriptError("Call stack over.\n");
      VmStatus |= kVmAbort;
    } else if (kind == CallKind::kCallSub) {
      DebugLog(0, kLogScript, "CallSub stack overflow in [%s].\n", VmState.scriptFileName);
    } else {
      DebugLog(0, kLogScript, "ExtCallSub stack overflow in [%s].\n", VmState.scriptFileName);
    }
    return;
  }
  CallFrame frame{};
  ScriptSlot* running = RunningSlot();
  if (!StoreName32(frame.fileName, running ? running->fileName : VmState.scriptFileName, "Call")) return;
  // The return point is the instruction after the call, kept as a byte offset from the code start.
  // RunReturn turns it back into a position in whatever slot then holds the script.
  frame.returnOffset = CodeOffsetFromPos(VmState.nextInstruction);

  int slot = VmState.slotNumber;
  CodePos target;
  char name[kScriptNameSize];
  if (file) {
    if (!ScriptFileWithExtension(name, file)) return;
    // slot goes in by address and is used afterwards for the jump, since the label may lie in
    // another slot than the running one.
    target = FindExtLabel(&slot, -1, name, label, 1);
  } else {
    target = FindLabel(slot, label, 1);
  }
  // The message has been shown; the script goes on after the call.
  if (target == kNoCodePos) return;

  // From here on nothing can fail, so the push and the jump belong together: an unknown label has
  // already returned with the stack untouched.
  CallStack[s][depth] = frame;
  CallStackDepth[s] = depth + 1;
  if (file) {
    CopySjisBounded(VmState.scriptFileName, sizeof VmState.scriptFileName, name);
    if (VmState.contextChr) SetChrScriptName(VmState.contextChr, name);
  }
  JumpRunning(target, slot);
}

// CallSub's operands after the label: [base = 2100, values...].
void StoreSubValues(OperandCursor* cursor) {
  // Values go to consecutive registers: operands 2100, 7, 8 put 7 in register 2100 and 8 in 2101.
  // The base must be written out before any value can be given. The index is summed in 64 bits so
  // that a huge base cannot overflow.
  int32_t base = 2100;
  cursor = GetNumberParam(cursor, &base);
  for (int64_t i = 0; cursor->nextOperand < cursor->operandCount; ++i) {
    int32_t v = 0;
    cursor = GetNumberParam(cursor, &v);
    SetRegister(static_cast<int64_t>(base) + i, v);
  }
}

// One step of a wait, run again each time the instruction repeats. With n = 2 the first run stores
// two frame periods, the second leaves one and the third reaches zero, so the script is held twice
// and then goes on. While the counter is positive n is not read again, except that a negative n
// clears the counter. n = 0 does not hold the script.
void DoWait(int32_t n) {
  ChrRecord* chr = VmState.contextChr;
  if (!chr) return;
  if (n < 0) {
    chr->waitCounter = 0;
    return;
  }
  if (chr->waitCounter <= 0) {
    // Multiplied in 64 bits and capped, because a large n times the frame period would overflow
    // the counter.
    int64_t ms = static_cast<int64_t>(n) * kFramePeriodMs;
    chr->waitCounter = ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
  } else {
    chr->waitCounter -= kFramePeriodMs;
  }
  // Both flags are needed: repeat brings the VM back to this same instruction, yield gives up the
  // current turn so that the frame can pass.
  if (chr->waitCounter > 0) VmStatus |= kVmRepeat | kVmYield;
}

}  // namespace

// ---- call stacks ----

int CallStackIndexOf(int32_t contextId) {
  // A listed animation context uses the stack at its list index; the main context and any id not
  // found in the list share the main stack.
  int at = FindAnimContext(contextId);
  return at >= 0 && at < kMaxAnimContexts ? at : kMainCallStack;
}

void ClearCallStack(int index) {
  if (index < 0 || index >= kCallStackCount) return;
  // Only the depth is reset. The old frames stay in the array and are still written by
  // WriteCallStackState.
  CallStackDepth[index] = 0;
}

void CloseUpCallStacks(int removed) {
  // Keeps stack i matched with list entry i after an entry is taken out: removing entry 2 moves
  // stack 3 to 2, stack 4 to 3 and so on. Without it, later contexts would return through each
  // other's frames.
  if (removed < 0 || removed >= kMaxAnimContexts) return;
  // Every list stack above moves, whatever the list's count at the call.
  for (int i = removed; i + 1 < kMaxAnimContexts; ++i) {
    memcpy(CallStack[i], CallStack[i + 1], sizeof CallStack[i]);
    CallStackDepth[i] = CallStackDepth[i + 1];
  }
  // The last stack has been copied down and has no successor, so it must be emptied or its frames
  // would exist twice.
  CallStackDepth[kMaxAnimContexts - 1] = 0;
}

namespace {
// Bytes are written lowest first whatever the machine's own order, so the saved layout is fixed: 1
// becomes 01 00 00 00.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// 32 bytes of name followed by 4 bytes of return offset.
constexpr size_t kFrameBytes = 36;
}  // namespace

// Writes the frames of all stacks first, stack by stack, then one depth per stack from
// kCallStackBytes on. Every frame is written, used or not, so the size is constant and out must
// have room for kCallStackStateSize bytes.
void WriteCallStackState(uint8_t* out) {
  for (int s = 0; s < kCallStackCount; ++s)
    for (int f = 0; f < kCallStackFrames; ++f) {
      uint8_t* p = out + (static_cast<size_t>(s) * kCallStackFrames + f) * kFrameBytes;
      memcpy(p, CallStack[s][f].fileName, 32);
      PutLe32(p + 32, static_cast<uint32_t>(CallStack[s][f].returnOffset));
    }
  for (int s = 0; s < kCallStackCount; ++s) PutLe32(out + kCallStackBytes + s * 4, CallStackDepth[s]);
}

// Tests a saved state without changing anything. Only frames below the saved depth are examined;
// what lies above them may be left over from earlier calls.
int CheckCallStackState(const uint8_t* in, size_t size) {
  if (!in || size != kCallStackStateSize) return 0;
  for (int s = 0; s < kCallStackCount; ++s) {
    uint32_t depth = GetLe32(in + kCallStackBytes + s * 4);
    if (depth > kCallStackFrames) return 0;
    for (uint32_t f = 0; f < depth; ++f) {
      const uint8_t* p = in + (static_cast<size_t>(s) * kCallStackFrames + f) * kFrameBytes;
      int32_t offset = static_cast<int32_t>(GetLe32(p + 32));
      // A used frame needs a NUL inside its 32 name bytes and an offset on a code-word boundary:
      // 24 passes, 28 does not. Whether the offset lies inside the script is tested by RunReturn,
      // when that script is loaded.
      if (!memchr(p, 0, 32) || offset < 0 || offset % 8 != 0) return 0;
    }
  }
  return 1;
}

int ReadCallStackState(const uint8_t* in, size_t size) {
  // The whole state is tested before the first write, so a refused one leaves the current stacks
  // as they were.
  if (!CheckCallStackState(in, size)) return 0;
  for (int s = 0; s < kCallStackCount; ++s) {
    for (int f = 0; f < kCallStackFrames; ++f) {
      const uint8_t* p = in + (static_cast<size_t>(s) * kCallStackFrames + f) * kFrameBytes;
      memcpy(CallStack[s][f].fileName, p, 32);
      CallStack[s][f].returnOffset = static_cast<int32_t>(GetLe32(p + 32));
    }
    CallStackDepth[s] = GetLe32(in + kCallStackBytes + s * 4);
  }
  return 1;
}

void ResetFlowState() { ResetRecord(ScriptEngine.flow); }

// ---- block markers ----

int FindMarkerAfter(const BlockMarker* markers, int count, int from, uint16_t kinds, uint16_t depth) {
  // The search starts behind from, so a marker never finds itself. Comparing depths passes over
  // blocks nested in between, whose markers lie deeper.
  for (int i = from + 1; i < count; ++i)
    if ((markers[i].kind & kinds) && markers[i].depth == depth) return i;
  return -1;
}

namespace {
// The depth of the block a Break or Continue before marker m acts on.
int BlockDepthAt(const BlockMarker* markers, int m) {
  // m is the marker that follows the Break or Continue. If it opens a block, that block lies one
  // level inside the wanted one: an If2 of depth 3 gives 2. Any other kind already has the depth
  // of the enclosing block.
  int d = markers[m].depth;
  if (markers[m].kind & (BlockIf2 | BlockSwitch)) --d;
  return d;
}
}  // namespace

int BreakTargetMarker(const BlockMarker* markers, int count, int m) {
  if (!ValidMarker(count, m)) return -1;
  int d = BlockDepthAt(markers, m);
  // Starts at m itself, because the next marker may already be the end of the enclosing block. For
  // Switch(1) If2(2) EndIf(2) EndSwitch(1), a Break just before the If2 has m = 1 and depth 1, and
  // finds marker 3; one inside the If2 has m = 2 and finds marker 2.
  for (int i = m; i < count; ++i)
    if ((markers[i].kind & (BlockEndIf | BlockEndSwitch)) && markers[i].depth == d) return i;
  return -1;
}

int ContinueTargetMarker(const BlockMarker* markers, int count, int m) {
  if (!ValidMarker(count, m)) return -1;
  int d = BlockDepthAt(markers, m);
  // Goes backwards from m - 1 to the opening marker of the enclosing block. In the same example a
  // Continue before the If2, with m = 1, finds the Switch at marker 0.
  for (int i = m - 1; i >= 0; --i)
    if ((markers[i].kind & (BlockIf2 | BlockSwitch)) && markers[i].depth == d) return i;
  return -1;
}

namespace {

int SearchMarker(MarkerSearch search, const BlockMarker* markers, int count, int m) {
  // markers[m] is read without a test in three of the cases, so m must have been checked by the
  // caller, as FindMarkerJumpTarget does.
  switch (search) {
    case kMarkerElseOrEndIf: return FindMarkerAfter(markers, count, m, BlockElse | BlockEndIf, markers[m].depth);
    case kMarkerEndIf: return FindMarkerAfter(markers, count, m, BlockEndIf, markers[m].depth);
    case kMarkerCaseOrEndSwitch:
      return FindMarkerAfter(markers, count, m, BlockCase | BlockEndSwitch, markers[m].depth);
    case kMarkerBreak: return BreakTargetMarker(markers, count, m);
    case kMarkerContinue: return ContinueTargetMarker(markers, count, m);
    default: return -1;
  }
}

// The running script's target marker for marker m; nothing happens when m
// is no marker or there is no target.
void JumpToMarkerTarget(MarkerSearch search, int32_t m) {
  ScriptSlot* slot = RunningSlot();
  const CodePos pos = MarkerJumpTarget(slot, search, m);
  if (pos != kNoCodePos) JumpRunning(pos, VmState.slotNumber);
}

}  // namespace

// Resolves marker m to a code position and remembers the answer per marker and kind of search, so
// that a branch run repeatedly does not scan the markers again. Gives kNoCodePos for a null slot,
// an m outside the marker list or a missing target.
CodePos FindMarkerJumpTarget(ScriptSlot* slot, MarkerSearch search, int32_t m) {
  if (search < 0 || search >= kMarkerSearchCount) return kNoCodePos;
  const int count = slot ? static_cast<int>(slot->markerCount) : 0;
  if (!ValidMarker(count, m)) return kNoCodePos;
  int target;
  // The memory is used only when it has exactly one entry per marker; otherwise the search is made
  // at each call.
  MarkerTargets* known = slot->markerTargets.size() == slot->markerCount ? &slot->markerTargets[m] : nullptr;
  if (known && known->of[search] != kMarkerTargetUnknown) {
    target = known->of[search];
  } else {
    target = SearchMarker(search, slot->markers, count, m);
    if (known) known->of[search] = target;
  }
  if (target < 0) return kNoCodePos;
  const CodePos pos = CodePosFromOffset(slot->markers[target].position);
  if (pos == kNoCodePos) DebugLog(0, kLogScript, "Block marker %d has no position\n", target);
  // The position is stored beside the marker index, even when it is kNoCodePos.
  if (known) known->position[search] = pos;
  return pos;
}

// ---- context moves used by other modules ----

CodePos JumpContextTo(int32_t contextId, const char* file, const char* label) {
  // Restarts a context at a label, as if new: the whole record is cleared, with its wait and loop
  // counters, while its call stack is kept. file and label must not point into that record, since
  // the clearing comes before they are read.
  ChrRecord* chr = GetChr(contextId);
  if (!chr) return kNoCodePos;
  memset(chr, 0, sizeof *chr);
  if (contextId >= 0 && contextId < kContextCount) LoopActive[contextId] = false;
  SetChrScriptName(chr, file);
  int slot = LoadScript(-1, file);
  chr->scriptSlot = slot;
  CodePos pos = FindLabel(slot, label, 1);
  // Stored even when it is kNoCodePos, so a failed jump does not leave the context at its old
  // place.
  chr->codePosition = pos;
  // For the running context the VM holds its own script name, slot and position, which must follow
  // the record. The handlers that come here for the running context also set kVmJump.
  if (contextId == VmState.contextId) {
    CopySjisBounded(VmState.scriptFileName, sizeof VmState.scriptFileName, file);
    VmState.slotNumber = slot;
    VmState.instructionStart = pos;
  }
  return pos;
}

// Calls a label on behalf of any context. Unlike JumpContextTo it keeps the record, so the context
// can resume after a Return. Each failure returns before the stack or the record is changed.
CodePos CallContextTo(int32_t contextId, const char* file, const char* label) {
  ChrRecord* chr = GetChr(contextId);
  if (!chr) return kNoCodePos;
  const bool running = contextId == VmState.contextId;
  int s = CallStackIndexOf(contextId);
  if (running) VmState.callStackIndex = s;
  uint32_t depth = DepthOf(s);
  if (depth >= kCallStackFrames) return kNoCodePos;

  CallFrame frame{};
  ScriptSlot* current = chr->scriptSlot ? GetScriptSlot(chr->scriptSlot) : nullptr;
  if (!StoreName32(frame.fileName, current ? current->fileName : chr->scriptName, "Call reservation"))
    return kNoCodePos;
  // The running context comes back after its current instruction; any other one resumes at the
  // position where it was stopped.
  frame.returnOffset = CodeOffsetFromPos(running ? VmState.nextInstruction : chr->codePosition);

  // Cut the extension (a "." with no separator after it), then add ".gks".
  char base[kScriptNameSize];
  CopySjisBounded(base, sizeof base, file);
  // "sub.txt" becomes "sub" and then "sub.gks". In "dir.1\sub" a separator follows the dot, so the
  // dot belongs to the folder and stays.
  if (char* dot = strrchr(base, '.'); dot && !strpbrk(dot, "\\:/")) *dot = '\0';
  char name[kScriptNameSize];
  if (!ScriptFileWithExtension(name, base)) return kNoCodePos;

  int slot = chr->scriptSlot;
  CodePos pos = FindExtLabel(&slot, -1, name, label, 1);
  if (pos == kNoCodePos) return kNoCodePos;
  CallStack[s][depth] = frame;
  CallStackDepth[s] = depth + 1;
  SetChrScriptName(chr, name);
  chr->scriptSlot = slot;
  if (running) {
    CopySjisBounded(VmState.scriptFileName, sizeof VmState.scriptFileName, name);
    VmState.instructionStart = pos;
    VmState.slotNumber = slot;
  } else {
    chr->codePosition = pos;
  }
  return pos;
}

// Sends a context to a slot's label when any bit of the slot's mask is set in EventWord. A zero
// mask cannot match, which is how cleared slots stay idle.
void RunForcedJumps() {
  for (ForceJumpSlot& slot : ForceJumpSlots) {
    // A pending load holds back every slot; the trigger bits stay set and can fire once the load
    // is no longer pending.
    if (!(EventWord & slot.mask) || (EventWord & kEventLoadPending)) continue;
    char file[260], label[256];
    memcpy(file, slot.fileName, sizeof file);
    memcpy(label, slot.label, sizeof label);
    file[sizeof file - 1] = label[sizeof label - 1] = '\0';
    JumpContextTo(slot.context, file, label);
    // The bits are cleared whether or not the jump found its label. When two slots share a bit,
    // the one with the lower index uses it up.
    EventWord &= ~slot.mask;
  }
}

// ---- run handlers ----

void RunDebugT(OperandCursor* cursor) {
  // Stores the milliseconds since the previous call that stored a value; the first call with a
  // usable register stores 0 because the clock starts there.
  int32_t reg = -1;
  cursor = GetNumberParam(cursor, &reg);
  if (ReplayGuard()) return;
  uint32_t now = PlatformTicksMs();
  if (!ScriptEngine.flow.debugClockStarted) {
    ScriptEngine.flow.debugClockStarted = true;
    ScriptEngine.flow.debugClockLast = now;
  }
  if (reg < 0 || reg >= kRegisterCount) return;
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it is
  // 32.
  RegisterFile[reg] = static_cast<int32_t>(now - ScriptEngine.flow.debugClockLast);
  ScriptEngine.flow.debugClockLast = now;
}

// Goes to the start of another script without pushing a call frame. The names kept in VmState and
// the record are the ones without ".gks"; only the load uses the name with it.
void RunConnect(OperandCursor* cursor) {
  char file[kScriptNameSize] = "";
  cursor = GetStringParam(cursor, file, sizeof file);
  NormalizeScriptPath(file);
  char name[kScriptNameSize];
  if (!ScriptFileWithExtension(name, file)) return;
  int slot = LoadScript(-1, name);
  if (!slot) {
    DebugLog(0, kLogScript, "Connect: [%s] not loaded\n", name);
    return;
  }
  CopySjisBounded(VmState.scriptFileName, sizeof VmState.scriptFileName, file);
  CodePos first = FindLabel(slot, nullptr, 0);
  if (VmState.contextId == kMainContextId) {
    if (VmState.contextChr) SetChrScriptName(VmState.contextChr, file);
    JumpRunning(first, slot);
    return;
  }
  // From an animation context the main context moves; the caller goes on.
  if (ChrRecord* main = GetChr(kMainContextId)) {
    main->codePosition = first;
    SetChrScriptName(main, file);
    main->scriptSlot = slot;
    main->textCursor = 0;
  }
}

// An unknown label is reported by the lookup, and the script continues with the next instruction.
void RunJump(OperandCursor* cursor) {
  LabelOperand label;
  FetchLabel(cursor, &label);
  CodePos target = FindFetchedLabel(&label, 1);
  if (target != kNoCodePos) JumpRunning(target, VmState.slotNumber);
}

void RunExtJump(OperandCursor* cursor) {
  char file[kScriptNameSize] = "", label[256] = "";
  cursor = GetStringParam(cursor, file, sizeof file);
  cursor = GetStringParam(cursor, label, sizeof label);
  // The file as written: nothing appended or normalised. The record is
  // cleared either way; a missing script or label leaves the context
  // without a position, which ends it.
  JumpContextTo(VmState.contextId, file, label);
  VmStatus |= kVmJump;
}

// op 1 fills a slot, op 0 raises the slot's own trigger bits, and any other op clears the slot.
// All operands are fetched before op is looked at, so the full list is read in each case.
void RunForceJump(OperandCursor* cursor) {
  int32_t op = 0, index = -1, context = kMainContextId, mask = 0;
  char file[260] = "", label[256] = "";
  int32_t values[9] = {};
  cursor = GetNumberParam(cursor, &op);
  cursor = GetNumberParam(cursor, &index);
  cursor = GetNumberParam(cursor, &context);  // read and ignored: always the main context
  cursor = GetStringParam(cursor, file, sizeof file);
  cursor = GetStringParam(cursor, label, sizeof label);
  cursor = GetNumberParam(cursor, &mask);
  for (int32_t& v : values) cursor = GetNumberParam(cursor, &v);
  ForceJumpSlot* slot = CheckedAt(ForceJumpSlots, index, "ForceJumpSlots");
  if (!slot) return;
  if (op == 1) {
    NormalizeScriptPath(file);
    slot->context = kMainContextId;
    slot->mask = static_cast<uint32_t>(mask);
    memcpy(slot->fileName, file, sizeof slot->fileName);
    memcpy(slot->label, label, sizeof slot->label);
    memcpy(slot->values, values, sizeof slot->values);
  } else if (op == 0) {
    // No jump happens here: the bits wait in EventWord until RunForcedJumps next looks at them.
    EventWord |= slot->mask;
  } else {
    memset(slot, 0, sizeof *slot);
  }
}

void RunCall(OperandCursor* cursor) {
  char label[256] = "";
  cursor = GetStringParam(cursor, label, sizeof label);
  CallLabel(CallKind::kCall, nullptr, label);
}

// Call for C++ code that has a label but no operands; the frame returns to VmState.nextInstruction
// as with the script command. A null label is passed as an empty one.
void CallRunningLabel(const char* label) { CallLabel(CallKind::kCall, nullptr, label ? label : ""); }

void RunExtCall(OperandCursor* cursor) {
  char file[kScriptNameSize] = "", label[256] = "";
  cursor = GetStringParam(cursor, file, sizeof file);
  cursor = GetStringParam(cursor, label, sizeof label);
  CallLabel(CallKind::kExtCall, file, label);
}

void RunCallSub(OperandCursor* cursor) {
  char label[256] = "";
  cursor = GetStringParam(cursor, label, sizeof label);
  // The values are stored before CallLabel checks anything, so the registers change even if the
  // call then fails.
  StoreSubValues(cursor);
  CallLabel(CallKind::kCallSub, nullptr, label);
}

void RunExtCallSub(OperandCursor* cursor) {
  char file[kScriptNameSize] = "", label[256] = "";
  cursor = GetStringParam(cursor, file, sizeof file);
  cursor = GetStringParam(cursor, label, sizeof label);
  StoreSubValues(cursor);
  CallLabel(CallKind::kExtCallSub, file, label);
}

// Pops the top frame of the running context, loads its script by name and continues at the saved
// offset. An empty stack shows a message and aborts.
void RunReturn(OperandCursor* cursor) {
  int s = RunningStack();
  uint32_t depth = DepthOf(s);
  if (depth == 0) {
    ShowScriptError("Call stack under.\n");
    VmStatus |= kVmAbort;
    return;
  }
  CallStackDepth[s] = --depth;
  CallFrame frame = CallStack[s][depth];
  frame.fileName[sizeof frame.fileName - 1] = '\0';
  int slotNumber = LoadScript(-1, frame.fileName);
  ScriptSlot* slot = slotNumber ? GetScriptSlot(slotNumber) : nullptr;
  if (!slot) {
    DebugLog(0, kLogScript, "Return: [%s] not loaded\n", frame.fileName);
    return;  // the frame stays removed; the context goes on after the Return
  }
  // Frames also come from saved states: the return point must be a word of
  // that script's code (or its end).
  int64_t offset = frame.returnOffset;
  // With 10 code words the accepted offsets are 0, 8, up to 80, the last being the end of the
  // code. A refused offset leaves the frame popped and the script running on after the Return.
  if (offset < 0 || offset % 8 != 0 || offset > static_cast<int64_t>(slot->codeWordCount) * 8) {
    DebugLog(0, kLogScript, "Return: offset %lld is not a position in [%s]\n", static_cast<long long>(offset),
             frame.fileName);
    return;
  }
  CopySjisBounded(VmState.scriptFileName, sizeof VmState.scriptFileName, frame.fileName);
  if (VmState.contextChr) SetChrScriptName(VmState.contextChr, slot->baseName);
  JumpRunning(CodePosFromOffset(offset), slotNumber);
}

// RunReturn does not read its cursor, so null is enough.
void ReturnFromCall() { RunReturn(nullptr); }

// Empties the stacks of all contexts, not just that of the running one.
void RunClrRet(OperandCursor* cursor) { memset(CallStackDepth, 0, sizeof CallStackDepth); }

// Writes the running script's file name and the label's byte offset into registers. A negative
// register number means that result is not wanted, and the lookup shows no error for an unknown
// label.
void RunGetLabel(OperandCursor* cursor) {
  char label[256] = "";
  int32_t strReg = -1, intReg = -1;
  cursor = GetStringParam(cursor, label, sizeof label);
  cursor = GetNumberParam(cursor, &strReg);
  cursor = GetNumberParam(cursor, &intReg);
  if (strReg >= 0) {
    ScriptSlot* slot = RunningSlot();
    WriteTextToRegisters(strReg, slot ? slot->fileName : VmState.scriptFileName);
  }
  if (intReg >= 0) SetRegister(intReg, CodeOffsetFromPos(FindLabel(VmState.slotNumber, label, 0)));
}

void RunGetExtLabel(OperandCursor* cursor) {
  char file[kScriptNameSize] = "", label[256] = "";
  int32_t intReg = -1;
  cursor = GetStringParam(cursor, file, sizeof file);
  cursor = GetStringParam(cursor, label, sizeof label);
  cursor = GetNumberParam(cursor, &intReg);
  if (intReg < 0) return;
  // No extension is appended here, unlike in RunExtCall, so the script has to write the full file
  // name.
  NormalizeScriptPath(file);
  // A local slot number receives the script found, so the running context stays where it is.
  int slot = 0;
  SetRegister(intReg, CodeOffsetFromPos(FindExtLabel(&slot, -1, file, label, 0)));
}

// A positive n removes n frames, 0 only reports the depth and a negative n looks at a frame
// without removing it. With depth 5, n = 2 leaves depth 3 and reports frame 3, the last one
// removed; n = -1 reports frame 4, the top, and the depth stays 5. Going past the bottom stops at
// frame 0.
void RunCallPop(OperandCursor* cursor) {
  int32_t n = 1, depthReg = -1, fileReg = -1, offsetReg = -1;
  cursor = GetNumberParam(cursor, &n);
  cursor = GetNumberParam(cursor, &depthReg);
  cursor = GetNumberParam(cursor, &fileReg);
  cursor = GetNumberParam(cursor, &offsetReg);
  int s = RunningStack();
  int64_t depth = DepthOf(s);
  int64_t index;
  if (n > 0) {
    depth = depth > n ? depth - n : 0;
    CallStackDepth[s] = static_cast<uint32_t>(depth);
    index = depth;
  } else if (n == 0) {
    if (depthReg >= 0) SetRegister(depthReg, static_cast<int32_t>(depth));
    return;
  } else {
    // Negated in 64 bits because the lowest 32-bit integer has no positive counterpart.
    int64_t k = -static_cast<int64_t>(n);
    index = k > depth ? 0 : depth - k;
  }
  if (index >= kCallStackFrames) index = kCallStackFrames - 1;
  const CallFrame& frame = CallStack[s][index];
  // One byte more than the field, so the text ends even if all 32 bytes are in use.
  char name[sizeof frame.fileName + 1] = {};
  memcpy(name, frame.fileName, sizeof frame.fileName);
  if (depthReg >= 0) SetRegister(depthReg, static_cast<int32_t>(depth));
  if (fileReg >= 0) WriteTextToRegisters(fileReg, name);
  if (offsetReg >= 0) SetRegister(offsetReg, frame.returnOffset);
}

// Adds a frame without jumping, so that a later Return goes to the given script and offset. The
// script is loaded first to refuse a name that cannot be returned to; the offset is stored as
// given and tested by RunReturn.
void RunCallPush(OperandCursor* cursor) {
  char file[kScriptNameSize] = "";
  int32_t offset = 0;
  cursor = GetStringParam(cursor, file, sizeof file);
  cursor = GetNumberParam(cursor, &offset);
  char name[kScriptNameSize];
  if (!ScriptFileWithExtension(name, file)) return;
  if (!LoadScript(-1, name)) {
    DebugLog(0, kLogScript, "CallPush: [%s] not loaded\n", name);
    return;
  }
  int s = RunningStack();
  uint32_t depth = DepthOf(s);
  if (depth >= kCallStackFrames) {
    DebugLog(0, kLogScript, "CallPush stack overflow in [%s].\n", VmState.scriptFileName);
    return;
  }
  CallFrame frame{};
  if (!StoreName32(frame.fileName, name, "CallPush")) return;
  frame.returnOffset = offset;
  CallStack[s][depth] = frame;
  CallStackDepth[s] = depth + 1;
}

// Stores a jump or call that the given context carries out at its next WaitR. Kinds other than
// jump, call and 0 do nothing.
void RunReserveJump(OperandCursor* cursor) {
  int32_t op = 0, context = -1;
  char file[kScriptNameSize] = "", label[256] = "";
  cursor = GetNumberParam(cursor, &op);
  cursor = GetNumberParam(cursor, &context);
  cursor = GetStringParam(cursor, file, sizeof file);
  cursor = GetStringParam(cursor, label, sizeof label);
  if (op == kReserveJump || op == kReserveCall) {
    if (context == -1) context = kMainContextId;
    JumpReservation* entry = nullptr;
    // An entry already held by the context is looked for before a free one, so a new reservation
    // replaces the old one and a context does not get two.
    for (JumpReservation& r : JumpReservations)
      if (r.kind != kReserveFree && r.context == context) {
        entry = &r;
        break;
      }
    if (!entry)
      for (JumpReservation& r : JumpReservations)
        if (r.kind == kReserveFree) {
          entry = &r;
          break;
        }
    if (!entry) {
      DebugLog(0, kLogScript, "ReserveJump: every reservation is taken\n");
      return;
    }
    NormalizeScriptPath(file);
    // No file: the script last entered; before any jump, the running one.
    const char* target = file;
    if (!target[0]) target = VmState.scriptFileName;
    if (!target[0]) {
      ScriptSlot* running = RunningSlot();
      target = running ? running->fileName : "";
    }
    // The entry is built aside and copied at the end, so a name that is too long leaves an
    // existing reservation intact.
    JumpReservation r{};
    if (!StoreName32(r.fileName, target, "ReserveJump")) return;
    r.kind = op;
    r.context = context;
    CopySjisBounded(r.label, sizeof r.label, label);
    *entry = r;
  } else if (op == 0) {
    // -2 drops the reservations of all contexts, -1 stands for the main context.
    if (context == -2) {
      memset(JumpReservations, 0, sizeof JumpReservations);
      return;
    }
    if (context == -1) context = kMainContextId;
    for (JumpReservation& r : JumpReservations)
      if (r.context == context) r.kind = kReserveFree;
  }
}

void RunWait(OperandCursor* cursor) {
  int32_t n = 0;
  cursor = GetNumberParam(cursor, &n);
  if (ReplayGuard()) return;
  DoWait(n);
}

// A wait that can be broken off: reservations are looked at on each repeat, so one made during the
// wait takes effect at the next repeat. Without one it behaves like RunWait.
void RunWaitR(OperandCursor* cursor) {
  int32_t n = 0;
  cursor = GetNumberParam(cursor, &n);
  if (ReplayGuard()) return;
  for (JumpReservation& r : JumpReservations) {
    if (r.kind == kReserveFree || r.context != VmState.contextId) continue;
    char file[sizeof r.fileName + 1] = {}, label[sizeof r.label];
    memcpy(file, r.fileName, sizeof r.fileName);
    memcpy(label, r.label, sizeof label);
    label[sizeof label - 1] = '\0';
    int32_t kind = r.kind;
    // Freed before the move, so that a reservation fires once even when its script or label cannot
    // be found.
    r.kind = kReserveFree;
    if (kind == kReserveJump)
      JumpContextTo(VmState.contextId, file, label);
    else
      CallContextTo(VmState.contextId, file, label);
    VmStatus |= kVmJump;
    return;
  }
  DoWait(n);
}

// Jumps when the condition is not 0, the opposite of RunIf2, which jumps when it is 0.
void RunIf(OperandCursor* cursor) {
  int32_t cond = 0;
  LabelOperand label;
  cursor = GetNumberParam(cursor, &cond);
  FetchLabel(cursor, &label);
  if (cond == 0) return;
  CodePos target = FindFetchedLabel(&label, 1);
  if (target != kNoCodePos) JumpRunning(target, VmState.slotNumber);
}

// i counts the labels from 0: with i = 1 and labels A, B, C it jumps to B. An i that is negative
// or too large leaves the label empty, and the script goes on.
void RunOn(OperandCursor* cursor) {
  int32_t i = -1;
  cursor = GetNumberParam(cursor, &i);
  char label[256] = "";
  for (int k = 0; cursor->nextOperand < cursor->operandCount; ++k) {
    if (k == i) {
      cursor = GetStringParam(cursor, label, sizeof label);
    } else {
      CodeWord skipped;
      // Labels not chosen are still consumed to move the cursor along, but raw, without copying
      // their text.
      cursor = GetRawParam(cursor, &skipped);
    }
  }
  if (label[0] == '\0') return;
  CodePos target = FindLabel(VmState.slotNumber, label, 1);
  if (target != kNoCodePos) JumpRunning(target, VmState.slotNumber);
}

// The first operand is this block's own marker index. A true condition falls through into the
// block; a false one skips to the Else or EndIf of the same depth.
void RunIf2(OperandCursor* cursor) {
  int32_t m = -1, cond = 0;
  cursor = GetNumberParam(cursor, &m);
  cursor = GetNumberParam(cursor, &cond);
  if (cond != 0) return;
  JumpToMarkerTarget(kMarkerElseOrEndIf, m);
}

void RunElse(OperandCursor* cursor) {
  int32_t m = -1;
  cursor = GetNumberParam(cursor, &m);
  // Running an Else means passing over its part, to the EndIf of the same depth.
  JumpToMarkerTarget(kMarkerEndIf, m);
}

void RunSwitch(OperandCursor* cursor) {
  int32_t m = -1, v = 0;
  cursor = GetNumberParam(cursor, &m);
  cursor = GetNumberParam(cursor, &v);
  // The value is kept for the Case commands that follow. There is a single switchValue, so the
  // next Switch to run replaces it.
  VmState.switchValue = v;
  JumpToMarkerTarget(kMarkerCaseOrEndSwitch, m);
}

void RunCase(OperandCursor* cursor) {
  int32_t m = -1, v = 0;
  cursor = GetNumberParam(cursor, &m);
  cursor = GetNumberParam(cursor, &v);
  // A Case tests again whenever control reaches it, so running on from the part above enters it
  // only if its own value matches too. Otherwise control moves to the next Case or EndSwitch of
  // this depth.
  if (v == VmState.switchValue) return;
  JumpToMarkerTarget(kMarkerCaseOrEndSwitch, m);
}

// Here and in RunBreak m is the marker following the command, not one of its own; BlockDepthAt
// derives the enclosing block from it.
void RunContinue(OperandCursor* cursor) {
  int32_t m = -1;
  cursor = GetNumberParam(cursor, &m);
  JumpToMarkerTarget(kMarkerContinue, m);
}

void RunBreak(OperandCursor* cursor) {
  int32_t m = -1;
  cursor = GetNumberParam(cursor, &m);
  JumpToMarkerTarget(kMarkerBreak, m);
}

namespace {

// Loop once its operands are fetched; the position it jumps to, or none.
CodePos LoopWith(int32_t n, LabelOperand* label, ScriptSlot* running) {
  ChrRecord* chr = VmState.contextChr;
  const int32_t id = VmState.contextId;
  if (!chr || id < 0 || id >= kContextCount) return kNoCodePos;
  // A negative count cancels the loop and neither looks up the label nor jumps.
  if (n < 0) {
    chr->loopCount = 0;
    return kNoCodePos;
  }
  CodePos target = FindFetchedLabel(label, 1, running);
  // The label is resolved before LoopToTarget is called, so an unknown one ends here with the loop
  // count as it was.
  if (target == kNoCodePos) return kNoCodePos;
  return LoopToTarget(chr, id, n, target);
}

}  // namespace

void RunLoop(OperandCursor* cursor) {
  int32_t n = 0;
  LabelOperand label;
  cursor = GetNumberParam(cursor, &n);
  FetchLabel(cursor, &label);
  LoopWith(n, &label, nullptr);
}

// Loop for a caller that already holds both operand words and may know the running slot, which
// spares the cursor and the slot lookup. The count is read before the label, in the same order as
// RunLoop.
CodePos RunLoopOperandsLooked(const CodeWord& count, const CodeWord& label, ScriptSlot* running) {
  const int32_t n = NumberOperandOr(count, 0);
  LabelOperand l;
  FetchLabelWord(&label, &l);
  return LoopWith(n, &l, running);
}

void RunSkipReset(OperandCursor* cursor) {
  if (ReplayGuard()) return;
  // After a long pause the pacing starts afresh instead of catching up.
  LastFrameTime = static_cast<int32_t>(FrameClockReading());
  LatenessRing = {};
}

