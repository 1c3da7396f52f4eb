#include "simulation/actions.h"

#include "base/arith.h"
#include "base/reset.h"
#include "script/registers.h"

SLGTable SLG;

void ResetActions() { ResetRecord(SLG); }

int32_t ActionDayCount(int32_t year, int32_t month, int32_t day) {
  return WrapAdd(WrapMul(WrapAdd(WrapMul(year, 12), month), 30), day);
}

int32_t ReadRef(int32_t reference, int64_t offset) {
  if (reference <= 0) return 0;
  return GetRegister(int64_t{reference} + offset);
}

void WriteRef(int32_t reference, int64_t offset, int32_t value) {
  if (reference <= 0) return;
  SetRegister(int64_t{reference} + offset, value);
}

bool TestRefBit(int32_t reference, int64_t bit) {
  if (reference <= 0 || bit < 0) return false;
  return (static_cast<uint32_t>(GetRegister(int64_t{reference} + bit / 32)) >> (bit % 32)) & 1u;
}

void SetRefBit(int32_t reference, int64_t bit) {
  if (reference <= 0 || bit < 0) return;
  const int64_t reg = int64_t{reference} + bit / 32;
  SetRegister(reg, static_cast<int32_t>(static_cast<uint32_t>(GetRegister(reg)) | (1u << (bit % 32))));
}

int32_t FindActionById(int32_t category, int32_t number) {
  if (category <= 0) return -1;
  for (int32_t i = 0; i < SLG.count; ++i)
    if (SLG.actions[i].category == category && SLG.actions[i].number == number) return i;
  return -1;
}

int32_t FirstActionOfCategory(int32_t category) {
  for (int32_t i = 0; i < SLG.count; ++i)
    if (SLG.actions[i].category == category) return i;
  return -1;
}
