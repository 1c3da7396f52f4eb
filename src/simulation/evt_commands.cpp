/*
 * Moves event records, list entries and packed condition words between the event tables and the
 * script's registers. Nearly every operand goes through Read and Put, which treat a negative
 * register number as an operand left out: Read then yields a fallback and Put does nothing.
 * Results go back into registers, some of which also served as input, so a script can repeat a
 * call to step through lists or events.
 */
#include "simulation/evt_commands.h"

#include "script/operands.h"
#include "script/random.h"
#include "script/registers.h"
#include "script/script_engine.h"
#include "simulation/evt_tables.h"

namespace {

int32_t Read(int32_t reg, int32_t fallback) { return reg < 0 ? fallback : GetRegister(reg); }
void Put(int32_t reg, int32_t value) {
  if (reg >= 0) SetRegister(reg, value);
}

bool ValidList(int32_t list) { return list >= 0 && list < kEvtListCount; }

// Bytes whose register is not given keep their old value. With word 0x11223344 and only byte
// register 1 given, holding 0x1FF, the result is 0x1122FF44.
int32_t Pack(int32_t word, const int32_t (&byteRegisters)[4]) {
  uint32_t w = static_cast<uint32_t>(word);
  for (int i = 0; i < 4; ++i) {
    if (byteRegisters[i] < 0) continue;
    const uint32_t b = static_cast<uint32_t>(GetRegister(byteRegisters[i])) & 0xFF;
    w = (w & ~(0xFFu << (8 * i))) | (b << (8 * i));
  }
  return static_cast<int32_t>(w);
}

// The word arrives by value, so a byte register that is also the source does not disturb the bytes
// still to come. A byte of 0xFF is stored as -1.
void Unpack(int32_t word, const int32_t (&byteRegisters)[4]) {
  for (int i = 0; i < 4; ++i)
    Put(byteRegisters[i], static_cast<int8_t>(static_cast<uint32_t>(word) >> (8 * i)));
}

}  // namespace

void ReadEvtSlot(int32_t reg, int32_t list, int32_t position) {
  if (!ValidList(list) || position < 0 || position >= kEvtListSlots) return;
  // An empty slot reads as 0, which is also the index of the first event; only the list's count
  // tells the two apart.
  Put(reg, position < EvtList.count[list] ? EvtList.eventIndex[list][position] : 0);
}

void ReadFirstEvtEntry(int32_t reg, int32_t list) {
  if (!ValidList(list)) return;
  Put(reg, EvtList.count[list] > 0 ? EvtList.eventIndex[list][0] : -1);
}

// Both registers are cursor and result at once. Holding 1 and 3, they resume at list 1, position
// 4, and the lists after it are searched from position 0. If either is not given, that half of the
// cursor is lost between calls.
void FindNextEvtEntry(int32_t listRegister, int32_t positionRegister, int32_t key, bool byId) {
  if (key < 1) return;
  int32_t list = Read(listRegister, 0);
  if (list < 0) list = 0;
  const int32_t previous = Read(positionRegister, -1);
  // Widened before adding 1, so the largest position value cannot overflow.
  int64_t from = previous < 0 ? 0 : static_cast<int64_t>(previous) + 1;
  // A list register past the last list finds nothing.
  for (; list < kEvtListCount; ++list, from = 0) {
    const int32_t n = EvtList.count[list];
    for (int64_t pos = from; pos < n && pos < kEvtListCapacity; ++pos) {
      const int32_t index = EvtList.eventIndex[list][pos];
      const EvtRecord* e = EvtAt(index);
      if (byId ? (e && e->id == key) : index == key) {
        Put(listRegister, list);
        Put(positionRegister, static_cast<int32_t>(pos));
        return;
      }
    }
  }
  Put(listRegister, -1);
  Put(positionRegister, -1);
}

void ReadRandomAState(int32_t reg, int32_t reseed) {
  // Seeding comes first, so the register receives the fresh state.
  if (reseed != 0) SeedRandomA();
  Put(reg, static_cast<int32_t>(RandomAState));
}

// Walks the weights as adjoining bands. With 20, 30, 50 and r = 35, the rest is 15 after the first
// and -15 after the second, so the outcome is 1. A weight of 0 is never chosen, and three zeros
// always give 3. The 64-bit rest keeps a large r from turning negative.
int32_t EvtOutcome(const int32_t (&weights)[3], uint32_t r) {
  int64_t rest = r;
  for (int32_t k = 0; k < 3; ++k) {
    rest -= weights[k];
    if (rest < 0) return k;
  }
  return 3;
}

void ReadEvtFields(const EvtFieldRegisters& regs, int32_t outcomeRegister, int32_t indexRegister,
                   int32_t stateRegister) {
  int32_t index = Read(indexRegister, 0);
  if (index < 0) index = 0;
  if (index >= EvtTables.eventCount) {
    // The other registers stay as they were, so a script counting the index upwards can take -1 as
    // the end of the table.
    Put(indexRegister, -1);
    return;
  }
  const EvtRecord& e = EvtTables.events[index];
  if (regs.name >= 0) WritePackedString(regs.name, e.name);
  Put(regs.id, e.id);
  Put(regs.conditionRegister, e.conditionRegister);
  Put(regs.targetList, e.targetList);
  Put(regs.priority, e.priority);
  Put(regs.placeId, e.placeId);
  Put(regs.categoryId, e.categoryId);
  Put(regs.extraValue, e.extraValue);
  for (int k = 0; k < 3; ++k) Put(regs.weights[k], e.weights[k]);
  // Written after the fields, so a negative index comes back as the 0 actually used.
  Put(indexRegister, index);
  // Without an outcome register no number is drawn, and the private state does not advance.
  if (outcomeRegister < 0) return;
  // The sum is taken in 64 bits; the draw's bound is its low 32 bits, as
  // the generator takes it.
  const int64_t sum = static_cast<int64_t>(e.weights[0]) + e.weights[1] + e.weights[2];
  const uint32_t r = PrivateRandomA(stateRegister, static_cast<uint32_t>(static_cast<uint64_t>(sum)));
  Put(outcomeRegister, EvtOutcome(e.weights, r));
}

// Edits a copy and stores it whole at the end. Each field falls back to its present value when its
// register is not given.
void WriteEvtFields(int32_t index, const EvtFieldRegisters& regs) {
  if (index < 0 || index >= EvtTables.eventCount) return;
  EvtRecord e = EvtTables.events[index];
  if (regs.name >= 0) ReadPackedString(regs.name, e.name, sizeof e.name);
  e.id = Read(regs.id, e.id);
  e.conditionRegister = Read(regs.conditionRegister, e.conditionRegister);
  e.targetList = Read(regs.targetList, e.targetList);
  e.priority = Read(regs.priority, e.priority);
  e.placeId = Read(regs.placeId, e.placeId);
  e.categoryId = Read(regs.categoryId, e.categoryId);
  e.extraValue = Read(regs.extraValue, e.extraValue);
  for (int k = 0; k < 3; ++k) e.weights[k] = Read(regs.weights[k], e.weights[k]);
  EvtTables.events[index] = e;
}

void PackEvtBytes(int32_t destination, const int32_t (&byteRegisters)[4]) {
  if (destination < 0) return;
  // The bytes are all read before the destination is written, so the destination may itself be one
  // of the byte registers.
  SetRegister(destination, Pack(GetRegister(destination), byteRegisters));
}

void UnpackEvtBytes(int32_t source, const int32_t (&byteRegisters)[4]) {
  if (source < 0) return;
  Unpack(GetRegister(source), byteRegisters);
}

void PackEvtConditionBytes(int32_t id, const int32_t (&byteRegisters)[4]) {
  for (int32_t i = 0; i < EvtTables.eventCount; ++i) {
    const EvtRecord& e = EvtTables.events[i];
    if (e.id == id && e.conditionRegister >= 0) PackEvtBytes(e.conditionRegister, byteRegisters);
  }
}

// Every matching event writes to the same byte registers, so when several share the id, the last
// one in index order decides what remains.
void UnpackEvtConditionBytes(int32_t id, const int32_t (&byteRegisters)[4]) {
  for (int32_t i = 0; i < EvtTables.eventCount; ++i) {
    const EvtRecord& e = EvtTables.events[i];
    if (e.id == id && e.conditionRegister >= 0) UnpackEvtBytes(e.conditionRegister, byteRegisters);
  }
}

// At most one side is filled in, since the first step needs an index of 0 or more and the second a
// negative one. When both are given they are written back unchanged, without a check that they
// belong together.
void ConvertEvtIdIndex(int32_t idRegister, int32_t indexRegister) {
  int32_t id = Read(idRegister, -1);
  int32_t index = Read(indexRegister, -1);
  if (id < 0 && index >= 0 && index < EvtTables.eventCount) id = EvtTables.events[index].id;
  if (index < 0) {
    const int32_t found = FindEvtIndexById(id);
    if (found >= 0) index = found;
  }
  Put(idRegister, id);
  Put(indexRegister, index);
}
