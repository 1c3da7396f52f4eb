#include "script/registers.h"

#include "base/checked.h"

int32_t RegisterFile[kRegisterCount];

int32_t GetRegister(int64_t index) {
  int32_t* r = CheckedAt(RegisterFile, index, "RegisterFile");
  return r ? *r : 0;
}

void SetRegister(int64_t index, int32_t value) {
  if (int32_t* r = CheckedAt(RegisterFile, index, "RegisterFile")) *r = value;
}
