/*
 * Keeps the action table and finds actions in it, by id with a linear search and by category
 * through a hash index. The index is built at the first category lookup and serves until an append
 * or a clear drops it, so code that changes a stored category must drop it too. Table indexes
 * follow the order of appending and also number the bits of the done and marked sets.
 */
#include "simulation/actions.h"

#include "base/arith.h"
#include "base/reset.h"
#include "script/registers.h"

SLGTable SLG;

void ResetActions() { ResetRecord(SLG); }

int32_t ActionDayCount(int32_t year, int32_t month, int32_t day) {
  return WrapAdd(WrapMul(WrapAdd(WrapMul(year, 12), month), 30), day);
}

void SetRefBit(int32_t reference, int64_t bit) {
  if (reference <= 0 || bit < 0) return;
  const int64_t reg = int64_t{reference} + bit / 32;
  // The shift is unsigned so that bit 31 can be set; bit 37 is bit 5 of the second register.
  SetRegister(reg, static_cast<int32_t>(static_cast<uint32_t>(GetRegister(reg)) | (1u << (bit % 32))));
}

int32_t FindActionById(int32_t category, int32_t number) {
  if (category <= 0) return -1;
  for (int32_t i = 0; i < SLG.count; ++i)
    if (SLG.actions[i].category == category && SLG.actions[i].number == number) return i;
  return -1;
}

int32_t AppendAction(int32_t category, int32_t number) {
  if (SLG.count >= kActionCount) return -1;
  SLGAction& a = SLG.actions[SLG.count];
  a.category = category;
  a.number = number;
  SLG.categoryFirstBuilt = false;
  return SLG.count++;
}

void ClearActions() {
  SLG.count = 0;
  SLG.categoryFirstBuilt = false;
}

namespace {

constexpr uint32_t kCategorySlots = 2 * kActionCount;
static_assert((kCategorySlots & (kCategorySlots - 1)) == 0, "a power of two");

uint32_t CategorySlot(int32_t category) {
  // The shift leaves the top 11 bits of the product, 0 to 2047, which matches 2 x 1024 slots. A
  // larger table needs a smaller shift, or no search would start in its upper part.
  return (static_cast<uint32_t>(category) * 2654435761u) >> 21 & (kCategorySlots - 1);
}

void BuildCategoryFirst() {
  for (SLGTable::CategoryFirst& c : SLG.categoryFirst) c = {0, -1};
  for (int32_t i = 0; i < SLG.count; ++i) {
    const int32_t category = SLG.actions[i].category;
    uint32_t slot = CategorySlot(category);
    while (SLG.categoryFirst[slot].first >= 0 && SLG.categoryFirst[slot].category != category)
      slot = (slot + 1) & (kCategorySlots - 1);
    // Actions are entered in index order and a category already present is left alone, so the
    // lowest index wins.
    if (SLG.categoryFirst[slot].first < 0) SLG.categoryFirst[slot] = {category, i};
  }
  SLG.categoryFirstBuilt = true;
}

}  // namespace

int32_t FirstActionOfCategory(int32_t category) {
  if (!SLG.categoryFirstBuilt) BuildCategoryFirst();
  // At most 1024 categories in twice as many places: a free one ends every
  // search.
  for (uint32_t slot = CategorySlot(category);; slot = (slot + 1) & (kCategorySlots - 1)) {
    const SLGTable::CategoryFirst& c = SLG.categoryFirst[slot];
    if (c.first < 0) return -1;
    if (c.category == category) return c.first;
  }
}
