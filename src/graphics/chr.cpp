#include "graphics/chr.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "script/flow.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/script_slots.h"
#include "script/vm.h"

ChrRecord* ChrTable[kChrCount];

namespace {
// Fixed storage behind ChrTable, so that creating a Chr never allocates.
ChrRecord chrStorage[kChrCount];
}  // namespace

int32_t GetChrWord(const ChrRecord& chr, int64_t word) {
  if (word < 0 || word >= kChrRecordWords) {
    LogBadIndex("ChrRecord word", word, kChrRecordWords);
    return 0;
  }
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(&chr) + word * 4, 4);
  return v;
}

void SetChrWord(ChrRecord& chr, int64_t word, int32_t value) {
  if (word < 0 || word >= kChrRecordWords) {
    LogBadIndex("ChrRecord word", word, kChrRecordWords);
    return;
  }
  std::memcpy(reinterpret_cast<char*>(&chr) + word * 4, &value, 4);
}

int32_t ChrStoredCodeOffset(const ChrRecord& chr) { return CodeOffsetFromPos(chr.codePosition); }

void ChrSetCodeFromStored(ChrRecord& chr, int32_t storedOffset) {
  chr.codePosition = CodePosFromOffset(storedOffset);
}

ChrRecord* GetChr(int64_t id) {
  ChrRecord** entry = CheckedAt(ChrTable, id, "ChrTable");
  return entry ? *entry : nullptr;
}

ChrRecord* CreateChr(int64_t id) {
  if (!CheckedAt(ChrTable, id, "ChrTable")) return nullptr;
  FreeChr(id);
  ChrRecord& c = chrStorage[id];
  std::memset(&c, 0, sizeof c);
  c.destSurface = 1001;
  c.dirtyGroups = 0xFFFFFFFFu;
  c.redrawGroups = 0xFFFFFFFFu;
  c.drawModeBits = 0x10003;
  c.positionFactor = 1.0f;
  c.scaleX = c.scaleY = c.scaleZ = 1.0f;
  c.tone = 255;
  c.alpha = 255;
  c.colourKey = 0xFFFFFF;
  ChrTable[id] = &c;
  return &c;
}

void FreeChr(int64_t id) {
  if (!GetChr(id)) return;
  DetachChrScript(id);
  ChrTable[id] = nullptr;
}

void PushChrShown(ChrRecord& chr) {
  if (chr.showDepth < 0 || chr.showDepth >= 3) return;
  chr.showStack[chr.showDepth++] = chr.shown;
}

void PopChrShown(ChrRecord& chr) {
  if (chr.showDepth <= 0 || chr.showDepth > 3) return;
  chr.shown = chr.showStack[--chr.showDepth];
}

void ResetChrTable() {
  for (int id = 0; id < kChrCount; ++id) ChrTable[id] = nullptr;
  AnimContextList.count = 0;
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
    at = AnimContextList.count++;
    AnimContextList.ids[at] = static_cast<int32_t>(id);
  }
  CopySjisBounded(chr->scriptName, sizeof chr->scriptName, name ? name : "");
  chr->scriptSlot = VmState.slotNumber;
  chr->codePosition = position;
  ClearCallStack(at);
  return 1;
}

namespace {
void DetachOne(int32_t id) {
  if (ChrRecord* chr = GetChr(id)) {
    chr->scriptName[0] = 0;
    chr->scriptSlot = 0;
    chr->codePosition = kNoCodePos;
  }
  int at = FindAnimContext(id);
  if (at < 0) return;
  int count = AnimContextList.count;
  for (int i = at; i + 1 < count; ++i) AnimContextList.ids[i] = AnimContextList.ids[i + 1];
  CloseUpCallStacks(at);
  AnimContextList.count = count - 1;
}
}  // namespace

void DetachChrScript(int64_t id) {
  if (id == -1) {
    for (int32_t i = 0; i < kSpriteChrCount; ++i) DetachOne(i);
    return;
  }
  if (id < 0 || id >= kChrCount) {
    LogBadIndex("ChrTable", id, kChrCount);
    return;
  }
  DetachOne(static_cast<int32_t>(id));
}

void LoadChrScript(int64_t id, const char* file, const char* label, int showErrors) {
  char name[kScriptNameSize];
  CopySjisBounded(name, sizeof name - 4, file ? file : "");
  // Cut the extension of the last component only.
  char* dot = std::strrchr(name, '.');
  if (dot && !std::strpbrk(dot, "\\:/")) *dot = 0;
  NormalizeScriptPath(name);
  std::strcat(name, ".gks");
  int slot = 0;
  CodePos pos = FindExtLabel(&slot, -1, name, label, showErrors);
  if (pos == kNoCodePos) return;
  int32_t running = VmState.slotNumber;
  VmState.slotNumber = slot;
  AttachChrScript(id, name, pos);
  VmState.slotNumber = running;
}

// --- Chr lifecycle commands.

namespace {

bool RunningAnimContext() { return VmState.contextId >= 0 && VmState.contextId < kSpriteChrCount; }

void MakeChr(int32_t id, int32_t surface, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y,
             int32_t z, int32_t priority) {
  ChrRecord* c = CreateChr(id);
  if (!c) return;
  c->sourceSurface = surface;
  c->x = x;
  c->y = y;
  c->z = z;
  c->priority = priority;
  c->sourceX = sx;
  c->sourceY = sy;
  c->sourceWidth = w;
  c->sourceHeight = h;
  c->alpha = 256;
}

}  // namespace

void RunCInit(OperandCursor*) {
  if (ReplayGuard()) return;
  for (int id = 0; id < kSpriteChrCount; ++id) FreeChr(id);
  AnimContextList.count = 0;
}

void RunCChk(OperandCursor* cursor) {
  int32_t reg = -1, ch = 0;
  GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &ch);
  if (ReplayGuard() || reg < 0) return;
  int32_t v = ch < 0 ? VmState.contextId : (ch >= kChrCount || !ChrTable[ch]) ? -1 : ch;
  SetRegister(reg, v);
}

void RunCAChk(OperandCursor* cursor) {
  int32_t reg = -1, ch = 0;
  GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &ch);
  if (ReplayGuard() || reg < 0) return;
  bool running = ch >= 0 && ch < kChrCount && ChrTable[ch] && FindAnimContext(ch) >= 0;
  SetRegister(reg, running ? 1 : 0);
}

void RunCAnime(OperandCursor* cursor) {
  int32_t ch = 0;
  char label[256] = "";
  GetNumberParam(cursor, &ch);
  GetStringParam(cursor, label, sizeof label);
  if (ReplayGuard()) return;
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
  DetachChrScript(ch < 0 ? -1 : ch);
  if (mode == 1 && RunningAnimContext() && (ch < 0 || ch == VmState.contextId)) VmStatus |= kVmContextEnded;
}

void RunCMake(OperandCursor* cursor) {
  int32_t v[10] = {};
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  if (ReplayGuard()) return;
  MakeChr(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
}

void RunCMakeZ(OperandCursor* cursor) {
  int32_t v[9] = {};
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  if (ReplayGuard()) return;
  MakeChr(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], 0);
}

void RunCErase(OperandCursor* cursor) {
  int32_t ch = -1;
  GetNumberParam(cursor, &ch);
  if (ReplayGuard()) return;
  if (ch < 0) {
    for (int id = 0; id < kSpriteChrCount; ++id) FreeChr(id);
  } else {
    FreeChr(ch);
  }
  if (RunningAnimContext() && (ch < 0 || ch == VmState.contextId)) VmStatus |= kVmContextEnded;
}
