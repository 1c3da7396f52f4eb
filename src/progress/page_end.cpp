// The page end: IPageEnd closes the page (read flag, the end or run-on of a
// backlog replay, the hide and show of the message windows) and holds the
// script until the page may go on: at once while skipping, after the auto
// wait and silent voices in auto mode, at the player's advance otherwise.
#include "base/arith.h"
#include "base/debug_log.h"
#include "base/frame_clock.h"
#include "base/input_state.h"
#include "graphics/chr.h"
#include "progress/page_history.h"
#include "progress/progress_commands.h"
#include "progress/progress_numbers.h"
#include "progress/progress_state.h"
#include "progress/replay_words.h"
#include "progress/skip.h"
#include "script/flow.h"
#include "script/handler_services.h"
#include "script/operands.h"
#include "script/registers.h"
#include "sound/voices.h"
#include "text/message_keys.h"
#include "text/message_state.h"
#include "text/message_windows.h"
#include "text/text_draw.h"

namespace {

// The page waits again at the next logic step.
void Hold() { VmStatus |= kVmRepeat | kVmYield; }
// The page is over: the script goes on at the next logic step.
void Finish() {
  VmStatus |= kVmYield;
  Progress.PageWord = kPageWordNone;
}

// A decide press while a hit-map button is hovered is the button's.
bool HoverTakesDecide() {
  return GetRegister(kHitMapHoverRegister) != 0 && (LogicalButtons[kButtonsSlowRepeat] & 0x10) != 0;
}

bool AdvanceTest() {
  return (MessageKeyEnable & kKeyEnableAdvance) &&
         (LogicalButtons[kButtonsSlowRepeat] & static_cast<uint32_t>(MessageKeyConfig[kKeyAdvance])) &&
         !HoverTakesDecide();
}

// The replay is over: the guarded commands act again in its context.
void EndReplay() {
  SkipFlags &= ~kSkipFlagReplay;
  ReplayContext = nullptr;
  TextDraw.ActiveTextPalette = kPaletteNormal;
  MessageKeyEnable |= 0xCC;
}

// At the end of a replayed page: on into the next history entry when it is
// a continuation page, else back behind the IMsgDisp that started it.
void EndReplayedPage() {
  const PageHistoryRecord& h = PageHistory;
  const int64_t next = static_cast<int64_t>(h.readPosition) + ReplaySlot + 1;
  if (next >= 0 && next < h.count && (GetPageFlags(h.entries[next] & kPageWordIdMask) & kPageFlagContinued)) {
    ++ReplaySlot;
    TextDraw.ActiveTextPalette = IsMarkedReplay() ? kPaletteMarkedReplay : kPaletteReplay;
    return;  // the script runs on into the next page's code
  }
  VmStatus &= ~kVmJump;
  ReturnFromCall();
  if (!(VmStatus & kVmJump) && !(VmStatus & kVmAbort)) {
    // The frame's script cannot be loaded: the replay cannot go back, and
    // left running it would keep this context's commands off.
    DebugLog(0, kLogScript, "IPageEnd: the replay cannot return; it ends and so does the context\n");
    VmStatus |= kVmAbort;
  }
  EndReplay();
}

}  // namespace

void RunIPageEnd(OperandCursor* cursor) {
  int32_t windowId = 0, wait = 1;
  cursor = GetNumberParam(cursor, &windowId);
  GetNumberParam(cursor, &wait);
  const bool replay = (SkipFlags & kSkipFlagReplay) && ReplayContext && ReplayContext == VmState.contextChr;
  if (replay) windowId = ReplayWindowId;

  int32_t index = 0;
  for (int32_t i = 0; i < kMessageWindowCount; ++i) {
    if (MessageWindowTable[i].windowId == windowId) {
      index = i;
      break;
    }
  }
  MessageWindow* w = &MessageWindowTable[index];
  int32_t s = WindowTextScale(*w);

  if (replay) {
    // What the backlog shows of each replayed page; a run on past the
    // tables' 128 pages is not recorded.
    const int32_t r = ReplaySlot;
    if (r >= 0 && r < kReplaySlotCount) {
      const TextExtentsRecord& e = TextDraw.PageTextExtents;
      const int32_t rects[8] = {e.left, e.top, e.right, e.bottom, e.firstLineX, e.firstLineY, e.lastLineEndX, e.lastLineBottom};
      for (int i = 0; i < 8; ++i) WindowRects[r][i / 4][i % 4] = rects[i];
      if (Progress.PageVoiceSet)
        for (int i = 0; i < kPageVoiceWords; ++i) ReplayVoices[r][i] = Progress.PageVoice[i];
      else
        ReplayVoices[r][0] = -1;
    } else {
      DebugLog(0, kLogScript, "IPageEnd: replayed page %d is past the %d the backlog keeps\n", r, kReplaySlotCount);
    }
  }
  const int32_t px = w->penX / s, py = w->penY / s;
  TextDraw.PageTextExtents = TextExtentsRecord{px, py, px, py, px, py, px, py};
  if (replay) {
    EndReplayedPage();
    return;
  }

  CancelPendingStops();
  const int32_t page = Progress.PageWord & kPageWordIdMask;
  if (Progress.PageWord != kPageWordNone && page < kPageCount && !IsPageRead(page)) MarkPageRead(page);
  if (SkipFlags & kSkipFlagActive) {
    if (Progress.SkipBreakCountdown > 0) {
      --Progress.SkipBreakCountdown;
    } else {
      BreakFlag = 1;
      Progress.SkipBreakCountdown = PageBreakInterval > 0 ? PageBreakInterval - 1 : 0;
    }
  }

  if (VmState.contextChr) VmState.contextChr->windowIndex = index;
  w = SelectContextWindow();
  s = WindowTextScale(*w);
  if (wait == 0) {
    w->advanceSeen = 0;
    w->waiting = 0;
    Progress.PageWord = kPageWordNone;
    return;
  }

  const bool staysShown = (w->windowFlags & kWindowFlagShownWhenHidden) != 0;
  if (HideCount > 0 && !staysShown && MessageHideState != 0 && ShowRequest != 0) {
    RunShowStep(false);
    w->advanceSeen = 0;
    Hold();
    return;
  }
  if (HideCount > 0 && !staysShown && MessageHideState == 0 && (HideRequest & 0xFF) != 0) {
    RunHideStep(false);
    w->advanceSeen = 1;
    Hold();
    return;
  }
  if ((MessageHideState != 0 || (CursorHideWord & kCursorHideHoldWaits) != 0) && !staysShown) {
    w->advanceSeen = 1;
    Hold();
    return;
  }
  if (SkipFlags & kSkipFlagActive) {
    w->advanceSeen = 0;
    w->waiting = 0;
    Finish();
    return;
  }
  if (SkipFlags & kSkipFlagAutoActive) {
    if (!w->waiting) {
      w->waiting = 1;
      PlaceWaitCursor(*w, true);
    }
    if ((MessageKeyEnable & kKeyEnableAutoStop) && GetRegister(kSkipHoldRegister) == 0 &&
        (LogicalButtons[kButtonsHeld] & static_cast<uint32_t>(MessageKeyConfig[kKeyAutoStop])) && !HoverTakesDecide()) {
      // The player stops auto mode: this page now waits for an advance.
      SkipFlags &= ~(kSkipFlagAutoRequest | kSkipFlagAutoActive);
      w->waiting = 0;
      Hold();
      return;
    }
    Progress.AutoTimer = WrapAdd(Progress.AutoTimer, FramePeriod);
    if (Progress.AutoTimer >= Progress.AutoWaitTime[Progress.CurrentPageRead ? 1 : 0] && IsVoiceBusy(-1) == 0) {
      w->waiting = 0;
      Finish();
    } else {
      Hold();
    }
    return;
  }

  const bool advance = AdvanceTest();
  if (!w->waiting && !w->advanceSeen) {
    // The press that ended the typing does not also end the page.
    if (advance) w->advanceSeen = 1;
    w->waiting = 1;
    PlaceWaitCursor(*w, true);
  }
  if (w->advanceSeen) {
    if (!advance) w->advanceSeen = 0;
    Hold();
    return;
  }
  if (advance) {
    w->waiting = 0;
    Finish();
    return;
  }
  Hold();
}
