// Application information: a keyed store of strings (256 bytes, Shift-JIS)
// and integers describing the game; key 0 is the window caption.
#pragma once
#include <cstdint>

#include "script/code_word.h"

inline constexpr int kAppInfoEntryCount = 27;
inline constexpr int kAppInfoStringSize = 256;

struct AppInfoEntry {
  int32_t key;
  bool isString;
  char text[kAppInfoStringSize];
  int32_t value;
};
// A field of the shell's state record (shell/shell_state.h).
extern AppInfoEntry (&AppInfo)[kAppInfoEntryCount];

// Fills the store with the defaults of the build; the window title takes key 0.
void SetAppInfoDefaults();
// The entry of `key`, or null for a key outside the table.
AppInfoEntry* FindAppInfo(int32_t key);

// GetAppInfo's work: an integer goes to register `reg`; a string is packed
// into the registers from `reg` on, in at most cells x 4 bytes (and never past
// the register file), cut at a whole character and terminated. Nothing for a
// negative register, cells <= 0 or an unknown key.
void GetAppInfoInto(int32_t reg, int32_t cells, int32_t key);
// SetAppInfo's work: the entry takes the register's value or the string
// packed from it (cut to 255 bytes at a whole character); key 0 retitles the
// window, also when nothing was stored.
void SetAppInfoFrom(int32_t key, int32_t reg);

// Run handlers: GetAppInfo (register, cells, key), SetAppInfo (key, register).
void RunGetAppInfo(OperandCursor* cursor);
void RunSetAppInfo(OperandCursor* cursor);
