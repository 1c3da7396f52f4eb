/*
 * Holds the schedule lists and map markers as globals and converts them to and from one fixed
 * block of little-endian words. Writing and reading share the same offsets and field order, so a
 * change on one side needs the same change on the other. Reading runs the check before it touches
 * a global, which is why a refused block leaves everything as it was.
 */
#include "simulation/evt_lists.h"

#include <cstring>

#include "base/little_endian.h"

EvtListRecord EvtList = {};
EvtMapMarker EvtMapMarkers[kEvtMapMarkerMax] = {};
int32_t EvtMapMarkerCount = 0;

namespace {
constexpr size_t kListsSize = sizeof(EvtListRecord);
constexpr size_t kMarkerWords = sizeof(EvtMapMarker) / 4;
// The lists take 320 + 20 + 1280 + 320 = 1940 bytes, which gives the offsets 320, 340 and 1620
// used below. With 64 markers of 44 bytes and the count word that makes 4760.
static_assert(kListsSize == 1940 && kListsSize + kEvtMapMarkerMax * sizeof(EvtMapMarker) + 4 == kEvtListStateSize);
}  // namespace

// The caller provides kEvtListStateSize bytes at out; the size is not checked here.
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

int CheckEventListState(const uint8_t* in, size_t size) {
  if (!in || size != kEvtListStateSize) return 0;
  for (int i = 0; i < kEvtListCount; ++i) {
    // Only counts are checked. Event indexes and marker fields are taken as stored, so their users
    // test the range, as PlaceAt and CategoryAt do.
    const int32_t n = GetLeInt(in + 320 + 4 * i);
    if (n < 0 || n >= kEvtListSlots) return 0;
  }
  const int32_t markers = GetLeInt(in + kListsSize + kEvtMapMarkerMax * sizeof(EvtMapMarker));
  return markers >= 0 && markers <= kEvtMapMarkerMax;
}

int ReadEventListState(const uint8_t* in, size_t size) {
  if (!CheckEventListState(in, size)) return 0;
  EvtListRecord& l = EvtList;
  GetLeWords(in, &l.eventIndex[0][0], kEvtListCount * kEvtListSlots);
  GetLeWords(in + 320, l.count, kEvtListCount);
  GetLeWords(in + 340, &l.groupCounter[0][0], kEvtListCount * kEvtGroupCount);
  GetLeWords(in + 1620, &l.remainingTime[0][0], kEvtListCount * kEvtListSlots);
  const uint8_t* markers = in + kListsSize;
  for (int i = 0; i < kEvtMapMarkerMax; ++i) {
    int32_t w[kMarkerWords];
    GetLeWords(markers + sizeof(EvtMapMarker) * i, w, kMarkerWords);
    // The words fill the fields in declaration order, which must match the list in
    // WriteEventListState.
    EvtMapMarkers[i] = EvtMapMarker{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10]};
  }
  EvtMapMarkerCount = GetLeInt(markers + kEvtMapMarkerMax * sizeof(EvtMapMarker));
  return 1;
}

// Clears data only: sprites named by the markers are not freed here.
void ResetEventLists() {
  std::memset(&EvtList, 0, sizeof EvtList);
  std::memset(EvtMapMarkers, 0, sizeof EvtMapMarkers);
  EvtMapMarkerCount = 0;
}
