// The page history: every page visited, newest last, with the choice made
// on each visit.
#include <cstring>

#include "base/debug_log.h"
#include "progress/page_history.h"
#include "progress/page_table.h"
#include "progress/progress_numbers.h"
#include "progress/progress_state.h"
#include "progress/replay_words.h"

PageHistoryRecord& PageHistory = Progress.PageHistory;

namespace {

int32_t EntryFlags(int32_t pageWord) { return GetPageFlags(pageWord & kPageWordIdMask); }

// Entries from..from + n - 1 go; the later ones move down with their
// choice bytes.
void RemoveHistoryEntries(PageHistoryRecord& h, int from, int n) {
  const int rest = h.count - from - n;
  std::memmove(h.entries + from, h.entries + from + n, sizeof(int32_t) * rest);
  std::memmove(h.choices + from, h.choices + from + n, rest);
  h.count -= n;
}

}  // namespace

void PushPageHistory(int32_t pageWord, int32_t storedKey) {
  PageHistoryRecord& h = PageHistory;
  if (h.count < 0 || h.count > kPageHistorySize) {
    DebugLog(0, kLogScript, "PageHistory: count %d outside 0 to %d; the history starts afresh\n", h.count,
             kPageHistorySize);
    h.count = 0;
  }
  // An earlier visit of the page in the same script goes, with the entries
  // after it up to and including the first history stop mark.
  const int32_t page = pageWord & kPageWordIdMask;
  if (page < kPageCount && storedKey != 0 && Progress.PageTable.key[page] == storedKey) {
    for (int j = h.count - 1; j >= 0; --j) {
      if ((h.entries[j] & kPageWordIdMask) != page) continue;
      int end = j;
      while (end < h.count && !(EntryFlags(h.entries[end]) & kPageFlagHistoryStop)) ++end;
      RemoveHistoryEntries(h, j, (end < h.count ? end + 1 : h.count) - j);
      break;
    }
  }
  // Full: the oldest entry goes with the continuation pages behind it.
  if (h.count >= kPageHistorySize) {
    int n = 1;
    while (n < h.count && (EntryFlags(h.entries[n]) & kPageFlagContinued)) ++n;
    RemoveHistoryEntries(h, 0, n);
  }
  h.entries[h.count] = pageWord;
  h.choices[h.count] = kHistoryNoChoice;
  ++h.count;
  h.readPosition = h.count;
  ReplaySlot = 0;
}
