// The skip hot-key step on the engine's words, which the input update runs
// once per logic step after it has built the masks, before any script.
#pragma once
#include <cstdint>

void RunSkipHotKeys(uint32_t held, uint32_t released, uint32_t realHeld);
