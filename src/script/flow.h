// Flow control: jumps, calls and returns across scripts with per-context call
// stacks, structured blocks through the image's block markers, counted loops,
// timed waits, forced jumps fired by engine events and jump reservations.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/code_word.h"
#include "graphics/chr.h"
#include "script/compiler.h"
#include "script/operands.h"
#include "script/script_slots.h"
#include "script/vm.h"

// One call frame, 36 bytes in stored states: the file name the frame's script
// was loaded by, and the byte offset of the return point from its code start.
struct CallFrame {
  char fileName[32];
  int32_t returnOffset;
};
static_assert(sizeof(CallFrame) == 36, "CallFrame is 36 bytes");

// Stack 50 belongs to the main context, stack i to position i of the
// AnimContextList.
inline constexpr int kCallStackCount = 51;
inline constexpr int kCallStackFrames = 32;
inline constexpr int kMainCallStack = 50;
inline constexpr size_t kCallStackBytes = kCallStackCount * kCallStackFrames * sizeof(CallFrame);  // 58752
// Fields of the interpreter's state record (script/script_state.h).
extern CallFrame (&CallStack)[kCallStackCount][kCallStackFrames];
extern uint32_t (&CallStackDepth)[kCallStackCount];

// The stacks and depths as stored states keep them: every frame as 32 name
// bytes and a little-endian offset, then the 51 little-endian depths.
inline constexpr size_t kCallStackStateSize = kCallStackBytes + kCallStackCount * 4;  // 58956
void WriteCallStackState(uint8_t* out);  // kCallStackStateSize bytes
// Checks the whole block first (depths 0-32; each frame in use with a
// terminated name and a word-aligned offset >= 0): 1 and taken, or 0 with the
// stacks left as they were. Check is that test alone.
int CheckCallStackState(const uint8_t* in, size_t size);
int ReadCallStackState(const uint8_t* in, size_t size);

// The call stack of a context: its position in the AnimContextList, or 50.
int CallStackIndexOf(int32_t contextId);
// Empties one stack (a context that starts a script of its own).
void ClearCallStack(int index);
// The list closes up over position `removed`: the list stacks above it move
// down one place with their contexts and the last list stack is emptied.
void CloseUpCallStacks(int removed);

// Forced jumps: fired by setting their mask bits in the EventWord; the main
// context jumps at the start of the next logic step.
inline constexpr int kForceJumpSlotCount = 8;
struct ForceJumpSlot {
  int32_t context;  // always the main context
  uint32_t mask;
  char fileName[260];
  char label[256];
  int32_t values[9];  // kept, never read
};
extern ForceJumpSlot (&ForceJumpSlots)[kForceJumpSlotCount];

// Jumps and calls that a context takes at its next WaitR.
inline constexpr int kJumpReservationCount = 51;
enum : int32_t { kReserveFree = 0, kReserveJump = 1, kReserveCall = 2 };
struct JumpReservation {
  int32_t kind;
  int32_t context;
  char fileName[32];
  char label[256];
};
extern JumpReservation (&JumpReservations)[kJumpReservationCount];

// Empties call stacks, reservations, forced-jump slots and loop flags
// (tests; start-up resets the whole interpreter, script/script_state.h).
void ResetFlowState();

// Clears the context's whole record and starts it at the label of the file
// (loaded into its slot). For the running context also moves VmState. The
// position, or none when the script or label is not found.
CodePos JumpContextTo(int32_t contextId, const char* file, const char* label);
// Pushes a return frame on the context's stack and moves it to the label of
// the file (".gks" replaces its extension). None, and nothing changed, when
// the stack is full or the label is not found.
CodePos CallContextTo(int32_t contextId, const char* file, const char* label);

// The forced-jump step of the per-step runner: fires each slot whose mask
// bits are in the EventWord (unless a load is pending) and clears them.
void RunForcedJumps();

// Block-marker searches on one script's marker table; -1 when none.
// First marker after `from` whose kind has a bit of `kinds` at `depth`.
int FindMarkerAfter(const BlockMarker* markers, int count, int from, uint16_t kinds, uint16_t depth);
// Break's and Continue's target marker for marker m.
int BreakTargetMarker(const BlockMarker* markers, int count, int m);
int ContinueTargetMarker(const BlockMarker* markers, int count, int m);

// Where a structured command with marker m of the slot continues: the
// position of its target marker (found once per load), or none when m is no
// marker, there is no target, or the target has no position (logged).
CodePos FindMarkerJumpTarget(ScriptSlot* slot, MarkerSearch search, int32_t m);
// The same, with targets already found answered inline.
inline CodePos MarkerJumpTarget(ScriptSlot* slot, MarkerSearch search, int32_t m) {
  if (slot && static_cast<uint32_t>(m) < slot->markerCount && slot->markerTargets.size() == slot->markerCount) {
    const MarkerTargets& known = slot->markerTargets[m];
    if (known.position[search] != kNoCodePos) return known.position[search];
    if (known.of[search] == -1) return kNoCodePos;
  }
  return FindMarkerJumpTarget(slot, search, m);
}

// Run handlers.
void RunDebugT(OperandCursor* cursor);
void RunConnect(OperandCursor* cursor);
void RunJump(OperandCursor* cursor);
void RunExtJump(OperandCursor* cursor);
void RunForceJump(OperandCursor* cursor);
void RunCall(OperandCursor* cursor);
void RunExtCall(OperandCursor* cursor);
void RunReturn(OperandCursor* cursor);
void RunClrRet(OperandCursor* cursor);
void RunGetLabel(OperandCursor* cursor);
void RunGetExtLabel(OperandCursor* cursor);
void RunCallSub(OperandCursor* cursor);
void RunExtCallSub(OperandCursor* cursor);
void RunCallPop(OperandCursor* cursor);
void RunCallPush(OperandCursor* cursor);
void RunReserveJump(OperandCursor* cursor);
void RunWait(OperandCursor* cursor);
void RunWaitR(OperandCursor* cursor);
void RunIf(OperandCursor* cursor);
void RunOn(OperandCursor* cursor);
void RunIf2(OperandCursor* cursor);
void RunElse(OperandCursor* cursor);
void RunSwitch(OperandCursor* cursor);
void RunCase(OperandCursor* cursor);
void RunContinue(OperandCursor* cursor);
void RunBreak(OperandCursor* cursor);
void RunLoop(OperandCursor* cursor);
// The running context moves to target in slot: the VM continues there.
inline void JumpRunningTo(CodePos target, int32_t slot) {
  VmState.instructionStart = target;
  VmState.slotNumber = slot;
  if (VmState.contextChr) VmState.contextChr->scriptSlot = slot;
  VmStatus |= kVmJump;
}

// Set while a Loop counts for the context: a Loop back to a label at code
// offset 0 stores anchor 0, which the stored field also uses for "no loop".
extern bool (&LoopActive)[kContextCount];

// Loop's count step once its target is known: true when the context goes
// back to it.
[[gnu::always_inline]] inline bool LoopCountsOn(ChrRecord* chr, int32_t id, int32_t n, CodePos target) {
  int32_t anchor = CodeOffsetFromPos(target);
  // A record made afresh has count 0, so a stale flag never counts.
  bool active = chr->loopAnchor != 0 || (LoopActive[id] && chr->loopCount > 0);
  if (!active || chr->loopAnchor != anchor) {
    chr->loopAnchor = anchor;
    chr->loopCount = n;
    LoopActive[id] = true;
  }
  if (chr->loopCount > 0) --chr->loopCount;
  if (chr->loopCount > 0) return true;
  chr->loopAnchor = 0;
  LoopActive[id] = false;
  return false;
}

// The same, moving the running context; the target when it jumps, else none.
inline CodePos LoopToTarget(ChrRecord* chr, int32_t id, int32_t n, CodePos target) {
  if (!LoopCountsOn(chr, id, n, target)) return kNoCodePos;
  JumpRunningTo(target, VmState.slotNumber);
  return target;
}

// Loop with both operands present, when its label has to be fetched and
// looked up.
CodePos RunLoopOperandsLooked(const CodeWord& count, const CodeWord& label, ScriptSlot* running);
// Loop with both operands present, for the VM's inline dispatch; running is
// the running slot's record. The position it jumps to, or none. A pool name
// looked up before needs no fetch (a look-up has no other effect).
inline CodePos RunLoopOperands(const CodeWord& count, const CodeWord& label, ScriptSlot* running) {
  ChrRecord* chr = VmState.contextChr;
  const int32_t id = VmState.contextId;
  if (label.type == ParamString && running && chr && id >= 0 && id < kContextCount && VmState.stringPool &&
      running->pool == VmState.stringPool && static_cast<uint32_t>(label.value) < VmState.stringPoolSize) {
    const CodePos known = CachedPoolLabel(running, static_cast<uint32_t>(label.value));
    if (known != kNoCodePos) {
      const int32_t n = NumberOperandOr(count, 0);
      if (n < 0) {
        chr->loopCount = 0;
        return kNoCodePos;
      }
      return LoopToTarget(chr, id, n, known);
    }
  }
  return RunLoopOperandsLooked(count, label, running);
}
void RunSkipReset(OperandCursor* cursor);
