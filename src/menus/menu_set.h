// The item sets of the sprite choice menus: the item sprites, their present
// words and flags, the companion sprites shown and hidden with the menu, and
// the rectangle outside which the mouse cancels. The Menu set is part of the
// page state: the page layer copies it into every state image, and a
// restore takes it back, through this header.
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
// The Menu set: a field of the menus' state record (menus/menus_state.h).
extern SpriteMenuSetRecord& MenuSet;

// The stored block: the fields above as consecutive little-endian words.
// Check tells whether a block can be taken (its size, a companion count 0
// to 16) without changing anything, so that a restore can refuse a whole
// state before it applies any part; Read checks and then takes the block
// (1), or leaves the set as it was (0).
inline constexpr size_t kMenuSetStateSize = (3 * 32 + 1 + 32 + 4) * 4;  // 532
void WriteMenuSetState(uint8_t* out);
int CheckMenuSetState(const uint8_t* in, size_t size);
int ReadMenuSetState(const uint8_t* in, size_t size);
