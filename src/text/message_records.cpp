// The message keys, the record commands MsgRect, MsgFace and MsgVoice, and
// the hiding commands.
#include <cstring>

#include "base/debug_log.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "progress/global_numbers.h"
#include "progress/global_save.h"
#include "progress/page_state.h"
#include "script/operands.h"
#include "script/reg_commands.h"
#include "script/registers.h"
#include "text/fonts.h"
#include "text/message_keys.h"
#include "text/message_state.h"
#include "text/message_windows.h"
#include "text/text_draw.h"

namespace {

// MsgKeySts operations (any other sets the word).
enum : int32_t { kKeyStsOr = 1, kKeyStsClear = 2, kKeyStsRead = 3 };
// MsgHideSet values (any other asks for a hide with the states pushed).
enum : int32_t { kHideSetShow = 0, kHideSetShowNoPop = 128, kHideSetHideNoPush = 129 };
// MsgSmooth modes.
enum : int32_t { kSmoothOff = 0, kSmoothOn = 1, kSmoothSave = 128, kSmoothRestore = 129 };
// An id whose bits 20 to 23 hold this names a replay slot (bits 0 to 15).
constexpr int32_t kReplaySlotSelector = 1;
constexpr int kRectValues = 4;

// The list decides between changing and reading: an operation missing here makes ApplyToValues
// treat its operands as register numbers and write to those registers.
bool IsValueOp(int32_t op) {
  switch (op) {
    case ValueOpSet: case ValueOpOr: case ValueOpAndNot: case ValueOpAnd: case ValueOpXor:
    case ValueOpAdd: case ValueOpSub: case ValueOpMul: case ValueOpDiv: case ValueOpRem:
    case ValueOpMul2: case ValueOpUDiv:
      return true;
    default:
      return false;
  }
}

// The value operation on each target value, or, for any other operation,
// each target value copied into the register its operand names (>= 0).
void ApplyToValues(int32_t op, int32_t* t, const int32_t* v, int n) {
  const bool apply = IsValueOp(op);
  for (int i = 0; i < n; ++i) {
    if (apply) {
      // A left-out operand arrives as -1 and takes part in the operation with that value, while in
      // a read it skips its target.
      t[i] = ApplyValueOp(op, t[i], v[i]);
    } else if (v[i] >= 0) {
      SetRegister(v[i], t[i]);
    }
  }
}

// Takes the id, the operation and up to four values (left out: -1).
struct RecordOperands {
  int32_t id = 0, op = 0;
  int32_t v[kRectValues] = {-1, -1, -1, -1};
};
// Up to four values fit, so the count a caller passes must not exceed kRectValues.
RecordOperands TakeRecordOperands(OperandCursor* cursor, int values) {
  RecordOperands o;
  cursor = GetNumberParam(cursor, &o.id);
  cursor = GetNumberParam(cursor, &o.op);
  for (int i = 0; i < values; ++i) cursor = GetNumberParam(cursor, &o.v[i]);
  return o;
}

// An id of 0x110005 has selector 1 in bits 20 to 23 and slot 5 in its low 16 bits; for MsgRect the
// 1 in bits 16 to 19 picks the second rectangle.
bool NamesReplaySlot(int32_t id) { return ((id >> 20) & 0xF) == kReplaySlotSelector; }

// The replay slot of an id, or -1 (logged) when it is not 0 to 127.
int32_t ReplaySlotOf(int32_t id, const char* command) {
  // The mask rules out negative numbers, so one upper bound is enough.
  const int32_t slot = id & 0xFFFF;
  if (slot >= kReplaySlotCount) {
    DebugLog(0, kLogScript, "%s: replay slot %d outside 0 to %d\n", command, slot, kReplaySlotCount - 1);
    return -1;
  }
  return slot;
}

bool HideListed(int32_t ch) {
  for (int32_t i = 0; i < HideCount; ++i)
    if (HideList[i].chrId == ch) return true;
  return false;
}

}  // namespace

void RunMsgKeySet(OperandCursor* cursor) {
  int32_t v[kMessageKeyCount];
  // Starting from the current words lets left-out operands keep theirs, and the table is written
  // in one go after the replay check.
  std::memcpy(v, MessageKeyConfig, sizeof v);
  for (int32_t& x : v) cursor = GetNumberParam(cursor, &x);
  if (ReplayGuard()) return;
  std::memcpy(MessageKeyConfig, v, sizeof v);
}

void RunMsgKeySts(OperandCursor* cursor) {
  int32_t value = 0, op = 0;
  cursor = GetNumberParam(cursor, &value);
  GetNumberParam(cursor, &op);
  if (ReplayGuard()) return;
  // For a read, value is the number of the register that receives the word. Clearing 0x2 from 0xCF
  // leaves 0xCD; a left-out operation is 0 and sets the whole word.
  switch (op) {
    case kKeyStsOr: MessageKeyEnable |= value; break;
    case kKeyStsClear: MessageKeyEnable &= ~value; break;
    case kKeyStsRead: SetRegister(value, MessageKeyEnable); break;
    default: MessageKeyEnable = value; break;
  }
}

void RunMsgRect(OperandCursor* cursor) {
  const RecordOperands o = TakeRecordOperands(cursor, kRectValues);
  if (ReplayGuard()) return;
  const int32_t rect = (o.id >> 16) & 0xF;
  if (rect > 1) {
    DebugLog(0, kLogScript, "MsgRect: rectangle %d outside 0 to 1\n", rect);
    return;
  }
  if (NamesReplaySlot(o.id)) {
    const int32_t slot = ReplaySlotOf(o.id, "MsgRect");
    // Slots are arrays and are changed in place, unlike the extents below.
    if (slot >= 0) ApplyToValues(o.op, WindowRects[slot][rect], o.v, kRectValues);
    return;
  }
  // TextExtents holds the two rectangles one after the other.
  static_assert(sizeof(TextExtentsRecord) == 2 * kRectValues * sizeof(int32_t));
  // The extents are named fields, so four of them are copied into an array and back; rectangle 1
  // starts 16 bytes in. After a read the same values are written back.
  int32_t t[kRectValues];
  char* at = reinterpret_cast<char*>(&TextDraw.TextExtents) + rect * sizeof t;
  std::memcpy(t, at, sizeof t);
  ApplyToValues(o.op, t, o.v, kRectValues);
  std::memcpy(at, t, sizeof t);
}

void RunMsgFace(OperandCursor* cursor) {
  const RecordOperands o = TakeRecordOperands(cursor, 2);
  if (ReplayGuard()) return;
  // The first value chooses the face layout at a page start, and Speaker falls back to the second
  // when the first is 0.
  ApplyToValues(o.op, FaceSelection, o.v, 2);
}

void RunMsgVoice(OperandCursor* cursor) {
  const RecordOperands o = TakeRecordOperands(cursor, kPageVoiceWords);
  if (ReplayGuard()) return;
  if (NamesReplaySlot(o.id)) {
    const int32_t slot = ReplaySlotOf(o.id, "MsgVoice");
    if (slot >= 0) ApplyToValues(o.op, ReplayVoices[slot], o.v, kPageVoiceWords);
    return;
  }
  ApplyToValues(o.op, PageVoice, o.v, kPageVoiceWords);
}

// Ends a hide for each listed Chr according to its mode, then clears the request and the hidden
// state. RunEscP calls it from inside a page wait, RunMsgHideUpd from a command.
void RunShowStep(bool redrawAll) {
  for (int32_t i = 0; i < HideCount; ++i) {
    ChrRecord* chr = ChrAt(HideList[i].chrId);
    if (!chr) continue;  // an erased Chr keeps its entry
    switch (HideList[i].mode) {
      case kHideModeStayHidden: chr->shown = 0; break;
      case kHideModeShow: chr->shown = 1; break;
      default:
        // Popped only if the request asks for it; otherwise a Chr in this mode keeps its present
        // shown value.
        if (ShowRequest == kShowRequestPop) PopChrShown(*chr);
        break;
    }
    chr->changed = 1;
  }
  // Puts back the flag that RunHideStep saved.
  TextDraw.SmoothTextOff = SmoothTextOffSaved;
  ShowRequest = 0;
  MessageHideState = 0;
  if (redrawAll) Graphics.RedrawAllFlag = 1;
}

void RunHideStep(bool redrawAll) {
  for (int32_t i = 0; i < HideCount; ++i) {
    ChrRecord* chr = ChrAt(HideList[i].chrId);
    if (!chr) continue;
    // The push must come before shown is cleared, or the hidden value would be what a later show
    // brings back.
    if (HideRequest != kHideRequestNoPush) PushChrShown(*chr);
    chr->shown = 0;
    chr->changed = 1;
  }
  // The state takes the request's own value, so this must precede clearing the request. Callers
  // have checked that its low byte is not 0, which makes the state read as hidden.
  MessageHideState = HideRequest;
  SmoothTextOffSaved = TextDraw.SmoothTextOff;
  HideRequest = 0;
  if (redrawAll) Graphics.RedrawAllFlag = 1;
}

void RunMsgCSet(OperandCursor* cursor) {
  int32_t ch = -1, mode = kHideModeRestore;
  cursor = GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &mode);
  if (ReplayGuard()) return;
  // Tested before the size, so naming a listed Chr again does not log a full list.
  if (HideListed(ch)) return;  // a listed Chr keeps its first mode
  if (HideCount >= kHideListSize) {
    DebugLog(0, kLogScript, "MsgCSet: the hide list is full (%d Chrs); Chr %d is not listed\n", kHideListSize, ch);
    return;
  }
  HideList[HideCount++] = HideEntry{ch, mode};
}

void RunMsgCReset(OperandCursor* cursor) {
  int32_t ch = -1;
  GetNumberParam(cursor, &ch);
  if (ReplayGuard()) return;
  // Also the case of a left-out operand: the whole list is emptied. Shown flags are not touched
  // here.
  if (ch == -1) {
    HideCount = 0;
    return;
  }
  for (int32_t i = 0; i < HideCount; ++i) {
    if (HideList[i].chrId != ch) continue;
    // Closes the gap and keeps the order: removing 7 from 4, 7, 9 leaves 4, 9.
    for (int32_t j = i + 1; j < HideCount; ++j) HideList[j - 1] = HideList[j];
    --HideCount;
    return;
  }
}

void RunMsgHideGet(OperandCursor* cursor) {
  int32_t reg = -1;
  GetNumberParam(cursor, &reg);
  if (ReplayGuard()) return;
  SetRegister(reg, MessageHideState);
}

// Just records the request; RunMsgHideUpd or a page wait carries it out. A left-out value is 0 and
// asks for a show with the pushed states popped.
void RunMsgHideSet(OperandCursor* cursor) {
  int32_t value = 0;
  GetNumberParam(cursor, &value);
  if (ReplayGuard()) return;
  switch (value) {
    case kHideSetShow: ShowRequest = kShowRequestPop; break;
    case kHideSetShowNoPop: ShowRequest = kShowRequestNoPop; break;
    case kHideSetHideNoPush: HideRequest = kHideRequestNoPush; break;
    default: HideRequest = kHideRequestPush; break;
  }
}

void RunMsgHideUpd(OperandCursor*) {
  if (ReplayGuard()) return;
  if (HideCount == 0) return;  // a request stays pending
  // The present state picks which request is looked at, so a show asked for while nothing is
  // hidden stays pending until after a hide.
  if (MessageHideState != 0) {
    if (ShowRequest != 0) RunShowStep(true);
  } else if ((HideRequest & 0xFF) != 0) {
    RunHideStep(true);
  }
}

void RunMsgHideReset(OperandCursor*) {
  // Drops the list, both requests and the state words without running a show step, so no Chr's
  // shown flag changes.
  HideCount = 0;
  HideRequest = 0;
  ShowRequest = 0;
  MessageHideState = 0;
  CursorHideWord = 0;
  Graphics.CursorDrawnFlag = 0;
}

void RunCurHideGet(OperandCursor* cursor) {
  int32_t reg = -1;
  GetNumberParam(cursor, &reg);
  if (ReplayGuard()) return;
  SetRegister(reg, CursorHideWord);
}

void RunCurHideSet(OperandCursor* cursor) {
  int32_t value = 0;
  GetNumberParam(cursor, &value);
  if (ReplayGuard()) return;
  // The kCursorHideHoldWaits bit of this word also holds page waits in windows that are not
  // exempt.
  CursorHideWord = value;
}

void RunMsgSmooth(OperandCursor* cursor) {
  int32_t mode = -1;
  GetNumberParam(cursor, &mode);
  if (ReplayGuard()) return;
  switch (mode) {
    case kSmoothOff:
    case kSmoothOn:
      // Register 9 and global value 32 say 1 for smooth text on; the
      // setting the escapes load says 1 for off.
      SetRegister(kSmoothTextRegister, mode);
      SetGlobalValue(kGlobalValueSmoothText, mode);
      // Changes the setting, not the flag in use, so the text follows from the next page start.
      SmoothTextSetting = mode == kSmoothOn ? 0 : 1;
      break;
    // Shares its one saved value with RunHideStep, so a hide between save and restore replaces
    // what was saved.
    case kSmoothSave: SmoothTextOffSaved = TextDraw.SmoothTextOff; break;
    case kSmoothRestore: TextDraw.SmoothTextOff = SmoothTextOffSaved; break;
    default: break;
  }
}
