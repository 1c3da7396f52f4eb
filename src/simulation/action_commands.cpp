/*
 * Runs the script command that fills, reads, queries and applies the table of actions held in SLG.
 * RunSLGPrmCtrl reads the sub-command and hands the same cursor on, so the order in which a
 * handler reads is the operand order scripts must follow. The set and get families share one
 * lookup and pass fields from operands or to registers; the other sub-commands store references or
 * evaluate, choose, list and price actions. The result goes to the register named in
 * SLG.stateRefs, so scripts have to set those references before they can see one.
 */
#include "simulation/action_commands.h"

#include <cstring>

#include "base/arith.h"
#include "base/debug_log.h"
#include "script/operands.h"
#include "script/registers.h"
#include "simulation/actions.h"

namespace {

// Every operand left out reads -1 (scripts give those of 23 and 48 to 80).
int32_t Operand(OperandCursor* cursor) {
  // The returned cursor can be dropped because reading advances the one passed in, so the next
  // call gets the next operand. A script that writes -1 looks the same as one that leaves the
  // operand out.
  int32_t v = -1;
  GetNumberParam(cursor, &v);
  return v;
}

// Eight references, in the record's field order.
template <class Refs>
void ReadReferences(OperandCursor* cursor, Refs* out) {
  // The copy below fills the whole record at once, so the record must be exactly eight 32-bit
  // words; a field added to it stops the build here.
  static_assert(sizeof(Refs) == 8 * sizeof(int32_t));
  int32_t refs[8];
  for (int32_t& r : refs) r = Operand(cursor);
  std::memcpy(out, refs, sizeof refs);
}

// Tells an operand left out from one given with the default value, which the value alone cannot
// show.
bool OperandsLeft(const OperandCursor* cursor) { return cursor->nextOperand < cursor->operandCount; }

// Registers from first on receive the values; the part outside the register
// file is skipped at once (logged).
void WriteRegisters(int64_t first, const int32_t* values, int64_t count) {
  // The values keep their places when the front is cut off: with first = -2 and count = 8, begin
  // is 2 and values[2] lands in register 0. A first past the file makes end zero or less, so
  // nothing is written. The 64-bit sums cannot overflow for 32-bit operands.
  int64_t begin = first < 0 ? -first : 0;
  int64_t end = kRegisterCount - first < count ? kRegisterCount - first : count;
  if (begin > 0 || end < count)
    DebugLog(0, kLogScript, "SLGPrmCtrl: registers %lld to %lld lie partly outside the register file\n",
             static_cast<long long>(first), static_cast<long long>(first + count - 1));
  for (int64_t k = begin; k < end; ++k) RegisterFile[first + k] = values[k];
}

// Registers first + n to first + capacity - 1 are set to -1, inside the
// register file only.
void FillRegisters(int64_t first, int64_t from, int64_t capacity) {
  // With first = 100, from = 3 and capacity = 8, registers 103 to 107 are filled.
  int64_t begin = first + from < 0 ? 0 : first + from;
  int64_t end = first + capacity > kRegisterCount ? kRegisterCount : first + capacity;
  for (int64_t r = begin; r < end; ++r) RegisterFile[r] = -1;
}

// The action of the set and get families: by id with a category above 0
// (the set family appends one that is new), else by table index. -1 when
// none.
int32_t FindForFields(int32_t category, int32_t number, bool append) {
  // An operand left out reads -1, so a missing number finds nothing, while a missing category
  // means lookup by table index. An index is never appended, only an id.
  if (number < 0) return -1;
  if (category <= 0) return number < SLG.count ? number : -1;
  const int32_t found = FindActionById(category, number);
  return found >= 0 || !append ? found : AppendAction(category, number);
}

// A field whose operand is left out keeps its value, so a script giving three of eight numbers
// changes just the first three.
void SetNumbers(OperandCursor* cursor, int32_t* fields, int count) {
  for (int k = 0; k < count; ++k) GetNumberParam(cursor, &fields[k]);
}

// N is deduced from the array itself, so the limit passed on always matches the field's size.
template <size_t N>
void SetText(OperandCursor* cursor, char (&field)[N]) {
  GetStringParam(cursor, field, N);
}

// Takes three operands on each call, so a second date starts at the fourth. With four values
// given, sub-command 23 sets the start day and leaves the end day alone.
void SetDays(OperandCursor* cursor, int32_t* day) {
  int32_t ymd[3];
  int given = 0;
  for (int32_t& v : ymd) {
    v = 0;
    if (OperandsLeft(cursor)) ++given;
    GetNumberParam(cursor, &v);
  }
  // A day whose three values are not all given stays as it was.
  if (given == 3) *day = ActionDayCount(ymd[0], ymd[1], ymd[2]);
}

// The action is looked up, and appended if its id is new, before any field operand is read, so
// naming a new id creates it even with no values after it. Returns 0 when there is no action to
// write to, else 1.
int32_t SetFields(OperandCursor* cursor, int32_t sub) {
  const int32_t category = Operand(cursor);
  const int32_t number = Operand(cursor);
  const int32_t i = FindForFields(category, number, true);
  if (i < 0) return 0;
  SLGAction& a = SLG.actions[i];
  switch (sub) {
    case 16: SetText(cursor, a.name); break;
    case 17: SetText(cursor, a.caption); break;
    case 18: SetText(cursor, a.text); break;
    case kSlgSetSecondText: SetText(cursor, a.secondText); break;
    case 19: {
      // Preloaded with the current values, so that operands left out write back what was there.
      // The order here, in the assignments below and in sub-command 35 has to stay the same.
      int32_t words[7] = {static_cast<int32_t>(a.offerMask),    static_cast<int32_t>(a.flags),
                          static_cast<int32_t>(a.requiredState), static_cast<int32_t>(a.excludedState),
                          static_cast<int32_t>(a.selectorMask),  a.kindBits,
                          a.place};
      SetNumbers(cursor, words, 7);
      a.offerMask = static_cast<uint32_t>(words[0]);
      a.flags = static_cast<uint32_t>(words[1]);
      a.requiredState = static_cast<uint32_t>(words[2]);
      a.excludedState = static_cast<uint32_t>(words[3]);
      a.selectorMask = static_cast<uint32_t>(words[4]);
      a.kindBits = words[5];
      a.place = words[6];
      break;
    }
    case 20: SetNumbers(cursor, a.freeWords, 8); break;
    case 21: SetNumbers(cursor, a.prerequisites, 8); break;
    case 22: SetNumbers(cursor, a.requiredFlags, 8); break;
    case 23:
      SetDays(cursor, &a.startDay);
      SetDays(cursor, &a.endDay);
      break;
    case 24: SetNumbers(cursor, a.weights, 8); break;
    case 25: SetNumbers(cursor, a.anchors, 4); break;
    case 26: SetNumbers(cursor, a.lowerBounds, 8); break;
    // The bounds are sixteen values set in two halves; this one covers entries 8 to 15.
    case 27: SetNumbers(cursor, a.lowerBounds + 8, 8); break;
    case 28: SetNumbers(cursor, a.upperBounds, 8); break;
    case 29: SetNumbers(cursor, a.upperBounds + 8, 8); break;
    case 30: SetNumbers(cursor, a.paramEffects, 8); break;
    case 31: SetNumbers(cursor, a.otherEffects, 8); break;
    default: break;
  }
  return 1;
}

// Counts in years of twelve 30-day months, with month and day starting from 0: 400 gives 1, 1, 10,
// since 360 + 30 + 10 = 400. Division truncates toward zero, so a negative count gives parts of 0
// or less.
void SplitDays(int32_t count, int32_t* out) {
  out[0] = count / 360;
  out[1] = (count / 30) % 12;
  out[2] = count % 30;
}

// The destination register comes before the category and number, unlike in SetFields. Reading
// never appends: an unknown action, or a negative register, returns 0 and writes nothing.
int32_t GetFields(OperandCursor* cursor, int32_t sub) {
  const int32_t first = Operand(cursor);
  const int32_t category = Operand(cursor);
  const int32_t number = Operand(cursor);
  if (first < 0) return 0;
  const int32_t i = FindForFields(category, number, false);
  if (i < 0) return 0;
  const SLGAction& a = SLG.actions[i];
  const auto numbers = [&](const int32_t* values, int count) { WriteRegisters(first, values, count); };
  switch (sub) {
    case 32: WritePackedString(first, a.name); break;
    case 33: WritePackedString(first, a.caption); break;
    case 34: WritePackedString(first, a.text); break;
    case kSlgGetSecondText: WritePackedString(first, a.secondText); break;
    case 35: {
      // Category and number come first, so the seven words sub-command 19 takes start at the third
      // register.
      const int32_t words[9] = {a.category,
                                a.number,
                                static_cast<int32_t>(a.offerMask),
                                static_cast<int32_t>(a.flags),
                                static_cast<int32_t>(a.requiredState),
                                static_cast<int32_t>(a.excludedState),
                                static_cast<int32_t>(a.selectorMask),
                                a.kindBits,
                                a.place};
      numbers(words, 9);
      break;
    }
    case 36: numbers(a.freeWords, 8); break;
    case 37: numbers(a.prerequisites, 8); break;
    case 38: numbers(a.requiredFlags, 8); break;
    case 39: {
      int32_t days[6];
      SplitDays(a.startDay, days);
      SplitDays(a.endDay, days + 3);
      numbers(days, 6);
      break;
    }
    case 40: numbers(a.weights, 8); break;
    case 41: numbers(a.anchors, 4); break;
    case 42: numbers(a.lowerBounds, 8); break;
    case 43: numbers(a.lowerBounds + 8, 8); break;
    case 44: numbers(a.upperBounds, 8); break;
    case 45: numbers(a.upperBounds + 8, 8); break;
    case 46: numbers(a.paramEffects, 8); break;
    case 47: numbers(a.otherEffects, 8); break;
    default: break;
  }
  return 1;
}

// The check receives kind by address, so the evaluation must come second and use whatever kind
// holds by then. It runs whichever availability bits came back, and those bits are the result.
int32_t Evaluate(int32_t row, int32_t index, int32_t selector, int32_t kind, int32_t roll) {
  const uint32_t a = CheckActionAvailability(index, selector, &kind);
  EvaluateAction(row, index, kind, a, roll);
  return static_cast<int32_t>(a);
}

// Walks the table in order and evaluates the action at the wanted position among those with none
// of the ignore bits. With actions 0 to 4 passing and 1 marked, position 2 picks action 2, but
// position 1 falls on the marked one and returns 0. An ignore operand left out is all ones, so any
// availability bit then excludes an action.
int32_t Choose(int32_t row, int32_t selector, int32_t kind, uint32_t ignore, int32_t roll) {
  const int32_t position = ReadRef(SLG.stateRefs.choicePosition, 0);
  int32_t n = 0;
  for (int32_t i = 0; i < SLG.count; ++i) {
    // A fresh copy for each action, as the check may change it and the next action must start from
    // the caller's kind.
    int32_t k = kind;
    const uint32_t a = CheckActionAvailability(i, selector, &k);
    if (a & ignore) continue;
    // A marked action holds its place in the count but is never chosen.
    if (TestRefBit(SLG.stateRefs.markedSet, i)) {
      ++n;
      continue;
    }
    if (n == position) {
      EvaluateAction(row, i, k, a, roll);
      return 1;
    }
    ++n;
  }
  return 0;
}

// Returns how many actions pass, even beyond the capacity: five passing with capacity 3 write
// three indices and return 5. With capacity 8 the last three registers become -1. A register
// outside the file is skipped but still counted.
int32_t List(int32_t first, int32_t capacity, int32_t selector, int32_t kind, uint32_t ignore) {
  int32_t n = 0;
  for (int32_t i = 0; i < SLG.count; ++i) {
    int32_t k = kind;
    if (CheckActionAvailability(i, selector, &k) & ignore) continue;
    if (n < capacity) {
      const int64_t r = int64_t{first} + n;
      if (r >= 0 && r < kRegisterCount) RegisterFile[r] = i;
    }
    ++n;
  }
  if (n < capacity) FillRegisters(first, n, capacity);
  return n;
}

// The money an index costs, x 10: 0 unless it names an action with a
// negative money change.
int32_t CostOf(int32_t index) {
  if (index < 0 || index >= SLG.count) return 0;
  // The sign is kept: a change of -250 gives -2500, and a gain gives 0.
  const int32_t c = SLG.actions[index].otherEffects[7];
  return c < 0 ? WrapMul(c, 10) : 0;
}

// Prices one slot, or the sum of all six when slot is negative, as if the slot named by replaced
// held the candidate action. With slot = -1 and replaced = 2, slots 0, 1, 3, 4 and 5 come from the
// slot table and slot 2 from the candidate. With replaced = -1 the sum is that of the table as it
// stands.
int32_t Cost(int32_t slot, int32_t replaced, int32_t category, int32_t number) {
  int32_t candidate = number;
  if (category > 0) {
    candidate = FindActionById(category, number);
    if (candidate < 0) candidate = SLG.count;  // names no action
  }
  const auto costOfSlot = [&](int32_t s) {
    // Tested before the range, so a slot outside 0 to 5 still gets the candidate's price when both
    // operands name it.
    if (s == replaced) return CostOf(candidate);
    if (s < 0 || s > 5) return 0;  // there are six slots
    return CostOf(ReadRef(SLG.stateRefs.slotTable, s));
  };
  if (slot >= 0) return costOfSlot(slot);
  int32_t sum = 0;
  for (int32_t s = 0; s < 6; ++s) sum = WrapAdd(sum, costOfSlot(s));
  return sum;
}

}  // namespace

void RunSLGPrmCtrl(OperandCursor* cursor) {
  const int32_t sub = Operand(cursor);
  // Stays -1 for a sub-command not handled below, and after applying an outcome.
  int32_t result = -1;
  if ((sub >= kSlgSetName && sub <= kSlgSetLast) || sub == kSlgSetSecondText) {
    result = SetFields(cursor, sub);
  } else if ((sub >= kSlgGetName && sub <= kSlgGetLast) || sub == kSlgGetSecondText) {
    result = GetFields(cursor, sub);
  } else {
    switch (sub) {
      case kSlgClear:
        ClearActions();
        result = 1;
        break;
      case kSlgStateRefs:
        ReadReferences(cursor, &SLG.stateRefs);
        result = 1;
        break;
      case kSlgWorldRefs:
        ReadReferences(cursor, &SLG.worldRefs);
        result = 1;
        break;
      case kSlgRow: {
        const int32_t row = Operand(cursor);
        result = 0;
        // A row out of range gives 0, and its references are not read.
        if (row < 0 || row >= kActionRowCount) break;
        ReadReferences(cursor, &SLG.rows[row]);
        result = 1;
        break;
      }
      case kSlgEvaluate: {
        // Each operand is read in a declaration of its own because declarators run left to right,
        // while the order of a call's arguments is unspecified. Below, at most the last operand is
        // read inside a call.
        const int32_t row = Operand(cursor), index = Operand(cursor), selector = Operand(cursor);
        const int32_t kind = Operand(cursor), roll = Operand(cursor);
        result = Evaluate(row, index, selector, kind, roll);
        break;
      }
      case kSlgEvaluateById: {
        const int32_t row = Operand(cursor), category = Operand(cursor), number = Operand(cursor);
        const int32_t selector = Operand(cursor), kind = Operand(cursor), roll = Operand(cursor);
        const int32_t index = FindActionById(category, number);
        // An unknown id gives a code of its own in place of availability bits, and nothing is
        // evaluated.
        result = index < 0 ? kSlgNoSuchId : Evaluate(row, index, selector, kind, roll);
        break;
      }
      case kSlgDone: result = TestRefBit(SLG.stateRefs.doneSet, Operand(cursor)) ? 1 : 0; break;
      case kSlgDoneById: {
        const int32_t category = Operand(cursor), number = Operand(cursor);
        const int32_t index = FindActionById(category, number);
        // An unknown id reads as not done.
        result = index >= 0 && TestRefBit(SLG.stateRefs.doneSet, index) ? 1 : 0;
        break;
      }
      case kSlgChoose: {
        const int32_t row = Operand(cursor), selector = Operand(cursor), kind = Operand(cursor);
        const uint32_t ignore = static_cast<uint32_t>(Operand(cursor));
        result = Choose(row, selector, kind, ignore, Operand(cursor));
        break;
      }
      case kSlgList: {
        const int32_t first = Operand(cursor), capacity = Operand(cursor), selector = Operand(cursor);
        const int32_t kind = Operand(cursor);
        result = List(first, capacity, selector, kind, static_cast<uint32_t>(Operand(cursor)));
        break;
      }
      case kSlgCost: {
        const int32_t slot = Operand(cursor), replaced = Operand(cursor), category = Operand(cursor);
        result = Cost(slot, replaced, category, Operand(cursor));
        break;
      }
      case kSlgApply: {
        // Every run adds the changes again, so a replayed page must not.
        if (ReplayGuard()) return;
        const int32_t row = Operand(cursor);
        ApplyActionOutcome(row, static_cast<uint32_t>(Operand(cursor)));
        break;
      }
      default: break;
    }
  }
  // Looked up after the sub-command has run, so the one that sets the state references already
  // reports through the register it has just named. Register 0 or a negative number means no
  // result is written.
  const int32_t reg = SLG.stateRefs.result;
  if (reg > 0) SetRegister(reg, result);
}
