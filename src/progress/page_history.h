// The page history: the pages passed, oldest first, with the choice made on
// each visit. The page start pushes a page; the backlog reads and replays
// entries, the choice commands write the choice bytes. Entries, choice
// bytes and count travel in every state image.
#pragma once
#include <cstdint>

inline constexpr int kPageHistorySize = 6000;
inline constexpr uint8_t kHistoryNoChoice = 255;

struct PageHistoryRecord {
  int32_t entries[kPageHistorySize];  // page words; 0 the oldest, count - 1 the newest
  uint8_t choices[kPageHistorySize];  // the choice made on that visit, 255 none
  int32_t count;                      // 0 to 6000
  int32_t readPosition;               // where a replay starts; the count after every push
};
// A field of the page layer's state record (progress/progress_state.h). The
// replay's run-on index is ReplaySlot (progress/replay_words.h).
extern PageHistoryRecord& PageHistory;

// The push of a page start: an earlier visit of the page in the same script
// (storedKey, the script's catalogue key as stored) goes with the entries
// after it up to the first history stop mark; a full history drops its
// oldest entry with the continuation pages behind it; then the page word is
// appended with no choice, the read position becomes the count and the
// run-on index 0.
void PushPageHistory(int32_t pageWord, int32_t storedKey);
