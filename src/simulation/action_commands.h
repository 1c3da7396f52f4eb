// SLGPrmCtrl(sub, ...): the script command of the action table. After every
// sub-command, unrecognised ones included, its result goes into the result
// register of the state references (when that is set). It waits for nothing
// and acts in a replayed page too, except sub-command 80, whose changes a
// replay would add a second time.
#pragma once
#include "script/code_word.h"

// The sub-commands; 16 to 31 and 146 set field groups, 32 to 47 and 162
// read them.
enum : int32_t {
  kSlgClear = 0,
  kSlgStateRefs = 1,
  kSlgWorldRefs = 2,
  kSlgRow = 3,
  kSlgSetName = 16,
  kSlgSetLast = 31,
  kSlgSetSecondText = 146,
  kSlgGetName = 32,
  kSlgGetLast = 47,
  kSlgGetSecondText = 162,
  kSlgEvaluate = 48,
  kSlgEvaluateById = 49,
  kSlgDone = 50,
  kSlgDoneById = 51,
  kSlgChoose = 64,
  kSlgList = 65,
  kSlgCost = 66,
  kSlgApply = 80,
};
// The result of sub-command 49 for an id no action has.
inline constexpr int32_t kSlgNoSuchId = static_cast<int32_t>(0x82000000u);

void RunSLGPrmCtrl(OperandCursor* cursor);
