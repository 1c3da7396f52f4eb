// The engine's debug log. It shows nothing to the player; a sink can be set
// (tests, a developer build) to receive each formatted line.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

void DebugLog(int target, uint32_t categoryMask, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

using DebugLogSink = std::function<void(uint32_t categoryMask, const std::string& line)>;
// Replaces the sink (an empty function turns recording off); returns the old one.
DebugLogSink SetDebugLogSink(DebugLogSink sink);
