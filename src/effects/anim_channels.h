// The animation channels as the message layer reads and changes them: the
// 20 channels with their state words, step lists and current positions, and
// the step records whose flags say whether a step rests. The layouts are the
// ones the page state keeps (140 and 68 bytes).
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kAutoDBChannelCount = 20;
inline constexpr int kAutoDBStepCount = 10000;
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

// Channel state bits.
inline constexpr uint32_t kAutoDBJumpAlways = 0x400;     // timed steps jump to their last frame
inline constexpr uint32_t kAutoDBFinished = 0x20000000;  // the current step ends this frame
inline constexpr uint32_t kAutoDBActive = 0x80000000;    // the channel runs
// Step flag: the step never completes by time (a stand picture may rest on it).
inline constexpr uint32_t kAutoDBStepLooping = 0x1;

// The storage is the effects layer's animation record.
extern AutoDBChannelRecord (&AutoDBChannel)[kAutoDBChannelCount];
extern AutoDBStepRecord (&AutoDBStep)[kAutoDBStepCount];

// The flags of step id; 0 for an id outside 0-9999 (logged).
uint32_t AutoDBStepFlags(int64_t id);

// Every channel and step back to zero.
void ResetAnimChannels();
