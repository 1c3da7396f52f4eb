/*
 * Binds the names that lower layers use straight to fields of the Progress record, so a write
 * through either name is seen through both.
 */
#include "progress/page_state.h"

#include "progress/page_table.h"
#include "progress/progress_state.h"

int32_t& PageWord = Progress.PageWord;
int32_t (&AutoWaitTime)[2] = Progress.AutoWaitTime;
int32_t (&PageVoice)[kPageVoiceWords] = Progress.PageVoice;
int32_t& PageVoiceSet = Progress.PageVoiceSet;
int32_t& NamePlateFlags = Progress.NamePlateFlags;
int32_t& ReplayWindowId = Progress.ReplayWindowId;
int32_t& ReplayPageKind = Progress.ReplayPageKind;
int32_t (&WindowRects)[kReplaySlotCount][2][4] = Progress.WindowRects;
int32_t (&ReplayVoices)[kReplaySlotCount][kPageVoiceWords] = Progress.ReplayVoices;

int32_t CurrentPageRead() { return Progress.CurrentPageRead; }

int32_t CurrentPageFlags() {
  // Masked, -1 would give id 0x0FFFFFFF, which lies outside the page table.
  if (Progress.PageWord == kPageWordNone) return 0;
  return GetPageFlags(Progress.PageWord & kPageWordIdMask);
}
