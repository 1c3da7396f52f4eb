/*
 * Holds a fixed table of keyed entries, each a string or an integer, and moves their values
 * between the table and the script registers. SetAppInfoDefaults must run first, since it writes
 * the keys that FindAppInfo searches for. The two run handlers decode operands and pass them to
 * GetAppInfoInto and SetAppInfoFrom, where the entry's own type decides how the registers are read
 * or written. The caption entry is also copied to the window title, except when StoreAppCaption
 * writes it.
 */
#include "shell/app_info.h"

#include <cstring>

#include "base/build_settings.h"
#include "base/sjis.h"
#include "platform/window.h"
#include "script/operands.h"
#include "script/registers.h"
#include "shell/app_caption.h"
#include "shell/shell_state.h"

AppInfoEntry (&AppInfo)[kAppInfoEntryCount] = Shell.AppInfo;

namespace {
struct Default {
  int32_t key;
  bool isString;
  const char* text;
  int32_t value;
};
// Key 0 has to stay in the first row, because SetAppInfoDefaults takes the window title from
// AppInfo[0]. Integer rows can carry a null text, as it is only read when isString is set.
const Default kDefaults[kAppInfoEntryCount] = {
    {0x000, true, build_settings::kAppTitle, 0},
    {0x100, true, "%s Ver.%d.%02d", 0},
    {0x101, true, build_settings::kAppShortTitle, 0},
    {0x102, false, nullptr, 1},
    {0x103, false, nullptr, 0},
    {0x200, true, "", 0},
    {0x201, true, "", 0},
    {0x202, false, nullptr, 0},
    {0x203, false, nullptr, 0},
    {0x300, true, "", 0},
    {0x301, true, "", 0},
    {0x302, false, nullptr, 0},
    {0x303, false, nullptr, 0},
    {0x400, true, "", 0},
    {0x401, true, "", 0},
    {0x402, false, nullptr, 0},
    {0x403, false, nullptr, 0},
    {0x500, true, "%s", 0},
    {0x501, true, build_settings::kAppMaker, 0},
    {0x600, true, "%s", 0},
    {0x601, true, build_settings::kAppSite, 0},
    {0x700, true, "", 0},
    {0x1000, true, "", 0},
    {0x1100, true, "", 0},
    {0x1200, true, "", 0},
    {0x1300, true, "", 0},
    {0x1400, true, "", 0},
};
constexpr size_t kRegisterFileBytes = sizeof(RegisterFile);
}  // namespace

void SetAppInfoDefaults() {
  for (int i = 0; i < kAppInfoEntryCount; ++i) {
    AppInfoEntry& e = AppInfo[i];
    e.key = kDefaults[i].key;
    e.isString = kDefaults[i].isString;
    e.value = kDefaults[i].value;
    memset(e.text, 0, sizeof e.text);
    if (e.isString) CopySjisBounded(e.text, sizeof e.text, kDefaults[i].text);
  }
  // The window title follows key 0 (the data-file layer's open-error box
  // reads it as its caption).
  PlatformSetWindowTitle(AppInfo[0].text);
}

// Linear search; the result points into the table itself, so writes through it change the stored
// entry.
AppInfoEntry* FindAppInfo(int32_t key) {
  for (AppInfoEntry& e : AppInfo) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

void StoreAppCaption(const char* title) {
  AppInfoEntry* caption = FindAppInfo(0);
  if (!caption) return;
  memset(caption->text, 0, sizeof caption->text);
  CopySjisBounded(caption->text, sizeof caption->text, title ? title : "");
}

void GetAppInfoInto(int32_t reg, int32_t cells, int32_t key) {
  AppInfoEntry* e = FindAppInfo(key);
  // The upper bound on reg also keeps the room calculation below from wrapping around, since start
  // then lies inside the register file.
  if (reg < 0 || cells <= 0 || !e || reg >= kRegisterCount) return;
  if (!e->isString) {
    SetRegister(reg, e->value);
    return;
  }
  // Room: the cells asked for, but never past the end of the register file.
  size_t start = static_cast<size_t>(reg) * 4;
  // Widened before multiplying so that a huge cell count cannot overflow. With two registers left,
  // cells = 10 asks for 40 bytes and gets 8.
  size_t room = static_cast<size_t>(cells) * 4;
  if (room > kRegisterFileBytes - start) room = kRegisterFileBytes - start;
  char* dst = reinterpret_cast<char*>(RegisterFile) + start;
  // The cut scans from the start, so a trail byte that looks like a lead
  // byte never shortens the text by a whole character.
  CopySjisBoundedN(dst, room, e->text, strlen(e->text));
}

void SetAppInfoFrom(int32_t key, int32_t reg) {
  AppInfoEntry* e = FindAppInfo(key);
  if (reg >= 0 && reg < kRegisterCount && e) {
    // The type stays as the defaults set it; a script can change only the value.
    if (e->isString) {
      char text[kAppInfoStringSize];
      ReadPackedString(reg, text, sizeof text);
      memset(e->text, 0, sizeof e->text);
      CopySjisBounded(e->text, sizeof e->text, text);
    } else {
      e->value = GetRegister(reg);
    }
  }
  if (key == 0) {
    AppInfoEntry* caption = FindAppInfo(0);
    PlatformSetWindowTitle(caption->text);
  }
}

void RunGetAppInfo(OperandCursor* cursor) {
  int32_t reg = -1, cells = 0, key = -1;
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &cells);
  cursor = GetNumberParam(cursor, &key);
  // Tested after the operands are read; when it returns true, no register is written.
  if (ReplayGuard()) return;
  GetAppInfoInto(reg, cells, key);
}

void RunSetAppInfo(OperandCursor* cursor) {
  // Starting at -1 means an operand left unset matches no default key and no register.
  int32_t key = -1, reg = -1;
  cursor = GetNumberParam(cursor, &key);
  cursor = GetNumberParam(cursor, &reg);
  if (ReplayGuard()) return;
  SetAppInfoFrom(key, reg);
}
