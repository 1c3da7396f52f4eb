#include "script/registers.h"

#include "base/checked.h"

int32_t RegisterFile[kRegisterCount];

void LogBadRegister(int64_t index) { LogBadIndex("RegisterFile", index, kRegisterCount); }
