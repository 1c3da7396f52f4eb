// The Menu set of the sprite choice menus as the page state keeps it: the
// item sprites, their present words and flags, the companion sprites shown
// and hidden with the menu, and the keyboard rectangle. The page layer
// copies it into every state image through this header.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kMenuItemCount = 32;
inline constexpr int kMenuCompanionMax = 16;
inline constexpr int kMenuCompanionWords = 32;  // stored as a block of 32 words

struct SpriteMenuSetRecord {
  int32_t objects[kMenuItemCount];  // the highlight sprite of each item
  int32_t present[kMenuItemCount];  // non-zero: the item takes part
  int32_t companions[kMenuCompanionWords];
  int32_t companionCount;  // 0 to 16
  uint32_t itemFlags[kMenuItemCount];
  int32_t rect[4];  // {x0, y0, x1, y1}, x1 and y1 exclusive
};
extern SpriteMenuSetRecord MenuSet;

// The stored block: the fields above as consecutive little-endian words.
inline constexpr size_t kMenuSetStateSize = (3 * 32 + 1 + 32 + 4) * 4;  // 532
void WriteMenuSetState(uint8_t* out);
// Check: whether a stored block can be taken (a companion count 0 to 16),
// changing nothing. Read: checks, then takes it (1), or leaves the set as it
// was (0).
int CheckMenuSetState(const uint8_t* in, size_t size);
int ReadMenuSetState(const uint8_t* in, size_t size);

void ResetMenuSet();
