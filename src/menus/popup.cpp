#include "menus/popup.h"

#include <cstring>

#include "base/debug_log.h"
#include "base/run_state.h"
#include "progress/global_save.h"
#include "progress/slot_saves.h"
#include "progress/state_image_writer.h"
#include "script/event_word.h"
#include "script/registers.h"

uint32_t PopupCommandQueue[kPopupQueueSize];
int32_t PopupCommandCount = 0;
uint32_t PopupMenuFlags[kPopupMenuCount];
int32_t PopupFarewellVoiceSetting = 0;

namespace {
void RunCommand(uint32_t command) {
  uint32_t op = command & 0xFF;
  uint32_t menu = (command >> 8) & 0xFF;
  switch (op) {
    case kPopupOpenMenu:
      if (menu < kPopupMenuCount) PopupMenuFlags[menu] |= kPopupMenuOpen;
      break;
    case kPopupQuitWithVoice:
      FarewellVoice = PopupFarewellVoiceSetting;
      SetRegister(kQuitRequestRegister, 1);
      break;
    case kPopupSaveThumbnail:  // the scripts' save jump fires next step
      CaptureSaveThumbnail();
      EventWord |= kEventSaveFromMenu;
      break;
    case kPopupQuit: SetRegister(kQuitRequestRegister, 1); break;
    default: break;
  }
}
}  // namespace

int UpdatePopupMenus() {
  // Commands queued while one runs wait for the next step.
  uint32_t pending[kPopupQueueSize];
  int count = PopupCommandCount;
  memcpy(pending, PopupCommandQueue, sizeof pending);
  PopupCommandCount = 0;
  for (int i = 0; i < count; ++i) RunCommand(pending[i]);
  return 0;
}

int PopupMenuControl(int32_t sub, int32_t menu, int32_t value, int32_t* word) {
  if (sub == kPopupControlFlags) {
    if (menu < 0 || menu >= kPopupMenuCount) return 0;
    return static_cast<int>(PopupMenuFlags[menu]);
  }
  if (sub == kPopupControlQueue && menu == -1 && value == -1 && word) {
    if (PopupCommandCount >= kPopupQueueSize) {
      DebugLog(0, kLogMenus, "PopupMenuControl: command queue full, 0x%X dropped\n", static_cast<unsigned>(*word));
      return 0;
    }
    PopupCommandQueue[PopupCommandCount++] = static_cast<uint32_t>(*word);
    return 1;
  }
  return 0;
}

void UpdateWidgetMenus() {}

void ResetPopupMenus() {
  memset(PopupCommandQueue, 0, sizeof PopupCommandQueue);
  memset(PopupMenuFlags, 0, sizeof PopupMenuFlags);
  PopupCommandCount = 0;
  PopupFarewellVoiceSetting = 0;
}
