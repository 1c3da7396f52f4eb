// The animation channels' tables and what the layers below the effects read
// and change of them: the 20 channels with their state words, step lists and
// current positions, the step records (whose first 20 also hold the stand
// slots' part codes), the target records; starting, stopping and finishing
// channels, the one walk over a channel's list, the stand lists, and the
// block of channels, targets and steps that every state image keeps. The
// layouts are the ones the page state keeps (140, 68 and 8 bytes).
//
// The frame of the channels (UpdateAutoDBChannels) runs the steps; it is
// declared here because the frame step and the restore call it.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kAutoDBChannelCount = 20;
inline constexpr int kAutoDBStepCount = 10000;
inline constexpr int kAutoDBTargetCount = 1000;
inline constexpr int kAutoDBListLength = 8;
inline constexpr int kAutoDBStepParams = 15;
inline constexpr int kAutoDBStepValues = 16;  // words 1 to 16: the flags, then P0 to P14
inline constexpr int kAutoDBWorkValues = 8;
inline constexpr int kAutoDBChannelValues = 5;

struct AutoDBChannelRecord {
  int32_t target;
  int32_t stepIds[kAutoDBListLength];  // a negative id ends the list
  int32_t position;                     // the current place in the list, 0 to 7
  int32_t durations[kAutoDBListLength];
  int32_t elapsed;
  int32_t work[kAutoDBWorkValues];  // the start values; W4 and W5 hold float bits
  uint32_t state;
  int32_t values[kAutoDBChannelValues];
  int32_t reserved[2];
};
static_assert(sizeof(AutoDBChannelRecord) == 140, "an animation channel is 140 bytes");
static_assert(offsetof(AutoDBChannelRecord, position) == 36 && offsetof(AutoDBChannelRecord, durations) == 40 &&
              offsetof(AutoDBChannelRecord, elapsed) == 72 && offsetof(AutoDBChannelRecord, work) == 76 &&
              offsetof(AutoDBChannelRecord, state) == 108 && offsetof(AutoDBChannelRecord, values) == 112);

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
inline constexpr int32_t kAutoDBTargetRegisters = 0;
inline constexpr int32_t kAutoDBTargetChr = 16;
inline constexpr int32_t kAutoDBTargetLocals = 17;

// A channel's resolution: the target's kind and id and the step as they
// stood when the channel was last resolved. No pointer: every frame looks
// the target up again, so a Chr freed since leaves the frame idle and one
// made again at the id is taken up. Not saved; `built` 0 means the channel
// is resolved at its next frame (after a start, a stop or a restore).
struct AutoDBBindingRecord {
  int32_t built;
  int32_t resolved;  // the target resolved when built
  int32_t kind, id;
  int32_t step;      // the step id, or -1 for none
  int32_t duration;
};

// Channel state bits.
inline constexpr uint32_t kAutoDBResolve = 0x1;          // rebuild the binding before this frame's work
inline constexpr uint32_t kAutoDBCapture = 0x2;          // the step takes its start values
inline constexpr uint32_t kAutoDBJumpOnce = 0x100;       // timed steps jump to their last frame once
inline constexpr uint32_t kAutoDBRestart = 0x200;        // timed steps start again from elapsed 0
inline constexpr uint32_t kAutoDBJumpAlways = 0x400;     // timed steps jump to their last frame
inline constexpr uint32_t kAutoDBFinished = 0x20000000;  // the current step ends this frame
inline constexpr uint32_t kAutoDBLive = 0x40000000;      // a step has begun
inline constexpr uint32_t kAutoDBActive = 0x80000000;    // the channel runs
inline constexpr uint32_t kAutoDBStartState = kAutoDBActive | kAutoDBCapture | kAutoDBResolve;

// Step flags (word 1 of a step).
inline constexpr uint32_t kAutoDBStepLooping = 0x1;  // never completes by time (a stand picture rests on it)
inline constexpr uint32_t kAutoDBStepWrap = 0x2;     // with Looping: the elapsed count wraps round the duration
inline constexpr uint32_t kAutoDBStepEndOnButton = 0x1000000;   // a logical button pressed this step
inline constexpr uint32_t kAutoDBStepEndOnSkip = 0x2000000;     // while skipping is requested
inline constexpr uint32_t kAutoDBStepEndOnValue25 = 0x4000000;  // while global value 25 is below 1
inline constexpr uint32_t kAutoDBStepEndAtTarget = 0x10000000;  // an early finish shows the end values

// Step types (word 0 of a step); any other type completes in its first
// frame and does nothing.
enum AutoDBStepType : int32_t {
  kStepColorCurve = 0x100F,
  kStepMove = 0x1010,
  kStepCrossFade = 0x1020,
  kStepStandPicture = 0x2000,
  kStepStandOverlay = 0x2001,
  kStepStandTarget = 0x2010,
  kStepStandMove = 0x2011,
};

// The storage is the effects layer's animation record (zero at start).
extern AutoDBChannelRecord (&AutoDBChannel)[kAutoDBChannelCount];
extern AutoDBStepRecord (&AutoDBStep)[kAutoDBStepCount];
extern AutoDBTargetRecord (&AutoDBTarget)[kAutoDBTargetCount];
extern AutoDBBindingRecord (&AutoDBBinding)[kAutoDBChannelCount];

// The tables' accessors. Indexes outside their tables give 0 and change
// nothing (logged), as does a null out.
int ClearAutoDB();   // every table and binding zero; 1
int ResetAutoDB();   // the same
int RefreshAutoDBChannels();  // Resolve and Capture on every active channel; 1
int SetAutoDBTarget(int64_t index, int32_t kind, int32_t id);
int GetAutoDBTarget(AutoDBTargetRecord* out, int64_t index);
int SetAutoDBStep(int64_t index, int32_t type, const int32_t (&values)[kAutoDBStepValues]);
// out receives 17 words: the type, the flags, P0 to P14.
int GetAutoDBStep(int32_t* out, int64_t index);
// The first channel (lowest index) whose state has no Active bit, or -1
// when all 20 run: the one a start takes.
int FirstFreeAutoDBChannel();
// Starts the first channel whose state has no Active bit: the target, the
// eight step ids (stored untested) and durations, elapsed 0, state Active +
// Capture + Resolve. 1, with the channel's index in *channelOut when given;
// 0 when all 20 run.
int StartAutoDBChannel(int32_t target, const int32_t (&ids)[kAutoDBListLength],
                       const int32_t (&durations)[kAutoDBListLength], int* channelOut = nullptr);
// The channel and its binding zero; 1, or 0 for a channel outside 0-19.
int StopAutoDBChannel(int64_t channel);

// The walk over a channel's list: the step id at position p, or -1 where
// the list has ended: a position outside 0-7, or an id at or before it that
// is negative or beyond 9999 (no step record), ends it.
int32_t AutoDBListStep(const AutoDBChannelRecord& c, int64_t position);
// Whether the list from position 0 holds a step with the Looping flag, or
// one of the given type.
bool AutoDBListLoops(const AutoDBChannelRecord& c);
bool AutoDBListHolds(const AutoDBChannelRecord& c, int32_t type);
// Whether the channel's current step rests (is a looping one).
bool AutoDBCurrentStepLoops(const AutoDBChannelRecord& c);

// The chosen channels of a wait (a negative channel: all 20; above 19:
// none). Busy: any active one whose current step does not rest (all: any
// active one at all). Finish: Finished on those; whether any was marked.
bool AutoDBChannelsBusy(int32_t channel, int32_t all);
bool FinishAutoDBChannels(int32_t channel, int32_t all);
// The end of a typed message: Finished on every active channel whose list
// holds no looping step.
void FinishAutoDBChannelsAtMessageEnd();

// The flags of step id; 0 for an id outside 0-9999 (logged).
uint32_t AutoDBStepFlags(int64_t id);

// Stand slots: slot s is animated by a channel on target 50 + s; its 16
// part codes are words 1 to 16 of step record s (part k in word 1 + k),
// each 0 to 98, or -1 for none.
inline constexpr int kStandSlotCount = 20;
inline constexpr int kStandPartCount = 16;
inline constexpr int32_t kStandTargetBase = 50;
// Slots and parts out of range read 0 and write nothing.
int32_t GetStandPartCode(int slot, int part);
void SetStandPartCode(int slot, int part, int32_t value);
// Stores the codes (part x 100 + value, value 99 standing for -1) part by
// part, up to the first negative code; codes of part 16 and above are read
// and ignored. False, storing nothing, for a slot outside 0-19 (logged).
bool StoreStandPartCodes(int32_t slot, const int32_t* codes, int count);

struct AutoDBStepList {
  int32_t ids[kAutoDBListLength];
  int32_t durations[kAutoDBListLength];
};
// A slot's lists from its part codes. The full list: four layers (the
// placeholder step 2000 in place of each when `placeholder`), the extra
// step, the motion and closing steps, and the timing step 1020 for `length`
// steps when `timing` (the caller decides when it is due). The short list:
// the motion step and the closing step for `length` steps. The remaining
// places are -1.
AutoDBStepList BuildStandFullList(int32_t slot, bool placeholder, bool timing, int32_t length);
AutoDBStepList BuildStandShortList(int32_t slot, int32_t length);
// StartAutoDBChannel on the slot's target with the list (logged when all
// channels run).
int StartStandChannel(int32_t slot, const AutoDBStepList& list, int* channelOut = nullptr);

// The stored block: the 20 channels, targets 0 to 19 and steps 0 to 19,
// little-endian words, byte for byte as laid out above.
inline constexpr size_t kAutoDBStateSize =
    kAutoDBChannelCount * (sizeof(AutoDBChannelRecord) + sizeof(AutoDBTargetRecord) + sizeof(AutoDBStepRecord));
static_assert(kAutoDBStateSize == 4320);
void WriteAutoDBState(uint8_t* out);
// Check: whether a stored block can be taken, changing nothing: every
// channel's position must be 0 to 7 (a running channel never has another,
// and a free one is all zero).
// Targets and step ids are stored untested by a start, so any value there is
// one a running game may hold; out of range they end the list or do not
// resolve. Read: checks, then takes the whole block (1) with every binding
// to be built again, or leaves the channels as they were (0).
int CheckAutoDBState(const uint8_t* in, size_t size);
int ReadAutoDBState(const uint8_t* in, size_t size);

// One frame of one channel (0 to 19) or of all (a negative channel); 20
// and above do nothing. 1. Run by the frame step with -1 once a logic step,
// and once by a restore.
int UpdateAutoDBChannels(int32_t channel);

// Every channel, step and binding back to zero.
void ResetAnimChannels();
