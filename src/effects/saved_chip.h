// What the page layer keeps of the chips in its state image, and how it puts
// it back: one chip record, the first emitter's, word for word.
#pragma once
#include <cstdint>

#include "effects/chip_words.h"

// Writes the record of the first emitter (the lowest id whose owner word is
// its own id) into out, 408 bytes little-endian; 408 zero bytes when no
// emitter lives.
void WriteSavedChipRecord(uint8_t* out);

// Frees every chip, the particles' sprites with them: a restore's teardown,
// before it re-creates the saved sprites.
void FreeEveryChip();

// Puts a saved record back: every chip is freed; then, when the record's
// owner word is above 0, a new emitter takes the record (its id and owner
// words rewritten to the new id), the chip view is reset, and the chip pass
// runs `passes` times so that the scene is full of particles again (the
// caller bounds the record's warm-up word). The new emitter's id, or 0 when
// the record held none. The record is outside data: any word is taken.
int32_t RestoreSavedChipRecord(const uint8_t* saved, int32_t passes);

// The warm-up passes a saved record asks for (its word 6, as stored), and
// the most a restore runs.
int32_t SavedChipWarmUp(const uint8_t* saved);
inline constexpr int32_t kChipWarmUpMax = 4096;
