// Global flags and values (progress/global_save.h) that the engine itself
// reads or writes; every other number belongs to the scripts.
#pragma once
#include <cstdint>

// Set by every start-up before the global save is read (the cursor loader
// then also tries animated cursor files).
inline constexpr int32_t kGlobalFlagStartedUp = 11;
// The display is in full screen: read at start-up, kept by the display switches.
inline constexpr int32_t kGlobalFlagFullScreen = 21;

// The windowed position (outer left and top) plus 0x10000; 0 = none stored.
inline constexpr int32_t kGlobalValueWindowLeft = 11;
inline constexpr int32_t kGlobalValueWindowTop = 12;
inline constexpr int32_t kGlobalWindowPositionBias = 0x10000;
// Which voice of the farewell group the shutdown plays (1: by the group's sign).
inline constexpr int32_t kGlobalValueMenuVoice = 27;
// The text size setting, and smooth text (1 = on).
inline constexpr int32_t kGlobalValueTextSize = 31;
inline constexpr int32_t kGlobalValueSmoothText = 32;
