// The commands of the slot saves, the memory-save ring and the loads. The
// queries of a save menu (IFileChk, ILoadReg) take a save only when a load
// would take it.
#include "progress/slot_save_commands.h"

#include <cstring>
#include <memory>
#include <new>

#include "base/debug_log.h"
#include "base/little_endian.h"
#include "base/sjis.h"
#include "effects/saved_effects.h"
#include "progress/progress_state.h"
#include "progress/slot_saves.h"
#include "progress/state_restore.h"
#include "script/event_word.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/script_slots.h"
#include "script/vm.h"

namespace {

MemorySaveRingRecord& Ring() { return Progress.MemorySaveRing; }

std::unique_ptr<uint8_t[]> NewBuffer(size_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

// ILoad(-1) loads nothing and raises this event for the forced jumps.
constexpr uint32_t kEventNoLoad = 0x2000000;

// The load request: the whole EventWord becomes the slot with the pending
// bit. A slot past bits 0-23 would raise the forced jumps' events with it:
// refused.
void RequestLoad(int32_t slot, const char* command) {
  if (slot < 0) {
    EventWord = kEventNoLoad;
    return;
  }
  if (static_cast<uint32_t>(slot) > kEventLoadSlotMask) {
    DebugLog(0, kLogScript, "%s: slot 0x%X names no save\n", command, static_cast<unsigned>(slot));
    return;
  }
  EventWord = static_cast<uint32_t>(slot) | kEventLoadPending;
}

// The image a save menu may show of a slot: a ring entry or a slot file that
// a load would take; null when there is none (file holds the slot file).
const uint8_t* LoadableImage(int32_t slot, std::unique_ptr<uint8_t[]>* file) {
  if (slot & kMemorySaveSlotBit) {
    const int entry = LoadableMemorySaveBack(slot & kMemorySaveStepMask);
    return entry >= 0 ? MemorySaveImage(entry) : nullptr;
  }
  *file = NewBuffer(kSlotFileSize);
  return *file && ReadLoadableSlotFile(slot, file->get()) ? file->get() + kSlotImageOffset : nullptr;
}

}  // namespace

void RunISave(OperandCursor* cursor) {
  int32_t slot = 0;
  GetNumberParam(cursor, &slot);
  if (ReplayGuard()) return;
  if (slot & kMemorySaveSlotBit) {
    PushMemorySave();
    return;
  }
  WriteSlotSaveFile(slot);
}

void RunIFileChk(OperandCursor* cursor) {
  int32_t slot = 0, reg = -1;
  cursor = GetNumberParam(cursor, &slot);
  GetNumberParam(cursor, &reg);
  if (ReplayGuard()) return;
  int32_t stamp[6] = {};
  bool valid = false;
  if (slot & kMemorySaveSlotBit) {
    const int entry = LoadableMemorySaveBack(slot & kMemorySaveStepMask);
    if (entry >= 0) {
      const MemorySaveTime& t = *MemorySaveTimeOf(entry);
      const uint16_t v[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
      for (int i = 0; i < 6; ++i) stamp[i] = v[i];
      valid = true;
    }
  } else if (std::unique_ptr<uint8_t[]> file = NewBuffer(kSlotFileSize); file && ReadLoadableSlotFile(slot, file.get())) {
    for (int i = 0; i < 6; ++i) stamp[i] = GetLe16(file.get() + kSlotTimeOffset + 2 * i);
    valid = true;
  }
  // Only registers that exist are written.
  if (!valid) {
    SetRegister(static_cast<int64_t>(reg) + 1, 0);
    return;
  }
  for (int i = 0; i < 6; ++i) SetRegister(static_cast<int64_t>(reg) + i, stamp[i]);
}

void RunIQSaveCtrl(OperandCursor* cursor) {
  int32_t op = -1;
  cursor = GetNumberParam(cursor, &op);
  MemorySaveRingRecord& r = Ring();
  if (op == 128) {
    // Room is kept for the ".gks" a name without extension gets.
    char file[kSaveNameSize - 4] = "";
    char label[256] = "";
    cursor = GetStringParam(cursor, file, sizeof file);
    GetStringParam(cursor, label, sizeof label);
    if (ReplayGuard()) return;
    const char* last = file;
    for (const char* p = file; *p;) {
      if (*p == '\\' || *p == '/' || *p == ':') last = p + 1;
      p += IsSjisLead(static_cast<uint8_t>(*p)) && p[1] ? 2 : 1;
    }
    std::memcpy(Progress.PageHookFile, file, sizeof file);
    if (!std::strchr(last, '.')) std::strcat(Progress.PageHookFile, ".gks");
    std::memcpy(Progress.PageHookLabel, label, sizeof label);
    return;
  }
  int32_t a = -1, b = -1;
  cursor = GetNumberParam(cursor, &a);
  GetNumberParam(cursor, &b);
  if (ReplayGuard()) return;
  auto store = [a](int32_t value) {
    if (a >= 0) SetRegister(a, value);
  };
  switch (op) {
    case 0: EmptyMemorySaveRing(); break;
    case 1: ReadMemorySaveResume(); break;
    case 16: store(r.navigationCount); break;
    case 17:
      r.navigationCount = a < 0 ? 0 : (a < r.navigationCount ? a : r.navigationCount);
      if (r.writeCount > r.navigationCount) r.writeCount = r.navigationCount;
      break;
    case 32: store(r.writeCount); break;
    case 33:
      if (a < 0)
        r.writeCount = 0;
      else if (a <= r.navigationCount)
        r.writeCount = a;
      break;
    case 48: store(r.guard); break;
    case 49: r.guard = a; break;
    case 144: store(PageHookSetting); break;
    case 145: PageHookSetting = a; break;
    default: break;
  }
}

void RunILoad(OperandCursor* cursor) {
  int32_t slot = 0;
  GetNumberParam(cursor, &slot);
  if (ReplayGuard()) return;
  Progress.LoadCallFile[0] = Progress.LoadCallLabel[0] = '\0';
  RequestLoad(slot, "ILoad");
}

void RunILoadCall(OperandCursor* cursor) {
  int32_t slot = 0;
  char file[sizeof Progress.LoadCallFile] = "", label[sizeof Progress.LoadCallLabel] = "";
  // The file defaults to the running script's.
  const ScriptSlot* running = VmState.slotNumber ? PeekScriptSlot(VmState.slotNumber) : nullptr;
  CopySjisBounded(file, sizeof file, running ? running->fileName : VmState.scriptFileName);
  cursor = GetNumberParam(cursor, &slot);
  cursor = GetStringParam(cursor, file, sizeof file);
  GetStringParam(cursor, label, sizeof label);
  if (ReplayGuard()) return;
  std::memcpy(Progress.LoadCallFile, file, sizeof file);
  std::memcpy(Progress.LoadCallLabel, label, sizeof label);
  RequestLoad(slot, "ILoadCall");
}

void RunILoadReg(OperandCursor* cursor) {
  int32_t dst = 0, slot = -1, src = 0, count = 0;
  cursor = GetNumberParam(cursor, &dst);
  cursor = GetNumberParam(cursor, &slot);
  cursor = GetNumberParam(cursor, &src);
  GetNumberParam(cursor, &count);
  if (ReplayGuard() || slot < 0) return;
  std::unique_ptr<uint8_t[]> file;
  const uint8_t* image = LoadableImage(slot, &file);
  if (!image) return;
  // Only pairs inside both the image's registers and the register file.
  int64_t first = 0, end = count;
  if (-static_cast<int64_t>(src) > first) first = -static_cast<int64_t>(src);
  if (-static_cast<int64_t>(dst) > first) first = -static_cast<int64_t>(dst);
  if (static_cast<int64_t>(image::kSavedRegisterCount) - src < end) end = static_cast<int64_t>(image::kSavedRegisterCount) - src;
  if (static_cast<int64_t>(kRegisterCount) - dst < end) end = static_cast<int64_t>(kRegisterCount) - dst;
  if (count > 0 && (first > 0 || end < count))
    DebugLog(0, kLogScript, "ILoadReg: %d registers from %d to %d: only those inside both files are taken\n", count, src,
             dst);
  for (int64_t i = first; i < end; ++i)
    RegisterFile[dst + i] = GetLeInt(image + image::kRegisters + 4 * (src + i));
  std::memcpy(ThumbnailBufferB, image + image::kThumbnail, image::kThumbnailSize);
}
