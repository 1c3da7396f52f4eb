// The page history's commands: the count, its entries, cutting it back to a
// page, and the replay of a visited page for the backlog (IMsgDisp), which
// the replayed page's IPageEnd runs on and ends.
#include "base/debug_log.h"
#include "progress/file_catalogue.h"
#include "progress/page_history.h"
#include "progress/page_table.h"
#include "progress/progress_commands.h"
#include "progress/progress_state.h"
#include "progress/replay_words.h"
#include "progress/skip.h"
#include "script/flow.h"
#include "script/handler_services.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/script_slots.h"
#include "shell/message_box.h"
#include "text/message_keys.h"
#include "text/text_draw.h"

namespace {

// The kind takes bits 12 to 15 above the page flags, so kind 3 adds 0x3000.
constexpr int kPageKindInfoShift = 12;  // the page kind in an info word
constexpr int kPageWordKindBits = 0xF;
// IMsgDisp keeps the message keys but for skip and auto mode's.
constexpr int32_t kReplayKeyEnable = 0x33;

bool PageIdInRange(int32_t page, const char* command) {
  if (page >= 0 && page < kPageCount) return true;
  DebugLog(0, kLogScript, "%s: page %d outside 0 to %d does nothing\n", command, page, kPageCount - 1);
  return false;
}

}  // namespace

// Only the count goes back to 0; the entries keep their contents until they are written again.
void RunIHistReset(OperandCursor*) {
  if (ReplayGuard()) return;
  PageHistory.count = 0;
}

void RunIHistCntGet(OperandCursor* cursor) {
  int32_t reg = -1;
  GetNumberParam(cursor, &reg);
  if (ReplayGuard()) return;
  SetRegister(reg, PageHistory.count);
}

void RunIHistGet(OperandCursor* cursor) {
  int32_t index = -1, pageReg = -1, infoReg = -1;
  cursor = GetNumberParam(cursor, &index);
  cursor = GetNumberParam(cursor, &pageReg);
  GetNumberParam(cursor, &infoReg);
  if (ReplayGuard()) return;
  if (index < 0 || index >= kPageHistorySize) {
    DebugLog(0, kLogScript, "IHistGet: entry %d outside 0 to %d\n", index, kPageHistorySize - 1);
    return;
  }
  // This pair tells a later replay where it stands: the replayed page's IPageEnd looks at entry
  // readPosition + ReplaySlot + 1 to decide whether to run on. After IHistGet of entry 5 that is
  // entry 6, so a script has to get an entry before it replays it with IMsgDisp.
  PageHistory.readPosition = index;
  ReplaySlot = 0;
  // Unsigned, so that shifting the kind down brings in zeros even when the top bit is set.
  const uint32_t word = static_cast<uint32_t>(PageHistory.entries[index]);
  const int32_t page = static_cast<int32_t>(word & kPageWordIdMask);
  const uint32_t kind = word >> kPageWordKindShift & kPageWordKindBits;
  SetRegister(pageReg, page);
  SetRegister(infoReg, static_cast<int32_t>(static_cast<uint32_t>(GetPageFlags(page)) | kind << kPageKindInfoShift));
}

// The replay state is set only after the page, the call stack, the script and the call itself have
// all passed. An earlier return therefore leaves the skip flags, palette and message keys as they
// were.
void RunIMsgDisp(OperandCursor* cursor) {
  int32_t page = -1, window = 0, marker = -1, info = -1;
  cursor = GetNumberParam(cursor, &page);
  cursor = GetNumberParam(cursor, &window);
  cursor = GetNumberParam(cursor, &marker);
  GetNumberParam(cursor, &info);
  if (!PageIdInRange(page, "IMsgDisp")) return;
  if (CallStackDepth[CallStackIndexOf(VmState.contextId)] >= kCallStackFrames) {
    ShowMessageBox(nullptr, "Call stack over.\n", BuiltInAppTitle(), kBoxOk);
    VmStatus |= kVmAbort;
    return;
  }
  // The page's script and its IPageStart; without them no replay starts and
  // no frame is left behind to come back to.
  const char* file = GetCatalogueFileName(Progress.PageTable.key[page]);
  // A page without a catalogue name and a script that does not load both give slot 0 and so
  // kNoCodePos, which lets one test below handle them together.
  const int slot = file ? LoadScript(-1, file) : 0;
  int32_t flags = 0;
  const uint32_t start = slot ? LocatePageCode(slot, page, &flags) : kNoCodePos;
  if (start == kNoCodePos) {
    DebugLog(0, kLogScript, "IMsgDisp: page %d has no script to replay [%s]\n", page, file ? file : "");
    return;
  }
  if (!CallRunningAt(slot, start)) return;
  // An info of -1 takes the flags found with the page's code; otherwise the word from IHistGet can
  // be passed straight in, and 0x3000 gives kind 3.
  if (info == -1) info = flags;
  Progress.ReplayPageKind = static_cast<int32_t>(static_cast<uint32_t>(info) >> kPageKindInfoShift & kPageWordKindBits);
  SkipFlags |= kSkipFlagReplay;
  // IPageEnd and IHistChk compare this with the running context, so only the context that started
  // the replay is treated as replaying.
  ReplayContext = VmState.contextChr;
  Progress.ReplayWindowId = window;
  ReplayMarker = marker;
  TextDraw.ActiveTextPalette = IsMarkedReplay() ? kPaletteMarkedReplay : kPaletteReplay;
  // In the low byte this clears the bits 0xCC, the same ones that the end of the replay sets
  // again.
  MessageKeyEnable &= kReplayKeyEnable;
}

void RunIHistRewind(OperandCursor* cursor) {
  int32_t page = -1;
  GetNumberParam(cursor, &page);
  if (ReplayGuard()) return;
  if (page != kPageWordNone && !PageIdInRange(page, "IHistRewind")) return;
  // The bare page number stands unless a matching entry is found below; then the entry's full
  // word, with its kind, replaces it.
  Progress.PageWord = page;
  const int32_t key = RunningScriptKey();
  if (key == 0 || page == kPageWordNone) return;
  PageHistoryRecord& h = PageHistory;
  // The count may exceed the array, so the search starts at the last entry that exists; a count of
  // 0 gives -1 and the loop does not run.
  const int last = h.count < kPageHistorySize ? h.count - 1 : kPageHistorySize - 1;
  for (int k = last; k >= 0; --k) {
    const int32_t id = h.entries[k] & kPageWordIdMask;
    // The search runs from the newest entry back, so the latest visit is taken, and only if the
    // page belongs to the running script.
    if (id != page || Progress.PageTable.key[id] != key) continue;
    // The found entry is cut off too: a match at 7 leaves entries 0 to 6, and the page lives on in
    // PageWord.
    h.count = k;
    Progress.PageWord = h.entries[k];
    return;
  }
}

void RunIHistChk(OperandCursor* cursor) {
  int32_t reg = -1;
  GetNumberParam(cursor, &reg);
  // Not held back by ReplayGuard, since its purpose is to answer during a replay; another context
  // gets 0 meanwhile.
  const bool here = (SkipFlags & kSkipFlagReplay) && ReplayContext && ReplayContext == VmState.contextChr;
  SetRegister(reg, here ? 1 : 0);
}
