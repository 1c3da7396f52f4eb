// The message keys: which logical buttons hurry, advance, skip and stop the
// text, and which of those groups act. Set by the scripts' message-key
// commands; the message blocks read words 1 and 2 (hurry the text, advance a
// page wait), the skip and auto hot keys the rest.
#pragma once
#include <cstdint>

// Word n (1 to 9) of the configuration is MessageKeyConfig[n - 1].
inline constexpr int kMessageKeyCount = 9;
enum : int {
  kKeyInstant = 0,     // 1: make the rest of the text run instant
  kKeyAdvance = 1,     // 2: advance a page wait
  kKeySkipHeld = 2,    // 3: skip while held
  kKeySkipToggle1 = 3, // 4: start skipping when released, over everything
  kKeySkipToggle2 = 4, // 5: the same, stopping at every unread page
  kKeySkipToggle3 = 5, // 6: the same, stopping at an unread page after a read one
  kKeySkipStop = 6,    // 7: held, end a skip
  kKeyAutoToggle = 7,  // 8: when released, auto mode on, or the skip off
  kKeyAutoStop = 8,    // 9: held, end auto mode
};
inline constexpr int32_t kMessageKeyDefaults[kMessageKeyCount] = {
    0xA010, 0xA010, 0x400000, 0x8000, 0, 0, 0xA03F, 0x2000, 0xA03F,
};
// The fixed skip options of words 3 to 6 (not changed by the scripts):
// words 3 and 4 skip over everything and run through choices, word 5 stops
// at every unread page, word 6 where an unread page follows a read one.
inline constexpr int32_t kHotKeyOptionWords[4] = {0x110000, 0x110000, 0x120000, 0x140000};

// MessageKeyEnable bits: which groups of the configuration act.
inline constexpr int32_t kKeyEnableInstant = 0x1;   // word 1
inline constexpr int32_t kKeyEnableAdvance = 0x2;   // word 2
inline constexpr int32_t kKeyEnableSkip = 0x4;      // words 3 to 6
inline constexpr int32_t kKeyEnableSkipStop = 0x8;  // word 7
inline constexpr int32_t kKeyEnableAuto = 0x40;     // word 8
inline constexpr int32_t kKeyEnableAutoStop = 0x80; // word 9
inline constexpr int32_t kMessageKeyEnableInitial = 0xCF;

struct MessageKeyState {
  int32_t MessageKeyConfig[kMessageKeyCount] = {0xA010, 0xA010, 0x400000, 0x8000, 0, 0, 0xA03F, 0x2000, 0xA03F};
  int32_t MessageKeyEnable = kMessageKeyEnableInitial;
};
extern MessageKeyState MessageKeys;

inline int32_t (&MessageKeyConfig)[kMessageKeyCount] = MessageKeys.MessageKeyConfig;
inline int32_t& MessageKeyEnable = MessageKeys.MessageKeyEnable;

// Back to the values at program start.
void ResetMessageKeys();
