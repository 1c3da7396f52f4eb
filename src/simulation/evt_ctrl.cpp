#include "simulation/evt_ctrl.h"

#include "script/operands.h"
#include "simulation/calendar_commands.h"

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

}  // namespace

void RunEvtCtrl(OperandCursor* cursor) {
  if (ReplayGuard()) return;
  int32_t sub = -1;
  GetNumberParam(cursor, &sub);
  if (sub < 0 || sub > kEvtCtrlLastSubCommand) return;
  switch (sub) {
    case 0: OpenCalendarCommand(); break;
    case 31: CloseCalendarCommand(); break;
    case 64: {
      const int32_t reg = RegisterNumber(cursor);
      const uint32_t mask = static_cast<uint32_t>(Value(cursor));
      const int32_t rangeDays = Value(cursor);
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
    default: break;  // a sub-command of no table, or one not built
  }
}
