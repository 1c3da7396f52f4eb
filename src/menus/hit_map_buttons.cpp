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

// The registers of the states, read once per update.
struct States {
  uint32_t enabled, state2, state3;
  int32_t Of(uint32_t b) const { return (state3 & b) ? 3 : (state2 & b) ? 2 : (enabled & b) ? 1 : 0; }
};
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
  RegisterFile[kHitMapPreviousHoverRegister] = RegisterFile[kHitMapHoverRegister];
  RegisterFile[kHitMapHoverRegister] = 0;
  // One read per run of buttons on the same map; the first button named ends it.
  uint32_t hover = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0 && HitMapButtons[i].mapObject == HitMapButtons[i - 1].mapObject) continue;
    const int32_t number = HitMapButtonNumber(ReadPixel(HitMapButtons[i].mapObject));
    if (number != 0) {
      hover = 1u << (number - 1);
      break;
    }
  }
  const States states{Reg(kHitMapEnabledRegister), Reg(kHitMapState2Register), Reg(kHitMapState3Register)};
  hover &= states.enabled & ~Reg(kHitMapDisabledRegister);
  const uint32_t before = Reg(kHitMapPreviousHoverRegister);
  bool any = false;
  ChrRecord* const* chrs = ChrTableEntries();
  for (int32_t i = 0; i < n; ++i) {
    const HitMapButtonRecord button = HitMapButtons[i];
    if (button.object < 0 || button.object >= kSpriteChrCount || !chrs[button.object]) continue;
    any = true;
    const uint32_t b = 1u << i;
    const int32_t s = states.Of(b);
    if (!(masks[s] & b)) hover &= ~b;
    int32_t offset = 2 * s;
    if (hover & b) {
      offset += 1;
      if ((flags & kHitMapMoveSound) && !(before & b)) PlayLoadedSound("SEcmove", kMoveSoundChannel, -1, -1, 100, 100);
    }
    SetChrCell(button.object, int64_t(button.cellBase) + offset, -1);
  }
  // The mask as the last button with a sprite left it.
  if (any) RegisterFile[kHitMapHoverRegister] = static_cast<int32_t>(hover);
}

HitMapPixelReader SetHitMapPixelReader(HitMapPixelReader reader) {
  HitMapPixelReader old = g_readPixel;
  g_readPixel = reader;
  return old;
}
