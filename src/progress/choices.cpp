/*
 * Colours choice texts by what was picked on earlier visits and keeps those picks per page in the
 * global save. RunISelSet stores a pick in the newest history entry and in the page's record.
 * RunISelStart reads it back to choose a palette, from the history entry during a replay and from
 * the record otherwise, and RunISelEnd sets the page's palette again. A record with page id 0 is a
 * free slot, and commands that change records write the global save.
 */
#include "progress/choices.h"

#include "base/debug_log.h"
#include "progress/page_history.h"
#include "progress/page_state.h"
#include "progress/page_table.h"
#include "progress/progress_state.h"
#include "progress/skip.h"
#include "script/operands.h"
#include "script/reg_commands.h"
#include "script/registers.h"
#include "text/text_draw.h"

namespace {

constexpr int32_t kChoiceCount = 16;  // choices 0 to 15 have colours
constexpr uint32_t kSecondMarks = 0xFFFF0000u;
constexpr int32_t kSkipAndAuto = kSkipFlagRequest | kSkipFlagActive | kSkipFlagAutoRequest | kSkipFlagAutoActive;

ChoiceRecord* Records() { return Progress.GlobalSaveData.ChoiceRecords; }

int FreeChoiceRecord() {
  for (int i = 0; i < kChoiceRecordCount; ++i)
    if (Records()[i].pageId == 0) return i;
  return -1;
}

int32_t PageOfEntry(int32_t entry) { return PageHistory.entries[entry] & kPageWordIdMask; }

// The 64-bit parameter lets a caller subtract 1 from any position without overflow.
bool EntryInHistory(int64_t entry) { return entry >= 0 && entry < PageHistory.count; }

void ClearStopsPending() { SkipFlags &= ~(kSkipFlagStopPending | kSkipFlagAutoStopPending); }

}  // namespace

int FindChoiceRecord(int32_t page) {
  // Page 0 would match the first free slot and pass it off as a record.
  if (page == 0) return -1;
  for (int i = 0; i < kChoiceRecordCount; ++i)
    if (Records()[i].pageId == page) return i;
  return -1;
}

void RunISelStart(OperandCursor* cursor) {
  int32_t choice = 0, window = 0;
  cursor = GetNumberParam(cursor, &choice);
  cursor = GetNumberParam(cursor, &window);
  if (choice < 0 || choice >= kChoiceCount) {
    DebugLog(0, kLogScript, "ISelStart: choice %d is not 0 to 15; not coloured\n", choice);
    return;
  }
  const int32_t at = PageHistory.readPosition;
  if (ReplayGuard()) {
    // The choice taken on the replayed visit keeps the replay's colours.
    if (!EntryInHistory(at)) return;
    // The pick is stored as a byte and read back signed: 0xFF becomes -1, which equals no choice
    // from 0 to 15, so each of them gets the other-choice palette.
    const int32_t taken = static_cast<int8_t>(PageHistory.choices[at]);
    if (taken != choice)
      TextDraw.ActiveTextPalette = IsMarkedReplay() ? kPaletteMarkedReplayOtherChoice : kPaletteReplayOtherChoice;
    return;
  }
  if (PageWord == kPageWordNone || (GetPageFlags(PageWord & kPageWordIdMask) & kPageFlagNoHistory)) return;
  // The choices belong to the entry before the read position; at position 0 that would be -1,
  // which is refused.
  if (!EntryInHistory(int64_t(at) - 1)) return;
  const int r = FindChoiceRecord(PageOfEntry(at - 1));
  if (r < 0) return;
  const uint32_t bits = Records()[r].choiceBits;
  // Choice 3 tests bit 19 first, then bit 3, so the second mark wins when both are set.
  if (bits & (1u << (16 + choice)))
    TextDraw.ActiveTextPalette = kPaletteChoiceMarked;
  else if (bits & (1u << choice))
    TextDraw.ActiveTextPalette = kPaletteChoiceTaken;
}

void RunISelEnd(OperandCursor*) {
  if (ReplayGuard())
    TextDraw.ActiveTextPalette = IsMarkedReplay() ? kPaletteMarkedReplay : kPaletteReplay;
  else
    TextDraw.ActiveTextPalette = kPaletteNormal;
}

void RunISelect(OperandCursor* cursor) {
  cursor = GetNumberParam(cursor, nullptr);
  cursor = GetNumberParam(cursor, nullptr);
  if (ReplayGuard()) return;
  CancelPendingStops();
  // Requests go together with the active bits, so that a skip or auto mode still waiting to start
  // is stopped too.
  if (SkipFlags & kSkipFlagStopAtChoices) SkipFlags &= ~kSkipAndAuto;
}

void RunISelSet(OperandCursor* cursor) {
  int32_t choice = 0;
  cursor = GetNumberParam(cursor, &choice);
  if (ReplayGuard()) return;
  const int32_t newest = PageHistory.count - 1;
  if (!EntryInHistory(newest)) {
    DebugLog(0, kLogScript, "ISelSet: the history is empty; choice %d not recorded\n", choice);
    ClearStopsPending();
    return;
  }
  // Written before the record is looked up, so a replay knows the pick even when the record table
  // is full.
  PageHistory.choices[newest] = static_cast<uint8_t>(choice);
  const int32_t page = PageOfEntry(newest);
  bool changed = false;
  int r = FindChoiceRecord(page);
  if (r < 0) {
    r = FreeChoiceRecord();
    if (r < 0) {
      DebugLog(0, kLogScript, "ISelSet: all %d choice records are in use; page %d not recorded\n", kChoiceRecordCount,
               page);
      ClearStopsPending();
      return;
    }
    Records()[r] = ChoiceRecord{page, 0};
    changed = true;
  }
  ChoiceRecord& rec = Records()[r];
  // A pick clears the second marks of the whole page: with bits 0x00090001, choice 2 leaves
  // 0x00000001 here and 0x00000005 after its own bit is set.
  if (rec.choiceBits & kSecondMarks) {
    rec.choiceBits &= ~kSecondMarks;
    changed = true;
  }
  const uint32_t bit = 1u << (static_cast<uint32_t>(choice) % 32);
  if (!(rec.choiceBits & bit)) {
    rec.choiceBits |= bit;
    changed = true;
  }
  // Picking a choice already recorded changes nothing and costs no write of the save.
  if (changed) WriteGlobalSave();
  ClearStopsPending();
}

void RunIGblSelSet(OperandCursor* cursor) {
  int32_t page = 0, op = -1, value = -1;
  cursor = GetNumberParam(cursor, &page);
  cursor = GetNumberParam(cursor, &op);
  cursor = GetNumberParam(cursor, &value);
  if (ReplayGuard()) return;
  int r = FindChoiceRecord(page);
  const uint32_t bits = r >= 0 ? Records()[r].choiceBits : 0;
  // Any other op code makes this a read: value is then the register that receives the bits, 0 when
  // the page has no record, and a negative value stores nothing.
  if (!IsValueOpCode(op)) {
    if (value >= 0) SetRegister(value, static_cast<int32_t>(bits));
    return;
  }
  // A division by 0 would clear the page's choices: it changes nothing.
  if ((op == ValueOpDiv || op == ValueOpRem || op == ValueOpUDiv) && value == 0) {
    DebugLog(0, kLogScript, "IGblSelSet: op %d by 0 on page %d; the record stays\n", op, page);
    return;
  }
  if (r < 0) r = FreeChoiceRecord();
  if (r < 0) {
    DebugLog(0, kLogScript, "IGblSelSet: all %d choice records are in use; page %d not recorded\n", kChoiceRecordCount,
             page);
    return;
  }
  // The op works on the whole word, both halves at once. A result of 0 still keeps the slot in
  // use; RunIGblSelDel frees it.
  Records()[r] = ChoiceRecord{page, static_cast<uint32_t>(ApplyValueOp(op, static_cast<int32_t>(bits), value))};
  WriteGlobalSave();
}

void RunIGblSelDel(OperandCursor* cursor) {
  int32_t page = 0;
  cursor = GetNumberParam(cursor, &page);
  if (ReplayGuard()) return;
  const int r = FindChoiceRecord(page);
  if (r < 0) return;
  // Page id 0 hands the slot back to FreeChoiceRecord. The gap does no harm, as both searches scan
  // the whole table.
  Records()[r] = ChoiceRecord{0, 0};
  WriteGlobalSave();
}
