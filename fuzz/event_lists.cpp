// The event-list block of a state image: whatever the bytes, a read either
// leaves lists and markers as they were or takes a block the check accepts,
// and then the list edits, the roll, the sort and the map's steps over what
// it took stay inside their tables.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "simulation/evt_lists.h"
#include "simulation/evt_map.h"
#include "simulation/evt_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetEventLists();
  EvtList.count[0] = 1;
  EvtList.eventIndex[0][0] = 3;
  uint8_t before[kEvtListStateSize];
  WriteEventListState(before);
  const int checked = CheckEventListState(data, size);
  const int read = ReadEventListState(data, size);
  if (checked != read) abort();
  uint8_t after[kEvtListStateSize];
  WriteEventListState(after);
  if (!read) {
    if (std::memcmp(before, after, sizeof before) != 0) abort();
    return 0;
  }
  if (std::memcmp(data, after, sizeof after) != 0) abort();
  // What lower code does with a taken block.
  AddEvtEntry(1, 5);
  RemoveEvtEntriesOfIndex(5);
  StepEvtLists(-1, 1);
  SortEvtLists();
  StepMapMarkers(-1, 2);
  PointMapMarkers(MapPointRegisters{-1, -1, -1, -1, -1, -1});
  ResetEventLists();
  return 0;
}
