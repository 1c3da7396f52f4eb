// The Chrs a widget menu's hide request marked, for the composition: while
// such a Chr's shown value is -1 it is left out, so that a hidden menu's own
// sprite and its unanimated items disappear with the animated ones. CShow
// with -1 on any other Chr draws as before.
#pragma once
#include <cstdint>

inline constexpr int kWidgetHiddenIds = 1501;  // every Chr id

struct WidgetHiddenChrSet {
  uint64_t bits[(kWidgetHiddenIds + 63) / 64];
};
// A field of the menus' state record (menus/menus_state.h).
extern WidgetHiddenChrSet& WidgetHiddenChrs;

inline bool WidgetHidesChr(int32_t id, int32_t shown) {
  return shown == -1 && id >= 0 && id < kWidgetHiddenIds && ((WidgetHiddenChrs.bits[id >> 6] >> (id & 63)) & 1u) != 0;
}
