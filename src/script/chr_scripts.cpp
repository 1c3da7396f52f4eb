/*
 * Starts, stops and tests the scripts that Chr objects run. A running script is recorded twice: in
 * the Chr's own fields (name, slot, code position) and as an entry of AnimContextList, whose index
 * also selects its call stack. AttachChrScript and DetachOne keep these in step, and the command
 * handlers go through them. The handlers read their operands before asking ReplayGuard, so the
 * cursor has passed them even when the command does nothing.
 */
#include "script/chr_scripts.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "graphics/chr.h"
#include "script/flow.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/script_slots.h"
#include "script/vm.h"

int32_t ChrStoredCodeOffset(const ChrRecord& chr) { return CodeOffsetFromPos(chr.codePosition); }

void ChrSetCodeFromStored(ChrRecord& chr, int32_t storedOffset) {
  chr.codePosition = CodePosFromOffset(storedOffset);
}

int AttachChrScript(int64_t id, const char* name, uint32_t position) {
  ChrRecord* chr = GetChr(id);
  if (!chr) return 0;
  int at = FindAnimContext(static_cast<int32_t>(id));
  if (at < 0) {
    if (AnimContextList.count >= kMaxAnimContexts) {
      DebugLog(0, kLogScript, "Chr %d: no room for another animation context.\n", static_cast<int>(id));
      return 0;
    }
    // A new context goes to the end of the list; a Chr already listed keeps its index.
    at = AnimContextList.count++;
    AnimContextList.ids[at] = static_cast<int32_t>(id);
  }
  CopySjisBounded(chr->scriptName, sizeof chr->scriptName, name ? name : "");
  // position is meaningful only within a slot, so VmState.slotNumber must already be the slot it
  // belongs to.
  chr->scriptSlot = VmState.slotNumber;
  chr->codePosition = position;
  ClearCallStack(at);
  return 1;
}

namespace {
// The record and the list entry are handled separately, so a leftover entry is removed even when
// its Chr is gone.
void DetachOne(int32_t id) {
  if (ChrRecord* chr = GetChr(id)) {
    chr->scriptName[0] = 0;
    chr->scriptSlot = 0;
    chr->codePosition = kNoCodePos;
  }
  int at = FindAnimContext(id);
  if (at < 0) return;
  int count = AnimContextList.count;
  // Removing index 1 from 4, 7, 9 leaves 4, 9. The call stacks close up at the same index,
  // otherwise later contexts would run with a neighbour's stack.
  for (int i = at; i + 1 < count; ++i) AnimContextList.ids[i] = AnimContextList.ids[i + 1];
  CloseUpCallStacks(at);
  AnimContextList.count = count - 1;
}
}  // namespace

void DetachChrScript(int64_t id) {
  if (id == -1) {
    // Covers the sprite Chrs only; one at kSpriteChrCount or above has to be detached by its own
    // id.
    for (int32_t i = 0; i < kSpriteChrCount; ++i) DetachOne(i);
    return;
  }
  if (id < 0 || id >= kChrCount) {
    LogBadIndex("ChrTable", id, kChrCount);
    return;
  }
  DetachOne(static_cast<int32_t>(id));
}

ChrRecord* CreateChr(int64_t id) {
  if (id < 0 || id >= kChrCount) return InstallChr(id);  // logs the id, null
  // Stops the old Chr's script too, so the new one does not inherit its context.
  FreeChr(id);
  return InstallChr(id);
}

void FreeChr(int64_t id) {
  if (!GetChr(id)) return;
  // Must come before RemoveChr, while the record can still be cleared.
  DetachChrScript(id);
  RemoveChr(id);
}

void LoadChrScript(int64_t id, const char* file, const char* label, int showErrors) {
  char name[kScriptNameSize];
  // Four bytes are kept back for the ".gks" appended below.
  CopySjisBounded(name, sizeof name - 4, file ? file : "");
  // Cut the extension of the last component only.
  char* dot = std::strrchr(name, '.');
  // "data\intro.txt" loses ".txt", but in "data.v2\intro" a separator follows the dot, so nothing
  // is cut.
  if (dot && !std::strpbrk(dot, "\\:/")) *dot = 0;
  NormalizeScriptPath(name);
  std::strcat(name, ".gks");
  int slot = 0;
  CodePos pos = FindExtLabel(&slot, -1, name, label, showErrors);
  if (pos == kNoCodePos) return;
  int32_t running = VmState.slotNumber;
  // AttachChrScript records the current slot number, so the slot where the label was found is put
  // in for that call and the running script's slot restored afterwards.
  VmState.slotNumber = slot;
  AttachChrScript(id, name, pos);
  VmState.slotNumber = running;
}

namespace {
bool RunningAnimContext() { return VmState.contextId >= 0 && VmState.contextId < kSpriteChrCount; }
}  // namespace

void RunCInit(OperandCursor*) {
  if (ReplayGuard()) return;
  for (int id = 0; id < kSpriteChrCount; ++id) FreeChr(id);
  // Also drops entries that the loop did not reach, such as those of Chrs above the sprite range.
  AnimContextList.count = 0;
}

void RunCAChk(OperandCursor* cursor) {
  int32_t reg = -1, ch = 0;
  GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &ch);
  if (ReplayGuard() || reg < 0) return;
  bool running = ChrAt(ch) && FindAnimContext(ch) >= 0;
  SetRegister(reg, running ? 1 : 0);
}

void RunCAnime(OperandCursor* cursor) {
  int32_t ch = 0;
  char label[256] = "";
  GetNumberParam(cursor, &ch);
  GetStringParam(cursor, label, sizeof label);
  if (ReplayGuard()) return;
  // The label is sought in the running slot, which is also the slot AttachChrScript records, so no
  // switch is needed here.
  CodePos pos = FindLabel(VmState.slotNumber, label, 1);
  if (pos == kNoCodePos) return;
  const char* name = VmState.contextChr ? VmState.contextChr->scriptName : "";
  char copy[sizeof ChrRecord::scriptName];
  CopySjisBounded(copy, sizeof copy, name);  // the record may be the target itself
  AttachChrScript(ch, copy, pos);
}

void RunCExtAnime(OperandCursor* cursor) {
  int32_t ch = 0;
  char file[260] = "", label[256] = "";
  GetNumberParam(cursor, &ch);
  GetStringParam(cursor, file, sizeof file);
  GetStringParam(cursor, label, sizeof label);
  if (ReplayGuard()) return;
  LoadChrScript(ch, file, label, 0);
}

void RunCAStop(OperandCursor* cursor) {
  int32_t ch = -1, mode = -1;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &mode);
  if (ReplayGuard()) return;
  // A negative number is turned into -1, which stops the script of every sprite Chr.
  DetachChrScript(ch < 0 ? -1 : ch);
  // With mode 1 a context that has just stopped itself is also marked as ended. Scripts running
  // outside a sprite Chr's context are not affected.
  if (mode == 1 && RunningAnimContext() && (ch < 0 || ch == VmState.contextId)) VmStatus |= kVmContextEnded;
}
