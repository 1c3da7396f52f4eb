// The engine's debug log. It shows nothing to the player; a sink can be set
// (tests, a developer build) to receive each formatted line.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Category masks of the log lines (callers pass target 0).
enum : uint32_t {
  kLogScript = 0x1,  // the interpreter, the script compiler, checked table indexes
  kLogPicture = 0x100,
  kLogMenus = 0x800,
  kLogDataTable = 0x1000,  // text tables of data blocks (FreeDB)
  kLogSoundSe = 0x1000000,
  kLogSoundBgm = 0x2000000,
  kLogSoundVoice = 0x4000000,
  kLogSound = 0x7000000,  // any sound class
  kLogMovie = 0x8000000,  // the movie slots and their players
};

void DebugLog(int target, uint32_t categoryMask, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

using DebugLogSink = std::function<void(uint32_t categoryMask, const std::string& line)>;
// Replaces the sink (an empty function turns recording off); returns the old one.
DebugLogSink SetDebugLogSink(DebugLogSink sink);
