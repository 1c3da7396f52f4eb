/*
 * Decodes one script command: a sub-command number and its operands are read from the cursor and
 * passed to the calendar, event table or map functions. RunEvtCtrl handles the calendar numbers
 * and the reset itself, sends 240 to 242 and 248 to RunMapSub, and leaves the rest to
 * RunEvtTableSub. Reading an operand moves the cursor on, so the reads must stay in the order the
 * script gives them. Nothing is kept here from one command to the next.
 */
#include "simulation/evt_ctrl.h"

#include "script/operands.h"
#include "simulation/calendar_commands.h"
#include "simulation/evt_commands.h"
#include "simulation/evt_map.h"
#include "simulation/evt_tables.h"

namespace {

// Every operand must be given: a register left out is "not given", a value
// left out is 0.
int32_t Value(OperandCursor* cursor) {
  int32_t v = 0;
  GetNumberParam(cursor, &v);
  return v;
}
int32_t RegisterNumber(OperandCursor* cursor) {
  int32_t v = -1;
  GetNumberParam(cursor, &v);
  return v;
}

// Fills out[0] to out[n - 1] in operand order; the array must have room for n values.
void Values(OperandCursor* cursor, int32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = Value(cursor);
}

// The assignments follow the operand order, so moving one would shift the meaning of the others.
// Sub-command 33 has this block first, 34 has it after the index.
EvtFieldRegisters FieldRegisters(OperandCursor* cursor) {
  EvtFieldRegisters r{};
  r.name = RegisterNumber(cursor);
  r.id = RegisterNumber(cursor);
  r.conditionRegister = RegisterNumber(cursor);
  r.targetList = RegisterNumber(cursor);
  r.priority = RegisterNumber(cursor);
  r.placeId = RegisterNumber(cursor);
  r.categoryId = RegisterNumber(cursor);
  r.extraValue = RegisterNumber(cursor);
  for (int32_t& w : r.weights) w = RegisterNumber(cursor);
  return r;
}

// The array reference fixes the size at four, so a shorter array does not compile.
void ByteRegisters(OperandCursor* cursor, int32_t (&regs)[4]) {
  for (int32_t& r : regs) r = RegisterNumber(cursor);
}

// Both forms begin with the category's id. Sub-command 1 then takes a name, 2 takes a row number
// and its pairs.
void DefineCategory(OperandCursor* cursor, int32_t sub) {
  const int32_t id = Value(cursor);
  if (sub == 1) {
    char name[kEvtNameSize] = "";
    GetStringParam(cursor, name, sizeof name);
    DefineEvtCategoryName(id, name);
    return;
  }
  const int32_t row = Value(cursor);
  // Operands alternate between cell and steps, and pairs the script leaves out become 0, 0.
  // AnimateMarkerCell holds a cell whose steps are 0 and takes a negative cell as a jump back.
  EvtMarkerPair pairs[kEvtMarkerPairs] = {};
  for (EvtMarkerPair& p : pairs) {
    p.cell = Value(cursor);
    p.steps = Value(cursor);
  }
  DefineEvtCategoryRow(id, row, pairs);
}

void DefinePlace(OperandCursor* cursor) {
  EvtPlace p{};
  p.id = Value(cursor);
  GetStringParam(cursor, p.name, sizeof p.name);
  int32_t v[12];
  Values(cursor, v, 12);
  p.x = v[0], p.y = v[1], p.depth = v[2], p.secondX = v[3], p.secondY = v[4], p.spare = v[5];
  // Colour operands left out give a rule with divisor 0, which PointPriority skips, so that
  // channel cannot match.
  p.red = {v[6], v[7]};
  p.green = {v[8], v[9]};
  p.blue = {v[10], v[11]};
  DefineEvtPlace(p);
}

// Here the name comes before the id, the reverse of DefinePlace. The fourteen numbers go through
// Value, so one left out is stored as 0, conditionRegister included.
void DefineEvent(OperandCursor* cursor) {
  EvtRecord e{};
  GetStringParam(cursor, e.name, sizeof e.name);
  int32_t v[14];
  Values(cursor, v, 14);
  e.id = v[0], e.conditionRegister = v[1], e.targetList = v[2], e.priority = v[3], e.placeId = v[4];
  e.categoryId = v[5], e.groupLimit = v[6], e.duration = v[7], e.extraValue = v[8], e.chance = v[9];
  e.markerLimit = v[10], e.weights[0] = v[11], e.weights[1] = v[12], e.weights[2] = v[13];
  DefineEvtRecord(e);
}

// The table sub-commands (1 to 51); false for a number they do not use.
bool RunEvtTableSub(OperandCursor* cursor, int32_t sub) {
  switch (sub) {
    case 1:
    case 2: DefineCategory(cursor, sub); return true;
    case 3: DefinePlace(cursor); return true;
    case 4: DefineEvent(cursor); return true;
    case 16: ClearEvtList(Value(cursor)); return true;
    case 17: {
      // The first operand goes into a local because C++ leaves the order of evaluating arguments
      // open: two reads inside one argument list could swap list and key. The cases below keep to
      // the same pattern, with at most the last read inside the call.
      const int32_t list = Value(cursor);
      RemoveEvtEntry(list, Value(cursor));
      return true;
    }
    case 18: RemoveEvtEntriesOfIndex(Value(cursor)); return true;
    case 19: RemoveEvtEntriesOfId(Value(cursor)); return true;
    case 21: {
      const int32_t reg = RegisterNumber(cursor);
      const int32_t list = Value(cursor);
      ReadEvtSlot(reg, list, Value(cursor));
      return true;
    }
    case 22:
    // 22 and 23 take the same operands and differ only in the flag passed last.
    case 23: {
      const int32_t listReg = RegisterNumber(cursor);
      const int32_t posReg = RegisterNumber(cursor);
      FindNextEvtEntry(listReg, posReg, Value(cursor), sub == 23);
      return true;
    }
    case 24:
    case 25: {
      const int32_t list = Value(cursor);
      const int32_t key = Value(cursor);
      if (sub == 24)
        AddEvtEntry(list, key);
      else
        AddEvtEntryById(list, key);
      return true;
    }
    case 28:
    case 29: {
      const int32_t list = Value(cursor);
      const int32_t position = Value(cursor);
      const int32_t key = Value(cursor);
      if (sub == 28)
        InsertEvtEntry(list, position, key);
      else
        InsertEvtEntryById(list, position, key);
      return true;
    }
    case 32: {
      const int32_t reg = RegisterNumber(cursor);
      ReadRandomAState(reg, Value(cursor));
      return true;
    }
    // Every operand of 33 is a register number, the index included, while 34 takes its index as a
    // value.
    case 33: {
      const EvtFieldRegisters regs = FieldRegisters(cursor);
      const int32_t outcome = RegisterNumber(cursor);
      const int32_t index = RegisterNumber(cursor);
      ReadEvtFields(regs, outcome, index, RegisterNumber(cursor));
      return true;
    }
    case 34: {
      const int32_t index = Value(cursor);
      WriteEvtFields(index, FieldRegisters(cursor));
      return true;
    }
    case 35:
    case 36:
    case 37:
    case 38: {
      // 35 and 36 begin with a register number, 37 and 38 with a value, so a first operand left
      // out is -1 for the former and 0 for the latter.
      const int32_t first = sub >= 37 ? Value(cursor) : RegisterNumber(cursor);
      int32_t bytes[4];
      ByteRegisters(cursor, bytes);
      if (sub == 35) PackEvtBytes(first, bytes);
      if (sub == 36) UnpackEvtBytes(first, bytes);
      if (sub == 37) PackEvtConditionBytes(first, bytes);
      if (sub == 38) UnpackEvtConditionBytes(first, bytes);
      return true;
    }
    case 39: {
      const int32_t idReg = RegisterNumber(cursor);
      ConvertEvtIdIndex(idReg, RegisterNumber(cursor));
      return true;
    }
    case 48: {
      const int32_t reg = RegisterNumber(cursor);
      StepEvtLists(reg, Value(cursor));
      return true;
    }
    case 49: SortEvtLists(); return true;
    case 50: {
      const int32_t reg = RegisterNumber(cursor);
      ReadFirstEvtEntry(reg, Value(cursor));
      return true;
    }
    case 51: DropFirstEvtEntry(Value(cursor)); return true;
    default: return false;
  }
}

void RunMapSub(OperandCursor* cursor, int32_t sub) {
  switch (sub) {
    case 240: BuildMapMarkers(); break;
    case 241: {
      const int32_t phaseReg = RegisterNumber(cursor);
      // These reads must stay: they move the cursor past three operands so that the next one is
      // the chosen marker's index.
      Value(cursor), Value(cursor), Value(cursor);  // read and not used
      StepMapMarkers(phaseReg, Value(cursor));
      break;
    }
    case 242: {
      MapPointRegisters r{};
      r.control = RegisterNumber(cursor);
      r.kind = RegisterNumber(cursor);
      r.event = RegisterNumber(cursor);
      r.marker = RegisterNumber(cursor);
      r.x = RegisterNumber(cursor);
      r.y = RegisterNumber(cursor);
      PointMapMarkers(r);
      break;
    }
    case 248: {
      const int32_t dst = RegisterNumber(cursor);
      const int32_t src = RegisterNumber(cursor);
      // Count and mask are values, while the two operands before them are register numbers. The
      // cast keeps the mask's bits, so -1 sets all 32.
      const int32_t count = Value(cursor);
      RankRegisters(dst, src, count, static_cast<uint32_t>(Value(cursor)));
      break;
    }
    default: break;
  }
}

}  // namespace

void RunEvtCtrl(OperandCursor* cursor) {
  // Returns before the first read, so during a replay the sub-command number and its operands stay
  // unread.
  if (ReplayGuard()) return;
  int32_t sub = -1;
  GetNumberParam(cursor, &sub);
  // A missing number leaves sub at -1 and is refused here together with those out of range.
  if (sub < 0 || sub > kEvtCtrlLastSubCommand) return;
  switch (sub) {
    case 0:
      ResetEventTables();
      OpenCalendarCommand();
      break;
    case 31: CloseCalendarCommand(); break;
    case 64: {
      const int32_t reg = RegisterNumber(cursor);
      const uint32_t mask = static_cast<uint32_t>(Value(cursor));
      const int32_t rangeDays = Value(cursor);
      // Day and minutes of the current date are separate operands, read in this order after the
      // range.
      const int32_t todayDays = Value(cursor);
      const int32_t todayMinutes = Value(cursor);
      EditCalendarDates(reg, mask, rangeDays, todayDays, todayMinutes);
      break;
    }
    case 65:
    case 66: {
      const int32_t reg = RegisterNumber(cursor);
      const uint32_t mask = static_cast<uint32_t>(Value(cursor));
      if (sub == 65)
        SetCalendarDate(reg, mask);
      else
        ReadCalendarDate(reg, mask);
      break;
    }
    case 240:
    case 241:
    case 242:
    case 248: RunMapSub(cursor, sub); break;
    default: RunEvtTableSub(cursor, sub); break;  // a number of no table does nothing
  }
}
