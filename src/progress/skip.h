// The system mode word (skip and auto), the skip hot-key rules the input
// update runs once per logic step (through progress/skip_keys.h), the cancel
// step of a pending key stop and the page layer's frame break. The commands ISkipGet, ISkipSet and
// IGblPageMode are in progress/progress_commands.h.
#pragma once
#include <cstdint>

inline constexpr int32_t kSkipFlagsInitial = 0x01000100;
// SkipFlags bit: skipping is requested (the replay bit 0x2 is named with the
// replay guard, script/operands.h).
inline constexpr int32_t kSkipFlagRequest = 0x400;
// The words live in the page layer's state record (progress/progress_state.h).
extern int32_t& SkipFlags;
// Set only by restoring a state; while non-zero the engine paces as skipping.
extern int32_t& SkipWord;
// Set at page ends while skipping; the frame step ends its logic steps early.
extern int32_t& BreakFlag;
extern int32_t& PageBreakInterval;
// The IGblPageMode word: IPageStart ORs it into the flags of every page it starts.
extern int32_t& PageModeWord;

// op 1 ors the bits in, op 2 clears them, any other op replaces the word;
// then the active bits follow the requests (bit 0x8 is never cleared here).
void UpdateSkipFlags(int32_t bits, int32_t op);
// The same on a given word: the word it leaves.
uint32_t CombineSkipFlags(uint32_t flags, uint32_t bits, int32_t op);

// Puts these four words back as at program start (the rest of the page
// layer's record stays).
void ResetSkipState();

// More SkipFlags bits: skipping is active, auto mode is requested, active.
inline constexpr int32_t kSkipFlagActive = 0x800;
inline constexpr int32_t kSkipFlagAutoRequest = 0x4000000;
inline constexpr int32_t kSkipFlagAutoActive = 0x8000000;

// The rest of the word's bits.
inline constexpr int32_t kSkipFlagHeld = 0x4;          // the skip runs while the hold-to-skip button is held
inline constexpr int32_t kSkipFlagLatch = 0x8;         // a mode was just asked for: buttons cannot stop it yet
inline constexpr int32_t kSkipFlagKeysOn = 0x100;      // the skip hot keys work
inline constexpr int32_t kSkipFlagKeysOff = 0x200;     // ... unless this suspends them
inline constexpr int32_t kSkipFlagStopPending = 0x1000;     // a button stopped the skip: it ends at the next cancel step
inline constexpr int32_t kSkipFlagStopAtUnread = 0x20000;   // an unread page ends the skip
inline constexpr int32_t kSkipFlagStopAfterRead = 0x40000;  // an unread page after a read one ends it
inline constexpr int32_t kSkipFlagStopAtChoices = 0x200000; // a choice ends skip and auto mode
inline constexpr int32_t kSkipFlagAutoKeyOn = 0x1000000;      // the auto-mode button works
inline constexpr int32_t kSkipFlagAutoKeyExempt = 0x2000000;  // it no longer shields a running skip
inline constexpr int32_t kSkipFlagAutoStopPending = 0x10000000;  // a button stopped auto mode

// The skip hot-key step as a function of its inputs: the SkipFlags it leaves.
struct SkipHotKeyInputs {
  uint32_t skipFlags;
  int32_t keyEnable;                // MessageKeyEnable
  const int32_t* keyConfig;         // the nine MessageKeyConfig words
  uint32_t held, released;          // this step's masks
  uint32_t realHeld;                // the buttons held in real time (0 off the picture)
  bool blocked;                     // the message windows hidden, or the hot keys held off
  int32_t lockRegister;             // register 150
};
uint32_t SkipHotKeyStep(const SkipHotKeyInputs& in);
// Run on the engine's words: RunSkipHotKeys (progress/skip_keys.h).

// The cancel step: a pending button stop of auto mode, then of the skip,
// ends, and its stopping buttons leave the five masks of this step.
void CancelPendingStops();
