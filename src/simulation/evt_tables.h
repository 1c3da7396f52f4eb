// The event tables the scripts define (categories, places and events, each
// found by an id the scripts choose) and the work on the five schedule lists
// (simulation/evt_lists.h): list edits, the time step with its roll, and the
// priority sort. The tables are not saved; the lists hold event indexes.
//
// Register numbers below 0 mean "not given": what would be read from them
// is skipped (or taken as the default the function names) and nothing is
// written to them. Registers past the register file read 0 and take nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "simulation/evt_lists.h"

inline constexpr int32_t kEvtCategoryMax = 16;
inline constexpr int32_t kEvtPlaceMax = 128;
inline constexpr size_t kEvtNameSize = 32;  // 31 bytes and the terminator
inline constexpr int kEvtMarkerRows = 2;
inline constexpr int kEvtMarkerPairs = 16;

// One step of a marker's animation row: the cell of the marker sheet and
// the logic steps it shows (its absolute value); a negative cell sends the
// row back by that many pairs.
struct EvtMarkerPair {
  int32_t cell;
  int32_t steps;
};

struct EvtCategory {
  int32_t id;
  char name[kEvtNameSize];
  EvtMarkerPair rows[kEvtMarkerRows][kEvtMarkerPairs];  // row 0 normal, row 1 pointed at
};

// A colour rule of the map's hit picture: the channel's byte divided by the
// divisor equal to the value points at the place. A value below 0 turns
// the rule off, and so does a divisor of 0.
struct EvtColourRule {
  int32_t divisor;
  int32_t value;
};

struct EvtPlace {
  int32_t id;
  char name[kEvtNameSize];
  int32_t x, y, depth;        // the marker's place on the map
  int32_t secondX, secondY;   // where the highlight glides to
  int32_t spare;
  EvtColourRule red, green, blue;
};

struct EvtRecord {
  char name[kEvtNameSize];
  int32_t id;
  int32_t conditionRegister;  // below 0: never rolled; else rolled while its low byte (signed) is above 0
  int32_t targetList;         // low byte: the list the roll puts it into
  int32_t priority;           // sort key, highest first
  int32_t placeId;
  int32_t categoryId;         // also the group 0 to 63 of the group counters
  int32_t groupLimit;         // below 0: no limit
  int32_t duration;           // 0 or less: the entry never runs out
  int32_t extraValue;
  int32_t chance;             // percent
  int32_t markerLimit;
  int32_t weights[3];         // of the outcomes 0, 1 and 2
};

struct EvtTablesRecord {
  EvtCategory categories[kEvtCategoryMax];
  int32_t categoryCount;
  EvtPlace places[kEvtPlaceMax];
  int32_t placeCount;
  EvtRecord events[kEvtRecordMax];
  int32_t eventCount;
};
extern EvtTablesRecord EvtTables;

// Zeroes the three tables and their counts (start-up and sub-command 0).
void ResetEventTables();

// Definitions by id: the first defined record with that id, else the next
// free one (then counted); a new id on a full table changes nothing. Names
// are cut at 31 bytes on a whole character.
void DefineEvtCategoryName(int32_t id, const char* name);
// Row 0 or 1; any other row changes nothing.
void DefineEvtCategoryRow(int32_t id, int32_t row, const EvtMarkerPair (&pairs)[kEvtMarkerPairs]);
// Every field of `place` (its id picks the record). A rule switched on with
// divisor 0 is off, and logged.
void DefineEvtPlace(const EvtPlace& place);
void DefineEvtRecord(const EvtRecord& event);

// The index of the first defined record with that id, or the table's count
// when none has it.
int32_t FindEvtCategoryIndex(int32_t id);
int32_t FindEvtPlaceIndex(int32_t id);
// The first defined event with that id, or -1.
int32_t FindEvtIndexById(int32_t id);
// The event at an index 0 to 1023 (defined or not), else null.
const EvtRecord* EvtAt(int64_t index);

// List edits. A list outside 0-4, a position outside 0-15, an event index
// or id out of its range, or a full list (15 entries) change nothing.
// 16: a list below 0 clears all five.
void ClearEvtList(int32_t list);
// 17
void RemoveEvtEntry(int32_t list, int32_t position);
// 18 (index 1 or more) and 19 (id 1 or more): from all five lists.
void RemoveEvtEntriesOfIndex(int32_t eventIndex);
void RemoveEvtEntriesOfId(int32_t id);
// 24 (index 1 to 1023), 25 (id 0 or more): at the end. 28, 29: at the
// position, the later entries moving up (at or beyond the count: the end).
void AddEvtEntry(int32_t list, int32_t eventIndex);
void AddEvtEntryById(int32_t list, int32_t id);
void InsertEvtEntry(int32_t list, int32_t position, int32_t eventIndex);
void InsertEvtEntryById(int32_t list, int32_t position, int32_t id);
// 51: the first entry goes, the group counters stay.
void DropFirstEvtEntry(int32_t list);
// 48: when step is not 0, every remaining time above 0 falls by one and
// the entries it brings to 0 go; then every event whose condition holds
// rolls, in index order, for a place at the end of its list (five tests,
// the last a draw on the private state of stateRegister).
void StepEvtLists(int32_t stateRegister, int32_t step);
// 49: each list by descending priority, ties by ascending event index.
void SortEvtLists();

// RandomA(n) on the state kept in stateRegister (RandomA's own state set
// aside and put back; without a register the draw starts from RandomA's
// state and leaves it as it was).
uint32_t PrivateRandomA(int32_t stateRegister, uint32_t n);
