// The five schedule lists of the event tables and the map screen's markers,
// as the page state keeps them. The page layer copies them into every state
// image through this header.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kEvtListCount = 5;
inline constexpr int kEvtListSlots = 16;   // a list holds 0 to 15 entries; slot 15 stays 0
inline constexpr int kEvtGroupCount = 64;
inline constexpr int kEvtMapMarkerMax = 64;

// The five lists as four arrays, in the order they are stored.
struct EvtListRecord {
  int32_t eventIndex[kEvtListCount][kEvtListSlots];
  int32_t count[kEvtListCount];
  int32_t groupCounter[kEvtListCount][kEvtGroupCount];
  int32_t remainingTime[kEvtListCount][kEvtListSlots];
};
extern EvtListRecord EvtList;

// One marker of the map screen: eleven words.
struct EvtMapMarker {
  int32_t kind;           // bits 8-15 the kind; an event marker's number in bits 0-7
  int32_t eventIndex;
  int32_t categoryIndex;
  int32_t placeIndex;     // -1 none
  int32_t chr;            // the marker's sprite
  int32_t state;          // highlights: bits 8-15
  int32_t step;           // glide step 0 to 8
  int32_t row;
  int32_t previousRow;
  int32_t column;
  int32_t counter;
};
static_assert(sizeof(EvtMapMarker) == 44, "a map marker is 44 bytes");
extern EvtMapMarker EvtMapMarkers[kEvtMapMarkerMax];
extern int32_t EvtMapMarkerCount;

// The stored block: event indexes, counts, group counters, remaining
// times, the 64 markers and their count, all little-endian words.
inline constexpr size_t kEvtListStateSize = 4760;
void WriteEventListState(uint8_t* out);
// Check: whether a stored block can be taken (list counts 0 to 15, a marker
// count 0 to 64), changing nothing. Read: checks, then takes it (1), or
// leaves the lists and markers as they were (0).
int CheckEventListState(const uint8_t* in, size_t size);
int ReadEventListState(const uint8_t* in, size_t size);

void ResetEventLists();
