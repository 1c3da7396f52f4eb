#include "simulation/evt_lists.h"

#include <cstring>

#include "base/little_endian.h"

EvtListRecord EvtList = {};
EvtMapMarker EvtMapMarkers[kEvtMapMarkerMax] = {};
int32_t EvtMapMarkerCount = 0;

namespace {
constexpr size_t kListsSize = sizeof(EvtListRecord);
constexpr size_t kMarkerWords = sizeof(EvtMapMarker) / 4;
static_assert(kListsSize == 1940 && kListsSize + kEvtMapMarkerMax * sizeof(EvtMapMarker) + 4 == kEvtListStateSize);
}  // namespace

void WriteEventListState(uint8_t* out) {
  const EvtListRecord& l = EvtList;
  PutLeWords(out, &l.eventIndex[0][0], kEvtListCount * kEvtListSlots);
  PutLeWords(out + 320, l.count, kEvtListCount);
  PutLeWords(out + 340, &l.groupCounter[0][0], kEvtListCount * kEvtGroupCount);
  PutLeWords(out + 1620, &l.remainingTime[0][0], kEvtListCount * kEvtListSlots);
  uint8_t* markers = out + kListsSize;
  for (int i = 0; i < kEvtMapMarkerMax; ++i) {
    const EvtMapMarker& m = EvtMapMarkers[i];
    const int32_t words[kMarkerWords] = {m.kind, m.eventIndex, m.categoryIndex, m.placeIndex, m.chr,    m.state,
                                         m.step, m.row,        m.previousRow,   m.column,     m.counter};
    PutLeWords(markers + sizeof(EvtMapMarker) * i, words, kMarkerWords);
  }
  PutLeInt(markers + kEvtMapMarkerMax * sizeof(EvtMapMarker), EvtMapMarkerCount);
}

void ResetEventLists() {
  std::memset(&EvtList, 0, sizeof EvtList);
  std::memset(EvtMapMarkers, 0, sizeof EvtMapMarkers);
  EvtMapMarkerCount = 0;
}
