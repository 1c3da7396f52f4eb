/*
 * Carries out the script commands for quitting, message boxes and settings. Each handler reads its
 * operands through the cursor into locals first and acts afterwards; the settings command also
 * asks ReplayGuard in between, so that a replay changes no setting. Values that scripts read back
 * live in registers or ConfigPages, while the engine's own settings are changed beside them.
 * Quitting is only requested here, through the quit register, and the script then waits.
 */
#include "shell/settings_commands.h"

#include <cstring>

#include "base/frame_clock.h"
#include "base/sjis.h"
#include "progress/skip.h"
#include "progress/slot_saves.h"
#include "script/operands.h"
#include "script/registers.h"
#include "shell/cursor.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/settings.h"
#include "sound/sound_commands.h"
#include "text/fonts.h"

namespace {

// "ゲームを終了します\nよろしいですか？\n"
constexpr char kQuitQuestion[] =
    "\x83\x51\x81\x5b\x83\x80\x82\xf0\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\n"
    "\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48\n";

constexpr int32_t kCursorSettingRegister = 4;
constexpr int kUserSettingsRegister = 15;  // 15 to 22
constexpr int kUserSettingCount = 8;
constexpr int kMusicLevelRegister = 1, kSeLevelRegister = 2, kVoiceLevelRegister = 3;

// CfgCtrl's sub-commands and the items of its system settings.
enum : int32_t {
  kCfgSetFirstIntegers = 1,
  kCfgSetStrings = 2,
  kCfgSetSecondIntegers = 3,
  kCfgGetFirstInteger = 17,
  kCfgGetString = 18,
  kCfgGetSecondInteger = 19,
  kCfgFontSets = 0xFE00,
  kCfgSystem = 0xFF00,
};
enum : int32_t {
  kItemDisplayMode = 0,
  kItemCatchUp = 1,
  kItemCursor = 2,
  kItemTextSize = 16,
  kItemSmoothText = 17,
  kItemUserSettings = 18,
  kItemMusicLevel = 32,
  kItemSeLevel = 33,
  kItemVoiceLevel = 34,
  kItemPageHook = 48,
  kItemBreakInterval = 64,
};
constexpr int32_t kFontSetsWhat = 16;

// The time a box stood open is not made up by catch-up steps.
void RestartPacing() { LastFrameTime = static_cast<int32_t>(FrameClockReading()); }

// Sets both status bits without touching the others. RunGameEnd tests the quit register before it
// asks, so running the command again while the quit is pending only waits and shows no second box.
void WaitForQuit() { VmStatus |= kVmRepeat | kVmYield; }

// Null for a page outside 0 to 3; callers then leave the pages and registers as they are.
ConfigPage* PageAt(int32_t page) { return page >= 0 && page < kConfigPageCount ? &ConfigPages[page] : nullptr; }

// Maps the setting to a number of frames, not in rising order: 0, -1 and 255 give 1, 1 gives 4, 3
// gives 16, and the rest, 2 included, give 8.
int32_t CatchUpFramesFor(int32_t n) {
  switch (n) {
    case 1: return 4;
    case 3: return 16;
    case 0:
    case -1:
    case 255: return 1;
    default: return 8;
  }
}

// The register keeps the level as given, while the master volume goes through the clamped curve:
// level 50 stores 50 and sets 90 for both arguments, level 150 stores 150 and sets 100.
void SetLevel(int reg, int32_t level, int (*setMaster)(int32_t, int32_t)) {
  SetRegister(reg, level);
  const int32_t m = MasterVolumeForLevel(level);
  setMaster(m, m);
}

// Values other than 0 and 1 do nothing, nor does asking for the mode already in force. The switch
// finishes later, when the main window handles the DisplaySwitched event.
void SetDisplayMode(int32_t mode) {
  // Only the two modes switch; FullScreen keeps following the display, so a
  // window never passes for full screen.
  if (mode == 0 && FullScreen) SwitchToWindowed();
  if (mode == 1 && !FullScreen) SwitchToFullScreen();
}

void SystemSetting(OperandCursor* cursor) {
  int32_t item = -1;
  cursor = GetNumberParam(cursor, &item);
  int32_t v[kUserSettingCount] = {};
  for (int32_t& x : v) cursor = GetNumberParam(cursor, &x);
  // The item and all eight values have been read by now, whichever item it is, so a replay takes
  // the same operands as a live run and stops before any change.
  if (ReplayGuard()) return;
  switch (item) {
    case kItemDisplayMode: SetDisplayMode(v[0]); break;
    case kItemCatchUp: MaxCatchUpFrames = CatchUpFramesFor(v[0]); break;
    case kItemCursor: {
      SetRegister(kCursorSettingRegister, v[0]);
      // LoadCursorFile gets a copy, so its argument does not lie in CursorFileName, the global
      // that names the current cursor. The reload comes after the register has its new value.
      char name[kCursorNameSize];
      CopySjisBounded(name, sizeof name, CursorFileName);
      LoadCursorFile(name);
      break;
    }
    case kItemTextSize: TextSizeSetting = v[0]; break;
    // The operand is inverted: 0 turns the setting to 1, and any other value turns it to 0.
    case kItemSmoothText: SmoothTextSetting = v[0] == 0 ? 1 : 0; break;
    case kItemUserSettings: {
      int32_t registers[kUserSettingCount];
      // The registers must be written before the exchange, which reads the values back from them.
      // None of the numbers is negative, so all eight settings are taken; v[3], for example,
      // travels through register 18.
      for (int i = 0; i < kUserSettingCount; ++i) {
        registers[i] = kUserSettingsRegister + i;
        SetRegister(registers[i], v[i]);
      }
      ExchangeUserSettings(registers);
      break;
    }
    case kItemMusicLevel: SetLevel(kMusicLevelRegister, v[0], SetBgmMasterVolume); break;
    case kItemSeLevel: SetLevel(kSeLevelRegister, v[0], SetSeMasterVolume); break;
    case kItemVoiceLevel: SetLevel(kVoiceLevelRegister, v[0], SetVoiceMasterVolume); break;
    case kItemPageHook:
      SetRegister(kMemorySaveRegister, v[0]);
      SetPageHookSetting(v[0]);
      break;
    case kItemBreakInterval: PageBreakInterval = v[0]; break;
    default: break;
  }
}

}  // namespace

void RunGameEnd(OperandCursor* cursor) {
  int32_t confirm = 0;
  GetNumberParam(cursor, &confirm);
  // No replay guard: the quit question is asked during a replay too.
  if (GetRegister(kQuitRequestRegister) != 0) {
    // The quit is already requested, so the script waits without a question, even when confirm is
    // set.
    WaitForQuit();
    return;
  }
  if (confirm != 0) {
    const int answer = ShowMessageBox(nullptr, kQuitQuestion, BuiltInAppTitle(), kBoxOkCancel | kBoxIconWarning);
    RestartPacing();
    // Cancel or an unknown answer leaves the quit register alone, and the script goes on. Pacing
    // is restarted before this test because the box took its time either way.
    if (answer != kAnswerOk) return;
  }
  SetRegister(kQuitRequestRegister, 1);
  WaitForQuit();
}

void RunMsgBox(OperandCursor* cursor) {
  int32_t style = 0, textRegister = -1, resultRegister = -1;
  cursor = GetNumberParam(cursor, &style);
  cursor = GetNumberParam(cursor, &textRegister);
  GetNumberParam(cursor, &resultRegister);
  // No replay guard: a replayed page shows its box again.
  char text[1024] = "";
  if (textRegister >= 0 && textRegister < kRegisterCount) {
    // The packed string is read at most to the end of the register file.
    const char* packed = reinterpret_cast<const char*>(RegisterFile) + static_cast<size_t>(textRegister) * 4;
    // Four bytes for each register left: a text starting in the last register has room for 4
    // bytes, so a string without its NUL cannot lead the read past the file.
    const size_t room = static_cast<size_t>(kRegisterCount - textRegister) * 4;
    ConvertMessageBoxText(text, sizeof text, packed, room);
  } else {
    // The box still opens, with an empty text, so the script gets its answer.
    LogBadRegister(textRegister);
  }
  const int answer = ShowMessageBox(nullptr, text, BuiltInAppTitle(), MessageBoxStyleOf(style));
  SetRegister(resultRegister, MessageBoxResultOf(answer));
  RestartPacing();
}

void RunWinMenu(OperandCursor* cursor) {
  // There is no system menu to walk: the operands are read, and nothing
  // is posted (the window passed the command to default processing only).
  int32_t v[9] = {};
  for (int32_t& x : v) cursor = GetNumberParam(cursor, &x);
  // The result is not needed, as nothing follows that a replay would have to skip.
  ReplayGuard();
}

void RunCfgCtrl(OperandCursor* cursor) {
  int32_t sub = -1;
  cursor = GetNumberParam(cursor, &sub);
  switch (sub) {
    case kCfgSetFirstIntegers:
    case kCfgSetSecondIntegers: {
      int32_t page = -1, values[kConfigItemCount] = {};
      cursor = GetNumberParam(cursor, &page);
      for (int32_t& x : values) cursor = GetNumberParam(cursor, &x);
      // The values wait in a local array until the guard and the page check have passed, so a page
      // is replaced whole or not at all.
      if (ReplayGuard()) return;
      if (ConfigPage* p = PageAt(page))
        std::memcpy(sub == kCfgSetFirstIntegers ? p->firstIntegers : p->secondIntegers, values, sizeof values);
      return;
    }
    case kCfgSetStrings: {
      int32_t page = -1;
      cursor = GetNumberParam(cursor, &page);
      // Zeroed first, so the bytes behind a short string do not carry stack contents into the
      // page.
      char strings[kConfigItemCount][kConfigStringSize] = {};
      for (auto& s : strings) cursor = GetStringParam(cursor, s, sizeof s);
      if (ReplayGuard()) return;
      if (ConfigPage* p = PageAt(page)) std::memcpy(p->strings, strings, sizeof strings);
      return;
    }
    case kCfgGetFirstInteger:
    case kCfgGetString:
    case kCfgGetSecondInteger: {
      int32_t reg = -1, page = -1, index = -1;
      cursor = GetNumberParam(cursor, &reg);
      cursor = GetNumberParam(cursor, &page);
      GetNumberParam(cursor, &index);
      if (ReplayGuard()) return;
      ConfigPage* p = PageAt(page);
      // One bad number drops the whole request, and the target register keeps its old value: index
      // 15 is the last one taken, 16 is refused.
      if (!p || reg < 0 || reg >= kRegisterCount || index < 0 || index >= kConfigItemCount) return;
      if (sub == kCfgGetFirstInteger) SetRegister(reg, p->firstIntegers[index]);
      if (sub == kCfgGetSecondInteger) SetRegister(reg, p->secondIntegers[index]);
      if (sub == kCfgGetString) WritePackedString(reg, p->strings[index]);
      return;
    }
    case kCfgFontSets: {
      int32_t reg = -1, what = -1;
      cursor = GetNumberParam(cursor, &reg);
      GetNumberParam(cursor, &what);
      if (ReplayGuard()) return;
      // Other values of the second operand are read but get no answer; the register is not set to
      // 0.
      if (reg >= 0 && reg < kRegisterCount && what == kFontSetsWhat) SetRegister(reg, ChosenFontSetsWord());
      return;
    }
    case kCfgSystem: SystemSetting(cursor); return;
    // The operands of an unknown sub-command are not read, since their number is not known here.
    default: ReplayGuard(); return;
  }
}
