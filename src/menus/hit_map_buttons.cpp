#include "menus/hit_map_buttons.h"

#include <algorithm>

#include "base/debug_log.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/surface.h"
#include "menus/menus_state.h"
#include "script/registers.h"
#include "sound/sound_commands.h"

namespace {
HitMapPixelReader g_readPixel = nullptr;

uint32_t ReadPixel(int64_t chrId) { return g_readPixel ? g_readPixel(chrId) : ChrPixelAtMouse(chrId); }

uint32_t Reg(int index) { return static_cast<uint32_t>(RegisterFile[index]); }
}  // namespace

int32_t HitMapButtonNumber(uint32_t pixel) {
  const int32_t n = static_cast<int32_t>((pixel >> 2) & 63);
  return n <= kHitMapButtonCount ? n : 0;
}

void SetHitMapButton(int32_t button, int32_t object, int32_t cellBase, int32_t mapObject) {
  if (button < 0 || button >= kHitMapButtonCount) {
    DebugLog(0, kLogMenus, "MWBTSet: button %d is not 0 to 31\n", button);
    return;
  }
  HitMapButtons[button] = HitMapButtonRecord{object, cellBase, mapObject};
}

void UpdateHitMapButtons(int32_t count, const uint32_t masks[4], int32_t flags) {
  const int32_t n = std::clamp(count, 0, kHitMapButtonCount);
  const uint32_t before = Reg(kHitMapHoverRegister);
  RegisterFile[kHitMapPreviousHoverRegister] = static_cast<int32_t>(before);
  RegisterFile[kHitMapHoverRegister] = 0;
  // One read per run of buttons on the same map; the first button named
  // ends the search. At most one button is under the mouse.
  uint32_t hover = 0;
  for (int32_t i = 0, map = 0; i < n; ++i) {
    if (i > 0 && HitMapButtons[i].mapObject == map) continue;
    map = HitMapButtons[i].mapObject;
    const int32_t number = HitMapButtonNumber(ReadPixel(map));
    if (number != 0) {
      hover = 1u << (number - 1);
      break;
    }
  }
  hover &= Reg(kHitMapEnabledRegister) & ~Reg(kHitMapDisabledRegister);
  // The state of each button (3 over 2 over 1 over 0) as two bit planes,
  // and the buttons whose state's mask lets them be hovered.
  const uint32_t s3 = Reg(kHitMapState3Register), s2 = Reg(kHitMapState2Register) & ~s3,
                 s1 = Reg(kHitMapEnabledRegister) & ~s2 & ~s3;
  const uint32_t hoverable = (masks[3] & s3) | (masks[2] & s2) | (masks[1] & s1) | (masks[0] & ~(s1 | s2 | s3));
  // Cell offset 2 x state, plus 1 while hovered; a button without its
  // sprite is passed over (and keeps its hover bit).
  uint32_t high = s3 | s2, low = s3 | s1, lit = hover & hoverable, present = 0;
  ChrRecord* const* chrs = ChrTableEntries();
  for (int32_t i = 0; i < n; ++i, high >>= 1, low >>= 1, lit >>= 1) {
    const HitMapButtonRecord& button = HitMapButtons[i];
    if (button.object < 0 || button.object >= kSpriteChrCount || !chrs[button.object]) continue;
    present |= 1u << i;
    const int32_t offset = static_cast<int32_t>((high & 1) << 2 | (low & 1) << 1 | (lit & 1));
    SetChrCell(button.object, int64_t(button.cellBase) + offset, -1);
  }
  if (!present) return;
  hover &= hoverable | ~present;
  RegisterFile[kHitMapHoverRegister] = static_cast<int32_t>(hover);
  if ((flags & kHitMapMoveSound) && (hover & present & ~before))
    PlayLoadedSound("SEcmove", kMoveSoundChannel, -1, -1, 100, 100);
}

HitMapPixelReader SetHitMapPixelReader(HitMapPixelReader reader) {
  HitMapPixelReader old = g_readPixel;
  g_readPixel = reader;
  return old;
}
