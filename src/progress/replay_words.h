// The words of a running page replay that other layers read: which context
// replays, which page of the replay is marked, and which page is drawn now.
// The SkipFlags bit 0x2 says that a replay runs (progress/skip.h).
#pragma once
#include <cstdint>

struct ChrRecord;

extern ChrRecord* ReplayContext;  // the context that runs the replay
extern int32_t ReplayMarker;      // the marked page's number in the replay; -1 none
extern int32_t ReplaySlot;        // the number of the page being replayed, from 0

void ResetReplayWords();
