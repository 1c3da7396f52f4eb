#include "graphics/chr.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/little_endian.h"
#include "graphics/graphics_state.h"
#include "script/chr_scripts.h"
#include "script/operands.h"
#include "script/registers.h"

void WriteChrRecordState(const ChrRecord& chr, uint8_t* out) {
  constexpr size_t kName = offsetof(ChrRecord, scriptName);
  int32_t words[kChrRecordWords];
  std::memcpy(words, &chr, sizeof words);
  PutLeWords(out, words, kName / 4);
  std::memcpy(out + kName, chr.scriptName, sizeof chr.scriptName);
  constexpr size_t kAfter = kName + sizeof chr.scriptName;
  PutLeWords(out + kAfter, words + kAfter / 4, kChrRecordWords - kAfter / 4);
}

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

ChrRecord* GetChr(int64_t id) {
  ChrRecord** entry = CheckedAt(Graphics.ChrTable, id, "ChrTable");
  return entry ? *entry : nullptr;
}

ChrRecord* ChrAt(int32_t id) { return id >= 0 && id < kChrCount ? Graphics.ChrTable[id] : nullptr; }

ChrRecord NewChrRecord() {
  ChrRecord c;
  std::memset(&c, 0, sizeof c);
  c.destSurface = kWorkPage0;
  c.dirtyGroups = 0xFFFFFFFFu;
  c.redrawGroups = 0xFFFFFFFFu;
  c.drawModeBits = kDrawModeDefault;
  c.positionFactor = 1.0f;
  c.scaleX = c.scaleY = c.scaleZ = 1.0f;
  c.tone = kUntoned;
  c.alpha = 255;
  c.colourKey = kNoColourKey;
  return c;
}

ChrRecord* CreateChr(int64_t id) {
  if (!CheckedAt(Graphics.ChrTable, id, "ChrTable")) return nullptr;
  FreeChr(id);
  ChrRecord& c = Graphics.ChrStorage[id];
  c = NewChrRecord();
  Graphics.ChrTable[id] = &c;
  return &c;
}

void FreeChr(int64_t id) {
  if (!GetChr(id)) return;
  DetachChrScript(id);
  Graphics.ChrTable[id] = nullptr;
}

void PushChrShown(ChrRecord& chr) {
  if (chr.showDepth < 0 || chr.showDepth >= kShowStackDepth) return;
  chr.showStack[chr.showDepth++] = chr.shown;
}

void PopChrShown(ChrRecord& chr) {
  if (chr.showDepth <= 0 || chr.showDepth > kShowStackDepth) return;
  chr.shown = chr.showStack[--chr.showDepth];
}

void ResetChrTable() {
  for (ChrRecord*& entry : Graphics.ChrTable) entry = nullptr;
}

// --- Chr lifecycle commands.

namespace {

bool RunningAnimContext() { return VmState.contextId >= 0 && VmState.contextId < kSpriteChrCount; }

// The main context (1500) is the interpreter's: scripts make and delete
// only the sprites 0 to 1499 (larger ids are refused by the table itself).
bool RefusedMainContext(const char* command, int32_t id) {
  if (id != kMainContextId) return false;
  DebugLog(0, kLogScript, "%s: Chr %d is the main context\n", command, id);
  return true;
}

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

void RunCChk(OperandCursor* cursor) {
  int32_t reg = -1, ch = 0;
  GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &ch);
  if (ReplayGuard() || reg < 0) return;
  int32_t v = ch < 0 ? VmState.contextId : !ChrAt(ch) ? -1 : ch;
  SetRegister(reg, v);
}

void RunCMake(OperandCursor* cursor) {
  int32_t v[10] = {};
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  if (ReplayGuard() || RefusedMainContext("CMake", v[0])) return;
  MakeChr(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
}

void RunCMakeZ(OperandCursor* cursor) {
  int32_t v[9] = {};
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  if (ReplayGuard() || RefusedMainContext("CMakeZ", v[0])) return;
  MakeChr(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], 0);
}

void RunCErase(OperandCursor* cursor) {
  int32_t ch = -1;
  GetNumberParam(cursor, &ch);
  if (ReplayGuard() || RefusedMainContext("CErase", ch)) return;
  if (ch < 0) {
    for (int id = 0; id < kSpriteChrCount; ++id) FreeChr(id);
  } else {
    FreeChr(ch);
  }
  if (RunningAnimContext() && (ch < 0 || ch == VmState.contextId)) VmStatus |= kVmContextEnded;
}
