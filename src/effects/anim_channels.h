// The animation channels as the message layer reads and changes them: the
// 20 channels with their state words, step lists and current positions, and
// the step records whose flags say whether a step rests; and the block of
// channels, targets and steps that the page layer copies into every state
// image. The layouts are the ones the page state keeps (140, 8 and 68
// bytes).
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kAutoDBChannelCount = 20;
inline constexpr int kAutoDBStepCount = 10000;
inline constexpr int kAutoDBTargetCount = 1000;
inline constexpr int kAutoDBListLength = 8;
inline constexpr int kAutoDBStepParams = 15;
inline constexpr int kAutoDBWorkValues = 8;
inline constexpr int kAutoDBChannelValues = 5;

struct AutoDBChannelRecord {
  int32_t target;
  int32_t stepIds[kAutoDBListLength];  // a negative id ends the list
  int32_t position;                     // the current place in the list, 0 to 7
  int32_t durations[kAutoDBListLength];
  int32_t elapsed;
  int32_t work[kAutoDBWorkValues];
  uint32_t state;
  int32_t values[kAutoDBChannelValues];
  int32_t reserved[2];
};
static_assert(sizeof(AutoDBChannelRecord) == 140, "an animation channel is 140 bytes");
static_assert(offsetof(AutoDBChannelRecord, position) == 36 && offsetof(AutoDBChannelRecord, state) == 108);

struct AutoDBStepRecord {
  int32_t type;
  uint32_t flags;
  int32_t params[kAutoDBStepParams];
};
static_assert(sizeof(AutoDBStepRecord) == 68, "an animation step is 68 bytes");

// What a channel animates: kind 0 a register block, 16 a Chr, 17 the local
// variables of a Chr (any other kind never resolves); id the register index
// or the Chr id.
struct AutoDBTargetRecord {
  int32_t kind;
  int32_t id;
};
static_assert(sizeof(AutoDBTargetRecord) == 8, "an animation target is 8 bytes");

// Channel state bits.
inline constexpr uint32_t kAutoDBJumpAlways = 0x400;     // timed steps jump to their last frame
inline constexpr uint32_t kAutoDBFinished = 0x20000000;  // the current step ends this frame
inline constexpr uint32_t kAutoDBActive = 0x80000000;    // the channel runs
// Step flag: the step never completes by time (a stand picture may rest on it).
inline constexpr uint32_t kAutoDBStepLooping = 0x1;

// The storage is the effects layer's animation record.
extern AutoDBChannelRecord (&AutoDBChannel)[kAutoDBChannelCount];
extern AutoDBStepRecord (&AutoDBStep)[kAutoDBStepCount];
extern AutoDBTargetRecord (&AutoDBTarget)[kAutoDBTargetCount];

// The stored block: the 20 channels, targets 0 to 19 and steps 0 to 19 (the
// steps that also hold the stand slots' part codes), little-endian words.
inline constexpr size_t kAutoDBStateSize =
    kAutoDBChannelCount * (sizeof(AutoDBChannelRecord) + sizeof(AutoDBTargetRecord) + sizeof(AutoDBStepRecord));
static_assert(kAutoDBStateSize == 4320);
void WriteAutoDBState(uint8_t* out);
// Check: whether a stored block can be taken (every channel's position 0 to
// 7; targets and step ids are stored untested by a start, so any value there
// is one a running game may hold), changing nothing. Read: checks, then
// takes it (1), or leaves the channels as they were (0).
int CheckAutoDBState(const uint8_t* in, size_t size);
int ReadAutoDBState(const uint8_t* in, size_t size);

// The flags of step id; 0 for an id outside 0-9999 (logged).
uint32_t AutoDBStepFlags(int64_t id);

// The per-step update of the channels (all of them, or one), which the frame
// step runs and a restore runs once. The channels do not move yet.
void UpdateAutoDBChannels(int32_t all, int32_t channel);

// Every channel and step back to zero.
void ResetAnimChannels();
