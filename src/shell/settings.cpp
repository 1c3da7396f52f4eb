/*
 * Turns values from scripts into what the engine and the system dialogs use. RunMsgBox sends its
 * text and style through ConvertMessageBoxText and MessageBoxStyleOf, then the answer through
 * MessageBoxResultOf. ExchangeUserSettings alone changes engine state here; the other functions
 * compute from their arguments, a fixed volume table or the font tables.
 */
#include "shell/settings.h"

#include <cmath>

#include "base/sjis.h"
#include "platform/dialogs.h"
#include "progress/page_state.h"
#include "progress/skip.h"
#include "script/registers.h"
#include "shell/shell_state.h"
#include "sound/voice_chr.h"
#include "text/fonts.h"
#include "text/message_state.h"

ConfigPage (&ConfigPages)[kConfigPageCount] = Shell.settings.ConfigPages;

namespace {

struct VolumeTable {
  int32_t entries[kVolumeLevels];
  VolumeTable() {
    // Level 0 is set by hand and the loop starts at 1, since log2(0) is minus infinity and has no
    // int32 value. Level 50 gives 1000 x log2(0.5) = -1000, level 100 gives 0.
    entries[0] = -10000;
    for (int n = 1; n < kVolumeLevels; ++n)
      entries[n] = static_cast<int32_t>(std::lround(1000.0 * std::log2(static_cast<double>(n) / 100.0)));
  }
};

int32_t ClampLevel(int32_t level) { return level < 0 ? 0 : level > 100 ? 100 : level; }

void SetBit(int32_t& word, int32_t bit, int32_t value) {
  word = value != 0 ? (word | bit) : (word & ~bit);
}

}  // namespace

int32_t VolumeCurve(int32_t level) {
  // Built on the first call and kept; the clamp holds the index within its 101 entries.
  static const VolumeTable table;
  return table.entries[ClampLevel(level)];
}

// Shifts -10000..0 to 0..10000 and drops the fraction: level 50 gives 9000 / 100 = 90, level 1
// gives 3356 / 100 = 33.
int32_t MasterVolumeForLevel(int32_t level) { return (VolumeCurve(level) + 10000) / 100; }

int ExchangeUserSettings(const int32_t registers[8]) {
  // A negative register number leaves its setting as it was; v is shared, so it counts only when
  // take returned true.
  auto take = [&](int i, int32_t* out) {
    if (registers[i] < 0) return false;
    *out = GetRegister(registers[i]);
    return true;
  };
  int32_t v = 0;
  if (take(0, &v)) TextSpeedTable[0] = v;
  if (take(1, &v)) AutoWaitTime[0] = v;
  if (take(2, &v)) SetBit(VoiceWaitOptions, 0x1, v);
  if (take(3, &v)) SetBit(SkipFlags, kSkipFlagStopAtUnread, v);
  if (take(4, &v)) TextSpeedTable[1] = v;
  if (take(5, &v)) AutoWaitTime[1] = v;
  if (take(6, &v)) SetBit(VoiceWaitOptions, 0x2, v);
  if (take(7, &v)) SetBit(SkipFlags, kSkipFlagStopAtChoices, v);
  return 0;
}

size_t ConvertMessageBoxText(char* out, size_t cap, const char* in, size_t length) {
  if (cap == 0) return 0;
  size_t n = 0, i = 0;
  // Appends k bytes when they fit before the NUL; false when the text is full.
  auto put = [&](const char* bytes, size_t k) {
    // One byte stays free for the NUL, and a character goes in whole or not at all: with cap 4 and
    // n = 2, a two-byte character is refused because 4 > 3.
    if (n + k > cap - 1) return false;
    for (size_t j = 0; j < k; ++j) out[n++] = bytes[j];
    return true;
  };
  // The character at in[at]: 1 or 2 bytes, 0 at the NUL or for a lead byte
  // without its trail byte.
  auto charAt = [&](size_t at) -> size_t {
    if (at >= length || in[at] == 0) return 0;
    if (IsSjisLead(static_cast<uint8_t>(in[at]))) return at + 1 < length && in[at + 1] != 0 ? 2 : 0;
    return 1;
  };
  for (;;) {
    size_t k = charAt(i);
    if (k == 0) break;
    // Only the first byte of a character is tested, so a trail byte of 0x5C does not pass for a
    // backslash.
    if (in[i] == '\\') {
      const size_t after = charAt(i + 1);
      if (after == 0) break;  // a final backslash
      const char c = in[i + 1];
      if (after == 1 && (c == 'n' || c == 'N')) {
        if (!put("\n", 1)) break;
      } else if (!put(in + i + 1, after)) {
        break;
      }
      i += 1 + after;
      continue;
    }
    if (!put(in + i, k)) break;
    i += k;
  }
  out[n] = 0;
  return n;
}

uint32_t MessageBoxStyleOf(int32_t style) {
  const uint32_t s = static_cast<uint32_t>(style);
  uint32_t out = 0;
  switch (s & 0xFF) {
    case 1:
    case 2: out |= kBoxIconInfo; break;
    case 3: out |= kBoxIconWarning; break;
    default: break;
  }
  switch (s & 0xFF00) {
    case 0x200: out |= kBoxOkCancel; break;
    case 0x300: out |= kBoxYesNo; break;
    case 0x400: out |= kBoxYesNoCancel; break;
    default: out |= kBoxOk; break;
  }
  switch (s & 0xFF0000) {
    case 0x10000: out |= kBoxDefaultSecond; break;
    case 0x20000: out |= kBoxDefaultThird; break;
    default: break;
  }
  return out;
}

int32_t MessageBoxResultOf(int answer) {
  switch (answer) {
    case kAnswerOk: return 0x1000000;
    case kAnswerCancel: return 0x2000000;
    case kAnswerYes: return 0x3000000;
    case kAnswerNo: return 0x4000000;
    default: return 0;
  }
}

int32_t ChosenFontSetsWord() {
  uint32_t word = 0;
  for (int32_t f = 0; f < 3; ++f) {
    uint32_t set = 0xFF;
    for (int32_t slot = 0; slot < kFontSlotCount; ++slot) {
      // The first slot with a face decides, even if its fallback choice is out of range and the
      // set stays 0xFF.
      if (Fonts.ChosenFaceTable[f][slot] < 0) continue;
      const int32_t k = Fonts.FallbackChoiceTable[f][slot];
      if (k == -1) {
        set = static_cast<uint32_t>(f);
      } else if (k >= 0 && k < kFontFragmentCount) {
        set = static_cast<uint32_t>(Fonts.FontSet[f].fallbacks[k]) & 0xFF;
      }
      break;
    }
    // One byte for each font set, the base above them: sets 0, 0 and none with base 1 give
    // 0x01FF0000.
    word += set << (8 * f);
  }
  word += static_cast<uint32_t>(Fonts.DefaultFontBase) * 0x1000000u;
  return static_cast<int32_t>(word);
}
