/*
 * Holds the script-defined tables of categories, places and events, and edits the schedule lists,
 * whose entries are indexes into the event table. Single insertions end in PutEntry and removals
 * in TakeEntry, which keep a list's indexes and remaining times side by side and adjust the group
 * counters. Both refuse a count out of range, so their callers first write back the count as
 * CountOf bounds it. StepEvtLists ages the entries before it rolls, so a place freed in a step can
 * be filled in that same step.
 */
#include "simulation/evt_tables.h"

#include <cstring>
#include <utility>

#include "base/arith.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "script/random.h"
#include "script/registers.h"

EvtTablesRecord EvtTables = {};

namespace {

bool ValidList(int32_t list) { return list >= 0 && list < kEvtListCount; }

// The record of a definition: the first defined one with the id, else the
// next free one, counted; null when the table is full and the id is new.
template <class T, size_t N>
T* RecordForId(T (&table)[N], int32_t& count, int32_t id) {
  // A known id keeps its index, so list entries that already name the record follow the new
  // definition.
  for (int32_t i = 0; i < count; ++i)
    if (table[i].id == id) return &table[i];
  if (count >= static_cast<int32_t>(N)) return nullptr;
  // The record is counted before it has its id, so the caller must store the id at once for later
  // lookups to find it.
  return &table[count++];
}

// A result equal to the count means not found. With a full table that is one past the last record,
// so compare it with the count before indexing.
template <class T>
int32_t IndexOfId(const T* table, int32_t count, int32_t id) {
  for (int32_t i = 0; i < count; ++i)
    if (table[i].id == id) return i;
  return count;
}

void CopyName(char (&field)[kEvtNameSize], const char* name) { CopySjisBounded(field, sizeof field, name ? name : ""); }

// The group counter an event index counts in, or null for an event outside
// the groups 0 to 63.
int32_t* GroupCounter(int32_t list, int32_t eventIndex) {
  // The group comes from the event's present definition, at removal as at insertion. The list
  // number is not checked here.
  const EvtRecord* e = EvtAt(eventIndex);
  if (!e || e->categoryId < 0 || e->categoryId >= kEvtGroupCount) return nullptr;
  return &EvtList.groupCounter[list][e->categoryId];
}

void CountIn(int32_t list, int32_t eventIndex, int32_t delta) {
  if (int32_t* c = GroupCounter(list, eventIndex)) *c = WrapAdd(*c, delta);
}

// Inserts at the position (the count or beyond: the end) of a valid list
// that has room, with the event's duration, counted in its group.
void PutEntry(int32_t list, int32_t position, int32_t eventIndex) {
  if (!ValidList(list)) return;
  int32_t& n = EvtList.count[list];
  if (n < 0 || n >= kEvtListCapacity) return;
  if (position < 0 || position > n) position = n;
  int32_t* slots = EvtList.eventIndex[list];
  int32_t* times = EvtList.remainingTime[list];
  // With 3 entries and position 1, entries 1 and 2 (8 bytes) move to slots 2 and 3; the ranges
  // overlap, hence memmove.
  const size_t moved = static_cast<size_t>(n - position) * sizeof(int32_t);
  std::memmove(slots + position + 1, slots + position, moved);
  std::memmove(times + position + 1, times + position, moved);
  const EvtRecord* e = EvtAt(eventIndex);
  slots[position] = eventIndex;
  times[position] = e ? e->duration : 0;
  ++n;
  CountIn(list, eventIndex, 1);
}

// Removes the entry at a position below the count; the later ones move down
// and the freed slot is cleared.
void TakeEntry(int32_t list, int32_t position, bool uncount) {
  if (!ValidList(list) || position < 0 || position >= EvtList.count[list] || EvtList.count[list] > kEvtListCapacity) return;
  int32_t& n = EvtList.count[list];
  int32_t* slots = EvtList.eventIndex[list];
  int32_t* times = EvtList.remainingTime[list];
  // This must precede the shift, which overwrites the index that names the group.
  if (uncount) CountIn(list, slots[position], -1);
  for (int32_t k = position; k + 1 < n; ++k) {
    slots[k] = slots[k + 1];
    times[k] = times[k + 1];
  }
  --n;
  slots[n] = 0;
  times[n] = 0;
}

// A list's count as stored, held to the slots (a restore checks it, a test
// may not).
int32_t CountOf(int32_t list) {
  const int32_t n = EvtList.count[list];
  return n < 0 ? 0 : n > kEvtListCapacity ? kEvtListCapacity : n;
}

template <class Match>
void RemoveEverywhere(Match match) {
  for (int32_t list = 0; list < kEvtListCount; ++list) {
    // The bounded count has to be stored: TakeEntry refuses a count above the capacity, and the
    // loop below, which stays at its position after a match, would then never end.
    EvtList.count[list] = CountOf(list);
    for (int32_t pos = 0; pos < EvtList.count[list];) {
      if (match(EvtList.eventIndex[list][pos]))
        TakeEntry(list, pos, true);
      else
        ++pos;
    }
  }
}

bool Holds(int32_t list, int32_t eventIndex) {
  const int32_t n = CountOf(list);
  for (int32_t k = 0; k < n; ++k)
    if (EvtList.eventIndex[list][k] == eventIndex) return true;
  return false;
}

// Only logs. The stored rule keeps its divisor of 0, so code that divides must test for it.
void LogRule(const EvtPlace& p, const EvtColourRule& rule, const char* channel) {
  if (rule.value >= 0 && rule.divisor == 0)
    DebugLog(0, kLogScript, "EvtCtrl: place %d: the %s rule divides by 0 and stays off\n", p.id, channel);
}

// A register that names the private state: a number past the register file
// is logged and taken as not given.
int32_t StateRegister(int32_t reg) {
  if (reg >= kRegisterCount) {
    DebugLog(0, kLogScript, "EvtCtrl: random-state register %d is outside the register file\n", reg);
    return -1;
  }
  // Negative numbers pass through, so callers need only test for 0 or more.
  return reg;
}

}  // namespace

// The lists are left alone: their entries then name zeroed records until events are defined again.
void ResetEventTables() { std::memset(&EvtTables, 0, sizeof EvtTables); }

void DefineEvtCategoryName(int32_t id, const char* name) {
  EvtCategory* c = RecordForId(EvtTables.categories, EvtTables.categoryCount, id);
  if (!c) return;
  c->id = id;
  CopyName(c->name, name);
}

void DefineEvtCategoryRow(int32_t id, int32_t row, const EvtMarkerPair (&pairs)[kEvtMarkerPairs]) {
  // Tested before the lookup, so that a bad row does not use up a free record.
  if (row < 0 || row >= kEvtMarkerRows) {
    DebugLog(0, kLogScript, "EvtCtrl: category %d: marker row %d is not 0 or 1\n", id, row);
    return;
  }
  // Name and rows arrive in separate calls, in either order; whichever comes first creates the
  // record, and this call leaves the name as it was.
  EvtCategory* c = RecordForId(EvtTables.categories, EvtTables.categoryCount, id);
  if (!c) return;
  c->id = id;
  std::memcpy(c->rows[row], pairs, sizeof pairs);
}

void DefineEvtPlace(const EvtPlace& place) {
  EvtPlace* p = RecordForId(EvtTables.places, EvtTables.placeCount, place.id);
  if (!p) return;
  *p = place;
  // The assignment above took the name's bytes as they came; this copy bounds it.
  CopyName(p->name, place.name);
  LogRule(*p, p->red, "red");
  LogRule(*p, p->green, "green");
  LogRule(*p, p->blue, "blue");
}

void DefineEvtRecord(const EvtRecord& event) {
  EvtRecord* e = RecordForId(EvtTables.events, EvtTables.eventCount, event.id);
  if (!e) return;
  *e = event;
  CopyName(e->name, event.name);
  // The event stays defined and can still be inserted directly, but StepEvtLists passes it over.
  if (e->conditionRegister >= kRegisterCount)
    DebugLog(0, kLogScript, "EvtCtrl: event %d: condition register %d is outside the register file\n", e->id,
             e->conditionRegister);
}

int32_t FindEvtCategoryIndex(int32_t id) { return IndexOfId(EvtTables.categories, EvtTables.categoryCount, id); }
int32_t FindEvtPlaceIndex(int32_t id) { return IndexOfId(EvtTables.places, EvtTables.placeCount, id); }
int32_t FindEvtIndexById(int32_t id) {
  const int32_t i = IndexOfId(EvtTables.events, EvtTables.eventCount, id);
  // EvtAt accepts indexes of undefined records, so the count would not be recognised as a failure
  // there.
  return i < EvtTables.eventCount ? i : -1;
}

const EvtRecord* EvtAt(int64_t index) {
  return index >= 0 && index < kEvtRecordMax ? &EvtTables.events[index] : nullptr;
}

void ClearEvtList(int32_t list) {
  if (list >= kEvtListCount) return;
  for (int32_t l = 0; l < kEvtListCount; ++l) {
    if (list >= 0 && l != list) continue;
    EvtList.count[l] = 0;
    std::memset(EvtList.eventIndex[l], 0, sizeof EvtList.eventIndex[l]);
    std::memset(EvtList.remainingTime[l], 0, sizeof EvtList.remainingTime[l]);
    std::memset(EvtList.groupCounter[l], 0, sizeof EvtList.groupCounter[l]);
  }
}

void RemoveEvtEntry(int32_t list, int32_t position) {
  if (!ValidList(list) || position < 0 || position >= CountOf(list)) return;
  EvtList.count[list] = CountOf(list);
  TakeEntry(list, position, true);
}

void RemoveEvtEntriesOfIndex(int32_t eventIndex) {
  if (eventIndex < 1) return;
  RemoveEverywhere([eventIndex](int32_t index) { return index == eventIndex; });
}

void RemoveEvtEntriesOfId(int32_t id) {
  if (id < 1) return;
  RemoveEverywhere([id](int32_t index) {
    const EvtRecord* e = EvtAt(index);
    return e && e->id == id;
  });
}

void InsertEvtEntry(int32_t list, int32_t position, int32_t eventIndex) {
  if (!ValidList(list) || position < 0 || position >= kEvtListSlots) return;
  // Direct insertion tests neither duplicates nor the group limit; those rules belong to the roll.
  if (eventIndex < 1 || eventIndex >= kEvtRecordMax) return;
  EvtList.count[list] = CountOf(list);
  PutEntry(list, position, eventIndex);
}

void InsertEvtEntryById(int32_t list, int32_t position, int32_t id) {
  if (!ValidList(list) || position < 0 || position >= kEvtListSlots || id < 0) return;
  const int32_t index = FindEvtIndexById(id);
  // Index 0 is accepted here, unlike in InsertEvtEntry, so the first defined event can enter by
  // id.
  if (index < 0) return;
  EvtList.count[list] = CountOf(list);
  PutEntry(list, position, index);
}

// The last slot lies at or beyond every count: an insertion there adds at
// the end.
void AddEvtEntry(int32_t list, int32_t eventIndex) { InsertEvtEntry(list, kEvtListSlots - 1, eventIndex); }

void AddEvtEntryById(int32_t list, int32_t id) { InsertEvtEntryById(list, kEvtListSlots - 1, id); }

void DropFirstEvtEntry(int32_t list) {
  if (!ValidList(list) || CountOf(list) == 0) return;
  EvtList.count[list] = CountOf(list);
  // The dropped entry still counts towards its group's limit: with a limit of 2, two entries
  // rolled in and dropped keep the group closed until a counter falls or the list is cleared.
  TakeEntry(list, 0, false);
}

void StepEvtLists(int32_t stateRegister, int32_t step) {
  if (step != 0) {
    for (int32_t list = 0; list < kEvtListCount; ++list) {
      EvtList.count[list] = CountOf(list);
      int32_t* times = EvtList.remainingTime[list];
      for (int32_t pos = 0; pos < EvtList.count[list];) {
        // A time of 0 or less is not touched, so such an entry stays. A time of 3 becomes 2, then
        // 1, and the third step removes the entry.
        if (times[pos] > 0 && --times[pos] == 0)
          TakeEntry(list, pos, true);  // the entry that moved up is examined next
        else
          ++pos;
      }
    }
  }
  // Each draw starts from the register's word (or RandomA's own state) and
  // leaves its result there; nothing else draws during the roll, so the
  // state is set aside once and put back at the end.
  const int32_t reg = StateRegister(stateRegister);
  const uint32_t kept = RandomAState;
  if (reg >= 0) RandomAState = static_cast<uint32_t>(RegisterFile[reg]);
  const int32_t count = EvtTables.eventCount;
  for (int32_t i = 0; i < count; ++i) {
    const EvtRecord& e = EvtTables.events[i];
    const int32_t cond = e.conditionRegister;
    // Only the low byte counts, as a signed number: 1 and 127 let the event roll, while 128 (read
    // as -128) and 256 (read as 0) do not.
    if (cond < 0 || cond >= kRegisterCount || static_cast<int8_t>(RegisterFile[cond] & 0xFF) <= 0) continue;
    const int32_t list = e.targetList & 0xFF;
    if (list >= kEvtListCount || Holds(list, i)) continue;
    const int32_t g = e.categoryId;
    // A limit of 0 closes the group even at a counter of 0. Events outside the counted groups have
    // no limit.
    if (g >= 0 && g < kEvtGroupCount && e.groupLimit >= 0 && EvtList.groupCounter[list][g] >= e.groupLimit) continue;
    if (CountOf(list) >= kEvtListCapacity) continue;
    // Without a register, each draw of this call starts from the same state.
    if (reg < 0) RandomAState = kept;
    // The draw comes after the other tests, so an event they reject does not advance the state;
    // moving it up would change the results of later events.
    const uint32_t r = RandomA(100);
    if (reg >= 0) RegisterFile[reg] = static_cast<int32_t>(RandomAState);
    // A draw of 29 passes a chance of 30, a draw of 30 fails. The 64-bit comparison keeps a
    // negative chance negative; as unsigned, -1 would become 4294967295 and let the event through.
    if (static_cast<int64_t>(r) >= e.chance) continue;
    EvtList.count[list] = CountOf(list);
    PutEntry(list, EvtList.count[list], i);
  }
  RandomAState = kept;
}

void SortEvtLists() {
  for (int32_t list = 0; list < kEvtListCount; ++list) {
    const int32_t n = CountOf(list);
    int32_t* slots = EvtList.eventIndex[list];
    int32_t* times = EvtList.remainingTime[list];
    const auto priority = [](int32_t index) {
      const EvtRecord* e = EvtAt(index);
      return e ? e->priority : 0;
    };
    for (int32_t i = 0; i + 1 < n; ++i) {
      int32_t best = i;
      for (int32_t j = i + 1; j < n; ++j) {
        const int32_t pj = priority(slots[j]), pb = priority(slots[best]);
        // Indexes 7, 3, 5 with priorities 10, 20, 20 end as 3, 5, 7. The tie rule makes the order
        // of different events independent of how they entered.
        if (pj > pb || (pj == pb && slots[j] < slots[best])) best = j;
      }
      std::swap(slots[i], slots[best]);
      // The times must move with their indexes, or entries would run out on another's time.
      std::swap(times[i], times[best]);
    }
  }
}

uint32_t PrivateRandomA(int32_t stateRegister, uint32_t n) {
  const int32_t reg = StateRegister(stateRegister);
  const uint32_t kept = RandomAState;
  if (reg >= 0) RandomAState = static_cast<uint32_t>(RegisterFile[reg]);
  const uint32_t r = RandomA(n);
  if (reg >= 0) RegisterFile[reg] = static_cast<int32_t>(RandomAState);
  // Restored in both cases, so without a register a repeated call starts from the same state until
  // other code changes it.
  RandomAState = kept;
  return r;
}
