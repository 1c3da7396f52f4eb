// The settings and system dialogs the game's own screens reach: the
// configuration pages the settings screen keeps in memory, the volume
// curve, the user settings (text speeds, auto-mode waits, voice waits, skip
// stops), and the texts and answers of the system's message boxes. The
// commands GameEnd, MsgBox, WinMenu and CfgCtrl are in
// shell/settings_commands.h.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kConfigPageCount = 4;
inline constexpr int kConfigItemCount = 16;
inline constexpr int kConfigStringSize = 256;  // 255 bytes and the NUL

// Kept in memory only, never saved; all zero at start.
struct ConfigPage {
  int32_t firstIntegers[kConfigItemCount];
  char strings[kConfigItemCount][kConfigStringSize];
  int32_t secondIntegers[kConfigItemCount];
};
// A field of the shell's state record (shell/shell_state.h).
extern ConfigPage (&ConfigPages)[kConfigPageCount];

// Attenuations in hundredths of a decibel for the volume levels 0 to 100:
// -10000 for 0, else round(1000 x log2(n / 100)).
inline constexpr int kVolumeLevels = 101;
int32_t VolumeCurve(int32_t level);
// The master volume (0 to 100) of a level; a level outside 0 to 100 counts
// as the nearer end.
int32_t MasterVolumeForLevel(int32_t level);

// For each of the eight register numbers that is not negative, takes the
// register's value as user setting i: 1 and 5 the text speeds of pages not
// read and read before, 2 and 6 their auto-mode waits, 3 and 7 whether auto
// mode waits for their voices, 4 whether an unread page stops a skip, 8
// whether a choice stops skip and auto mode. Returns 0.
int ExchangeUserSettings(const int32_t registers[8]);

// MsgBox's text: the packed string of in[0..length) up to its NUL, with a
// backslash and "n" or "N" a line break, two backslashes one, and a
// backslash before any other character dropped. A final backslash or a lead
// byte without its trail byte is dropped. Cut to cap - 1 bytes on a
// character; returns the length.
size_t ConvertMessageBoxText(char* out, size_t cap, const char* in, size_t length);
// The box style of MsgBox's style word: icon in its low byte (1 or 2
// information, 3 exclamation), buttons in bits 8 to 15 (0x200 OK/Cancel,
// 0x300 Yes/No, 0x400 Yes/No/Cancel, else OK), the default button in bits
// 16 to 23 (0x10000 the second, 0x20000 the third).
uint32_t MessageBoxStyleOf(int32_t style);
// The result word of an answer: 0x1000000 OK, 0x2000000 Cancel, 0x3000000
// Yes, 0x4000000 No, else 0.
int32_t MessageBoxResultOf(int answer);

// CfgCtrl 0xFE00's word: for font sets 0, 1 and 2 the set that really gives
// their first size slot with a face (0xFF: none), and the default font base.
int32_t ChosenFontSetsWord();
