#include "simulation/evt_lists.h"

#include <cstring>

#include "base/little_endian.h"

EvtListRecord EvtList = {};
EvtMapMarker EvtMapMarkers[kEvtMapMarkerMax] = {};
int32_t EvtMapMarkerCount = 0;

namespace {
constexpr size_t kSlotsOffset = 0;
constexpr size_t kCountsOffset = 320;
constexpr size_t kCountersOffset = 340;
constexpr size_t kTimesOffset = 1620;
constexpr size_t kMarkersOffset = 1940;
constexpr size_t kMarkerCountOffset = 4756;
constexpr size_t kMarkerWords = sizeof(EvtMapMarker) / 4;
static_assert(sizeof(EvtListRecord) == kMarkersOffset);
static_assert(kMarkersOffset + kEvtMapMarkerMax * sizeof(EvtMapMarker) == kMarkerCountOffset);
static_assert(kMarkerCountOffset + 4 == kEvtListStateSize);

void MarkerToWords(const EvtMapMarker& m, int32_t* w) {
  const int32_t words[kMarkerWords] = {m.kind, m.eventIndex, m.categoryIndex, m.placeIndex, m.chr,    m.state,
                                       m.step, m.row,        m.previousRow,   m.column,     m.counter};
  std::memcpy(w, words, sizeof words);
}
EvtMapMarker MarkerFromWords(const int32_t* w) {
  return EvtMapMarker{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10]};
}

bool KnownKind(int32_t kind) {
  switch (kind) {
    case kMarkerBackdrop:
    case kMarkerHitPicture:
    case kMarkerHighlight:
    case kMarkerLeaving: return true;
    default: return (kind & ~0xFF) == kMarkerEvent;
  }
}

}  // namespace

void WriteEventListState(uint8_t* out) {
  const EvtListRecord& l = EvtList;
  PutLeWords(out + kSlotsOffset, &l.eventIndex[0][0], kEvtListCount * kEvtListSlots);
  PutLeWords(out + kCountsOffset, l.count, kEvtListCount);
  PutLeWords(out + kCountersOffset, &l.groupCounter[0][0], kEvtListCount * kEvtGroupCount);
  PutLeWords(out + kTimesOffset, &l.remainingTime[0][0], kEvtListCount * kEvtListSlots);
  for (int i = 0; i < kEvtMapMarkerMax; ++i) {
    int32_t w[kMarkerWords];
    MarkerToWords(EvtMapMarkers[i], w);
    PutLeWords(out + kMarkersOffset + sizeof(EvtMapMarker) * i, w, kMarkerWords);
  }
  PutLeInt(out + kMarkerCountOffset, EvtMapMarkerCount);
}

int CheckEventListState(const uint8_t* in, size_t size) {
  if (!in || size != kEvtListStateSize) return 0;
  for (int list = 0; list < kEvtListCount; ++list) {
    const int32_t n = GetLeInt(in + kCountsOffset + 4 * list);
    if (n < 0 || n > kEvtListCapacity) return 0;
    for (int slot = 0; slot < n; ++slot) {
      const int32_t index = GetLeInt(in + kSlotsOffset + 4 * (list * kEvtListSlots + slot));
      if (index < 0 || index >= kEvtRecordMax) return 0;
    }
  }
  const int32_t markers = GetLeInt(in + kMarkerCountOffset);
  if (markers < 0 || markers > kEvtMapMarkerMax) return 0;
  for (int i = 0; i < markers; ++i) {
    int32_t w[kMarkerWords];
    GetLeWords(in + kMarkersOffset + sizeof(EvtMapMarker) * i, w, kMarkerWords);
    const EvtMapMarker m = MarkerFromWords(w);
    if (!KnownKind(m.kind) || m.chr < 0 || m.chr >= kEvtMarkerSpriteLimit) return 0;
  }
  return 1;
}

int ReadEventListState(const uint8_t* in, size_t size) {
  if (!CheckEventListState(in, size)) return 0;
  EvtListRecord& l = EvtList;
  GetLeWords(in + kSlotsOffset, &l.eventIndex[0][0], kEvtListCount * kEvtListSlots);
  GetLeWords(in + kCountsOffset, l.count, kEvtListCount);
  GetLeWords(in + kCountersOffset, &l.groupCounter[0][0], kEvtListCount * kEvtGroupCount);
  GetLeWords(in + kTimesOffset, &l.remainingTime[0][0], kEvtListCount * kEvtListSlots);
  for (int i = 0; i < kEvtMapMarkerMax; ++i) {
    int32_t w[kMarkerWords];
    GetLeWords(in + kMarkersOffset + sizeof(EvtMapMarker) * i, w, kMarkerWords);
    EvtMapMarkers[i] = MarkerFromWords(w);
  }
  EvtMapMarkerCount = GetLeInt(in + kMarkerCountOffset);
  return 1;
}

void ResetEventLists() {
  std::memset(&EvtList, 0, sizeof EvtList);
  std::memset(EvtMapMarkers, 0, sizeof EvtMapMarkers);
  EvtMapMarkerCount = 0;
}
