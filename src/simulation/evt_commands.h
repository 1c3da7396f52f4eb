// The sub-commands of EvtCtrl that carry the event tables and lists to and
// from registers: slots and find-next (21 to 23, 50), RandomA's state (32),
// an event's fields (33, 34), the bytes of a condition word (35 to 38) and
// ids against indexes (39). Operands are register numbers, below 0 "not
// given" (nothing read from or written to it); registers past the register
// file read 0 and take nothing.
#pragma once
#include <cstdint>

// 21: the event index in that slot (0 for a slot beyond the count); a list
// outside 0-4 or a position outside 0-15 writes nothing.
void ReadEvtSlot(int32_t reg, int32_t list, int32_t position);
// 50: the event index of the first entry, or -1 for an empty list.
void ReadFirstEvtEntry(int32_t reg, int32_t list);
// 22 (key an event index) and 23 (key an event id), both 1 or more: the
// entry after the one the two registers name (list 0, position 0 when they
// are not given or negative), through the later lists; the hit's list and
// position, or -1 and -1 when none is left (so the next call starts over).
void FindNextEvtEntry(int32_t listRegister, int32_t positionRegister, int32_t key, bool byId);
// 32: reseed != 0 seeds RandomA first; reg <- its state word.
void ReadRandomAState(int32_t reg, int32_t reseed);

// The registers of an event's fields, in the order of sub-commands 33 and 34.
struct EvtFieldRegisters {
  int32_t name;  // the name packed from this register on
  int32_t id;
  int32_t conditionRegister;
  int32_t targetList;
  int32_t priority;
  int32_t placeId;
  int32_t categoryId;
  int32_t extraValue;
  int32_t weights[3];
};
// 33: the event at the index register's value (0 when not given or below
// 0) into the registers, the index back, and an outcome drawn by its
// weights on the private state of stateRegister; an index beyond the
// count writes -1 to the index register alone.
void ReadEvtFields(const EvtFieldRegisters& regs, int32_t outcomeRegister, int32_t indexRegister,
                   int32_t stateRegister);
// 34: the registers given into the event at that index (0 to the count - 1).
void WriteEvtFields(int32_t index, const EvtFieldRegisters& regs);
// The outcome of a draw r of 0 to weight sum - 1: the first k for which r
// minus the weights 0 to k is below 0, else 3.
int32_t EvtOutcome(const int32_t (&weights)[3], uint32_t r);

// 35: byte i of the destination register replaced by the low byte of byte
// register i, for each one given. 36: byte i of the source register,
// sign-extended, into byte register i.
void PackEvtBytes(int32_t destination, const int32_t (&byteRegisters)[4]);
void UnpackEvtBytes(int32_t source, const int32_t (&byteRegisters)[4]);
// 37 and 38: the same on the condition register of every event with that
// id whose condition register is 0 or more, in index order.
void PackEvtConditionBytes(int32_t id, const int32_t (&byteRegisters)[4]);
void UnpackEvtConditionBytes(int32_t id, const int32_t (&byteRegisters)[4]);
// 39: an id below 0 becomes the id of a valid index; an index below 0 the
// index of the first event with the id (kept when none has it); both are
// written back to the registers given.
void ConvertEvtIdIndex(int32_t idRegister, int32_t indexRegister);
