/*
 * Carries out one script command on the input method's request words and the text-entry fields.
 * RunIMMCtrl reads the result register and the sub-command, then collects that sub-command's
 * operands, and acts only once the replay guard has let it through. Reads and writes of a request
 * share RequestOf; the field work goes to the text-entry calls. The result is 0 except after an
 * editor step.
 */
#include "shell/text_entry_commands.h"

#include "script/operands.h"
#include "shell/ime.h"
#include "shell/text_entry.h"

namespace {

// IMMCtrl's sub-commands.
enum : int32_t {
  kImmReset = 0,
  kImmGetEnable = 16, kImmSetEnable = 17,
  kImmGetOpen = 32, kImmSetOpen = 33,
  kImmGetSelfDraw = 48, kImmSetSelfDraw = 49,
  kImmGetConversion = 64, kImmSetConversion = 65,
  kImmGetSentence = 80, kImmSetSentence = 81,
  kImmGetLimit = 96, kImmSetLimit = 97,
  kImmDefineField = 128,
  kImmDefineRow = 129,
  kImmSetText = 144,
  kImmActivate = 145,
  kImmStep = 146,
  kImmEnd = 147,
  kImmGetText = 148,
  kImmClearField = 255,
};

// The longest list is a field's definition: its number and 13 words, 14 in all. A row needs 2 + 5
// = 7.
constexpr int kMaxNumbers = 2 + kTextEntryDefinitionSize;

// The get and set codes of a request differ only in bit 0, so clearing it serves both: 33 becomes
// 32, the open request. RunIMMCtrl dereferences the result unchecked, so a new pair needs a case
// here too.
int32_t* RequestOf(int32_t sub) {
  switch (sub & ~1) {
    case kImmGetEnable: return &ImeRequests.enableRequest;
    case kImmGetOpen: return &ImeRequests.openRequest;
    case kImmGetSelfDraw: return &ImeRequests.selfDrawRequest;
    case kImmGetConversion: return &ImeRequests.conversionRequest;
    case kImmGetSentence: return &ImeRequests.sentenceRequest;
    case kImmGetLimit: return &ImeRequests.compositionLimit;
    default: return nullptr;
  }
}

}  // namespace

void RunIMMCtrl(OperandCursor* cursor) {
  int32_t resultRegister = -1, sub = -1;
  cursor = GetNumberParam(cursor, &resultRegister);
  cursor = GetNumberParam(cursor, &sub);
  int32_t v[kMaxNumbers] = {};
  char text[1024] = "";
  // An operand left out keeps its preset: clearing then covers all four fields, and a step has no
  // caret registers.
  if (sub == kImmClearField) v[0] = -1;
  if (sub == kImmStep) v[1] = v[2] = -1;
  if (sub == kImmSetText) {
    cursor = GetNumberParam(cursor, &v[0]);
    GetStringParam(cursor, text, sizeof text);
  } else {
    for (int32_t& x : v) cursor = GetNumberParam(cursor, &x);
  }
  if (ReplayGuard()) return;
  int32_t result = 0;
  switch (sub) {
    case kImmReset: ResetImeRequests(); break;
    case kImmGetEnable:
    case kImmGetOpen:
    case kImmGetSelfDraw:
    case kImmGetConversion:
    case kImmGetSentence:
    case kImmGetLimit: SetRegister(v[0], *RequestOf(sub)); break;
    case kImmSetEnable:
    case kImmSetOpen:
    case kImmSetSelfDraw:
    case kImmSetConversion:
    case kImmSetSentence:
    case kImmSetLimit: *RequestOf(sub) = v[0]; break;
    case kImmDefineField: DefineTextEntryField(v[0], v + 1); break;
    case kImmDefineRow: DefineTextEntryRow(v[0], v[1], v + 2); break;
    case kImmSetText: SetTextEntryText(v[0], text); break;
    case kImmActivate:
      // A refused field leaves the input method's requests as they were.
      if (!ActivateTextEntryField(v[0])) break;
      ImeRequests.openRequest = 1;
      ImeRepaintRequest = 1;
      TextEntryChanged = 1;
      break;
    case kImmStep: result = RunTextEntry(static_cast<uint32_t>(v[0]), v[1], v[2]); break;
    case kImmEnd:
      RunTextEntry(kEntryModeNoKeys, -1, -1);
      ImeRequests.openRequest = 0;
      ImeRepaintRequest = 1;
      TextEntryChanged = 1;
      break;
    case kImmGetText: {
      char out[1024];
      // Here v[0] is the destination register and v[1] picks the text, 0 being the active field.
      GetTextEntryString(v[1], out, sizeof out);
      WritePackedString(v[0], out);
      break;
    }
    case kImmClearField: ClearTextEntryField(v[0]); break;
    default: break;
  }
  // Written last: the register may be one a read sub-command filled.
  if (resultRegister >= 0) SetRegister(resultRegister, result);
}
