/*
 * Carries out one script command by reading its operands in order and passing them to the
 * animation channel functions. The first two operands name a result register and a sub-command;
 * the sub-command decides how many more are read. The cursor returned by one read feeds the next,
 * so the reads cannot be reordered.
 */
#include "effects/anim_commands.h"

#include "effects/anim_channels.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/vm.h"

namespace {

enum AutoDBCtrlSub : int32_t {
  kSubReset = 0,
  kSubRefresh = 1,
  kSubSetTarget = 256,
  kSubGetTarget = 272,
  kSubSetStep = 512,
  kSubGetStep = 528,
  kSubStart = 768,
  kSubStop = 800,
  kSubWait = 832,
  kSubFinish = 833,
  kSubStandFull = 1024,
  kSubStandShort = 1025,
  kSubClear = 0xFFFF,
};

// The part of the stand slot that, 0 for sub-command 1024, puts the
// placeholder step in place of every layer step.
constexpr int kStandPlaceholderPart = 0;

// Subtracting count from the limit, not adding it to first, keeps a huge first from overflowing.
// With 5000 registers a run of 2 may start at 4998 but not at 4999.
bool RegisterRun(int32_t first, int32_t count) { return first >= 0 && first <= kRegisterCount - count; }

// A var out of range only drops the value: the call that produced it has already run as the
// argument.
void Result(int32_t var, int32_t value) {
  if (RegisterRun(var, 1)) SetRegister(var, value);
}

void Wait() { VmStatus |= kVmRepeat | kVmYield; }

void RunStand(OperandCursor* cursor, int32_t var, int32_t sub) {
  int32_t length = -1, slot = -1;
  int32_t codes[kStandPartCount];
  cursor = GetNumberParam(cursor, &length);
  cursor = GetNumberParam(cursor, &slot);
  for (int32_t& code : codes) {
    code = -1;
    cursor = GetNumberParam(cursor, &code);
  }
  // The codes are stored before the length is checked, so a negative length updates the slot and
  // starts nothing. Only a failed store writes var.
  if (!StoreStandPartCodes(slot, codes, kStandPartCount)) {
    Result(var, -1);
    return;
  }
  if (length < 0) return;
  // The placeholder test reads the code back from the slot, so the store above must come first. A
  // length of 0 still starts a list.
  const AutoDBStepList list =
      sub == kSubStandFull
          ? BuildStandFullList(slot, GetStandPartCode(slot, kStandPlaceholderPart) == 0, length > 0, length)
          : BuildStandShortList(slot, length);
  StartStandChannel(slot, list);
}

}  // namespace

void RunAutoDBCtrl(OperandCursor* cursor) {
  int32_t var = -1, sub = -1;
  cursor = GetNumberParam(cursor, &var);
  cursor = GetNumberParam(cursor, &sub);
  switch (sub) {
    case kSubReset:
      Result(var, ResetAutoDB());
      break;
    case kSubRefresh:
      Result(var, RefreshAutoDBChannels());
      break;
    case kSubSetTarget: {
      int32_t index = -1, kind = -1, id = -1;
      for (int32_t* v : {&index, &kind, &id}) cursor = GetNumberParam(cursor, v);
      Result(var, SetAutoDBTarget(index, kind, id));
      break;
    }
    case kSubGetTarget: {
      int32_t index = -1;
      GetNumberParam(cursor, &index);
      AutoDBTargetRecord t;
      // Both registers must fit before either is written; a failed look-up leaves them as they
      // were.
      if (RegisterRun(var, 2) && GetAutoDBTarget(&t, index)) {
        SetRegister(var, t.kind);
        SetRegister(var + 1, t.id);
      }
      break;
    }
    case kSubSetStep: {
      int32_t index = -1, type = -1;
      int32_t values[kAutoDBStepValues];
      cursor = GetNumberParam(cursor, &index);
      cursor = GetNumberParam(cursor, &type);
      for (int32_t& v : values) {
        v = -1;
        cursor = GetNumberParam(cursor, &v);
      }
      Result(var, SetAutoDBStep(index, type, values));
      break;
    }
    case kSubGetStep: {
      int32_t index = -1;
      GetNumberParam(cursor, &index);
      int32_t words[1 + kAutoDBStepValues];
      // All or nothing: the whole run must fit, the first word going to var itself.
      if (RegisterRun(var, 1 + kAutoDBStepValues) && GetAutoDBStep(words, index))
        for (int k = 0; k <= kAutoDBStepValues; ++k) SetRegister(var + k, words[k]);
      break;
    }
    case kSubStart: {
      int32_t duration = -1, target = -1;
      int32_t ids[kAutoDBListLength], durations[kAutoDBListLength] = {};
      cursor = GetNumberParam(cursor, &duration);
      cursor = GetNumberParam(cursor, &target);
      // Counts ids up to the first negative one. Ids 5, 7, -1 give 2, so durations[1] takes the
      // duration and the rest stay 0.
      int given = 0;
      for (int32_t& id : ids) {
        id = -1;
        cursor = GetNumberParam(cursor, &id);
      }
      while (given < kAutoDBListLength && ids[given] >= 0) ++given;
      // The last step given takes the duration; with all eight given none does.
      if (given > 0 && given < kAutoDBListLength) durations[given - 1] = duration;
      Result(var, StartAutoDBChannel(target, ids, durations));
      break;
    }
    case kSubStop: {
      int32_t channel = -1;
      GetNumberParam(cursor, &channel);
      Result(var, StopAutoDBChannel(channel));
      break;
    }
    case kSubWait:
    case kSubFinish: {
      int32_t channel = -1, all = 0;
      cursor = GetNumberParam(cursor, &channel);
      GetNumberParam(cursor, &all);
      // Either call returning true makes the command wait; var is not written.
      if (sub == kSubWait ? AutoDBChannelsBusy(channel, all) : FinishAutoDBChannels(channel, all)) Wait();
      break;
    }
    case kSubStandFull:
    case kSubStandShort:
      RunStand(cursor, var, sub);
      break;
    case kSubClear:
      Result(var, ClearAutoDB());
      break;
    // An unknown sub-command leaves var untouched.
    default:
      break;
  }
}
