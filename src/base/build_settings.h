// Settings of the build: the application information of the game this
// engine runs, and the scrambler's key and constants. These are the only
// built-in values of their kind; change them here for another game.
#pragma once
#include <cstdint>

namespace build_settings {

// Application information (Shift-JIS/ASCII text).
inline constexpr const char kAppTitle[] = "Vorlane Engine Demo";
inline constexpr const char kAppShortTitle[] = "VE Demo";
inline constexpr const char kAppMaker[] = "Vorlane Engine developers";
inline constexpr const char kAppSite[] = "https://example.invalid/vorlane";

// Scrambler of flagged archive entries and save files.
inline constexpr uint32_t kScrambleStartKey = 0x5A3C9E17u;    // the start-up key value
inline constexpr uint32_t kTrailerWordInitial = 0x2B7E1516u;  // before the first derivation
inline constexpr uint32_t kScrambleH0 = 0x1505u;
inline constexpr uint32_t kScrambleM = 0x41C64E6Du;
inline constexpr uint32_t kScrambleA = 0x3039u;
inline constexpr uint32_t kScrambleS = 7;            // shift count, 1 to 31
inline constexpr uint32_t kScrambleD = 3;            // counter step, small and positive

// Game controllers the system knows the layout of: the engine's button
// number (0 to 15, -1 none) of each control, in this order: A, B, X, Y, left
// and right shoulder, left and right trigger (down past half), back, start,
// left and right stick click, guide. The sticks are fixed: X and Y the left
// one (the D-pad too, at full deflection), Z and R the right one.
inline constexpr int8_t kPadButtonMap[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

}  // namespace build_settings
