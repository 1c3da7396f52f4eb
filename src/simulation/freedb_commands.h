// FreeDBCtrl(var, table, sub, ...): the script command of the FreeDB tables.
// Its result goes into register var when var is 0 to 4999. It waits for
// nothing and acts in a replayed page too (nothing of it is saved).
#pragma once
#include "script/code_word.h"

// The sub-commands.
enum : int32_t {
  kFreeDBAlloc = 0,
  kFreeDBLoad = 1,
  kFreeDBGetWords = 256,
  kFreeDBSetWords = 257,
  kFreeDBCurve = 0x8000,
  kFreeDBRelease = 0xFFFF,
};
// The curve kinds of kFreeDBCurve; any other kind is the clamp of a Chr's scale.
enum : int32_t {
  kFreeDBCurveEase = 0x10,
  kFreeDBCurveBulge = 0x20,
};

void RunFreeDBCtrl(OperandCursor* cursor);
