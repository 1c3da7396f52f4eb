/*
 * Copies the Menu set to and from a fixed block of little-endian words, field by field at set
 * offsets. Reading runs the check first, so a refused block changes nothing.
 */
#include "menus/menu_set.h"

#include "base/little_endian.h"

static_assert(sizeof(SpriteMenuSetRecord) == kMenuSetStateSize, "the Menu set is its stored words");

namespace {
// Byte offsets: each array of 32 words takes 128 bytes, the count at 384 takes 4, the flags run
// from 388 to 515, and the four rectangle words end at 532. A changed field must move every offset
// behind it.
constexpr size_t kObjects = 0, kPresent = 128, kCompanions = 256, kCompanionCount = 384, kItemFlags = 388,
                 kRect = 516;
}  // namespace

void WriteMenuSetState(uint8_t* out) {
  const SpriteMenuSetRecord& m = MenuSet;
  PutLeWords(out + kObjects, m.objects, kMenuItemCount);
  PutLeWords(out + kPresent, m.present, kMenuItemCount);
  PutLeWords(out + kCompanions, m.companions, kMenuCompanionWords);
  PutLeInt(out + kCompanionCount, m.companionCount);
  for (int i = 0; i < kMenuItemCount; ++i) PutLe32(out + kItemFlags + 4 * i, m.itemFlags[i]);
  PutLeWords(out + kRect, m.rect, 4);
}

int CheckMenuSetState(const uint8_t* in, size_t size) {
  if (!in || size != kMenuSetStateSize) return 0;
  // The count bounds every walk over the companions.
  const int32_t count = GetLeInt(in + kCompanionCount);
  // Both ends are included: 0 and kMenuCompanionMax pass, -1 and 17 do not.
  return count >= 0 && count <= kMenuCompanionMax ? 1 : 0;
}

int ReadMenuSetState(const uint8_t* in, size_t size) {
  if (!CheckMenuSetState(in, size)) return 0;
  SpriteMenuSetRecord& m = MenuSet;
  GetLeWords(in + kObjects, m.objects, kMenuItemCount);
  GetLeWords(in + kPresent, m.present, kMenuItemCount);
  GetLeWords(in + kCompanions, m.companions, kMenuCompanionWords);
  m.companionCount = GetLeInt(in + kCompanionCount);
  for (int i = 0; i < kMenuItemCount; ++i) m.itemFlags[i] = GetLe32(in + kItemFlags + 4 * i);
  GetLeWords(in + kRect, m.rect, 4);
  return 1;
}
