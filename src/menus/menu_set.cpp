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

void ResetMenuSet() { ResetRecord(MenuSet); }
