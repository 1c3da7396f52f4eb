#include "menus/menu_set.h"

#include "base/little_endian.h"
#include "base/reset.h"

SpriteMenuSetRecord MenuSet = {};

static_assert(sizeof(SpriteMenuSetRecord) == kMenuSetStateSize, "the Menu set is its stored words");

void WriteMenuSetState(uint8_t* out) {
  const SpriteMenuSetRecord& m = MenuSet;
  PutLeWords(out, m.objects, kMenuItemCount);
  PutLeWords(out + 128, m.present, kMenuItemCount);
  PutLeWords(out + 256, m.companions, kMenuCompanionWords);
  PutLeInt(out + 384, m.companionCount);
  for (int i = 0; i < kMenuItemCount; ++i) PutLe32(out + 388 + 4 * i, m.itemFlags[i]);
  PutLeWords(out + 516, m.rect, 4);
}

int CheckMenuSetState(const uint8_t* in, size_t size) {
  if (!in || size != kMenuSetStateSize) return 0;
  const int32_t companions = GetLeInt(in + 384);
  return companions >= 0 && companions <= kMenuCompanionMax;
}

int ReadMenuSetState(const uint8_t* in, size_t size) {
  if (!CheckMenuSetState(in, size)) return 0;
  SpriteMenuSetRecord& m = MenuSet;
  GetLeWords(in, m.objects, kMenuItemCount);
  GetLeWords(in + 128, m.present, kMenuItemCount);
  GetLeWords(in + 256, m.companions, kMenuCompanionWords);
  m.companionCount = GetLeInt(in + 384);
  for (int i = 0; i < kMenuItemCount; ++i) m.itemFlags[i] = GetLe32(in + 388 + 4 * i);
  GetLeWords(in + 516, m.rect, 4);
  return 1;
}

void ResetMenuSet() { ResetRecord(MenuSet); }
