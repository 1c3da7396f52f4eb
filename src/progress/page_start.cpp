// The page start: IPageStart and what it does at every page boundary (the
// history push, the state image, the memory-save guard, the read test and
// the skip stops, the page hook), and IChgSaveReg.
#include <cstring>

#include "base/debug_log.h"
#include "base/little_endian.h"
#include "progress/file_catalogue.h"
#include "progress/page_history.h"
#include "progress/progress_commands.h"
#include "progress/progress_numbers.h"
#include "progress/progress_state.h"
#include "progress/replay_words.h"
#include "progress/skip.h"
#include "progress/state_image_writer.h"
#include "script/flow.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/script_slots.h"
#include "shell/message_box.h"
#include "text/message_state.h"
#include "text/text_draw.h"

namespace {

// The catalogue key (as stored) of the running script, or 0 when it is not
// in the catalogue.
int32_t RunningScriptKey() {
  const ScriptSlot* running = VmState.slotNumber ? PeekScriptSlot(VmState.slotNumber) : nullptr;
  return CatalogueKeyOfFile(running ? running->fileName : VmState.scriptFileName, kCatalogueScriptName);
}

// The hook routine of the page: a call of PageHookLabel in PageHookFile
// that returns behind the IPageStart.
void CallPageHook() {
  const int stack = CallStackIndexOf(VmState.contextId);
  if (CallStackDepth[stack] >= kCallStackFrames) {
    ShowMessageBox(nullptr, "Call stack over.\n", BuiltInAppTitle(), kBoxOk);
    VmStatus |= kVmAbort;
    return;
  }
  // The frame is pushed only with the jump: a routine not found leaves the
  // stack as it was and the page goes on.
  if (CallContextTo(VmState.contextId, Progress.PageHookFile, Progress.PageHookLabel) == kNoCodePos) {
    DebugLog(0, kLogScript, "IPageStart: the page hook [%s] [%s] is not found\n", Progress.PageHookFile,
             Progress.PageHookLabel);
    return;
  }
  VmStatus |= kVmJump;
}

}  // namespace

void RunIPageStart(OperandCursor* cursor) {
  int32_t page = 0, flags = 0;
  cursor = GetNumberParam(cursor, &page);
  GetNumberParam(cursor, &flags);  // the page table's scan reads it; here it has no effect
  if (page < 0 || page >= kPageCount)
    DebugLog(0, kLogScript, "IPageStart: page %d outside 0 to %d has no key and no flags\n", page, kPageCount - 1);
  const int32_t own = GetPageFlags(page);
  const bool continued = (own & kPageFlagContinued) != 0;

  // The name plate carries on over a continuation page.
  if (!continued) {
    Progress.NamePlateFlags = 1;
    TextDraw.NamePlateOffset = TextOffset{0, 0};
  } else {
    Progress.NamePlateFlags = (Progress.NamePlateFlags & ~0xE0) | 0x10;
  }
  Progress.PageVoiceSet = 0;
  if (ReplayGuard()) return;

  Progress.PageStartOffset = CodeOffsetFromPos(VmState.instructionStart);
  const uint32_t kind = static_cast<uint32_t>(PageKind) & 0xF;
  Progress.PageWord = static_cast<int32_t>((static_cast<uint32_t>(page) & kPageWordIdMask) | kind << kPageWordKindShift);

  const int32_t f = own | PageModeWord;
  if (!(f & kPageFlagNoHistory)) {
    if (const int32_t key = RunningScriptKey()) PushPageHistory(Progress.PageWord, key);
  }
  const bool full = !(f & (kPageFlagContinued | kPageFlagNoImage)) && StateImageFrameFits();
  if (full) WriteStateImagePart1(StateImage);
  if (!(f & kPageFlagNoImage)) WriteStateImageHistory(StateImage);
  if (full) WriteStateImagePart2(StateImage);

  // A page pushes one memory save; the page after a load from the ring
  // pushes none.
  int32_t& guard = MemorySaveRing.guard;
  if (guard == -1)
    guard = 1;
  else if (!continued)
    guard = 0;

  CancelPendingStops();

  Progress.PreviousPageRead = Progress.CurrentPageRead;
  Progress.CurrentPageRead = IsPageRead(page);
  if (!Progress.CurrentPageRead) {
    constexpr int32_t kSkipOff = kSkipFlagRequest | kSkipFlagActive;
    if ((SkipFlags & kSkipFlagStopAfterRead) && Progress.PreviousPageRead == 1) SkipFlags &= ~kSkipOff;
    if (SkipFlags & kSkipFlagStopAtUnread) SkipFlags &= ~kSkipOff;
  }
  Progress.AutoTimer = 0;

  const uint32_t hookClasses = static_cast<uint32_t>(GetRegister(kPageHookRegister)) << 24;
  const uint32_t excluded = static_cast<uint32_t>(GetRegister(kPageHookExcludeRegister)) << 24;
  if (GetRegister(kPageHookRegister) != 0 && (static_cast<uint32_t>(own) & hookClasses) &&
      !(static_cast<uint32_t>(own) & excluded))
    CallPageHook();
}

void RunIChgSaveReg(OperandCursor* cursor) {
  int32_t reg = 0, count = 0;
  cursor = GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &count);
  if (ReplayGuard() || count <= 0) return;
  // Only the registers the image keeps.
  const int64_t first = reg < 0 ? 0 : reg;
  const int64_t end = static_cast<int64_t>(reg) + count;
  const int64_t last = end < static_cast<int64_t>(image::kSavedRegisterCount) ? end : image::kSavedRegisterCount;
  if (first != reg || last != end)
    DebugLog(0, kLogScript, "IChgSaveReg: registers %d to %lld: only 0 to 1999 are kept in a state image\n", reg,
             static_cast<long long>(end - 1));
  for (int64_t r = first; r < last; ++r) PutLeInt(StateImage + image::kRegisters + 4 * r, RegisterFile[r]);
}
