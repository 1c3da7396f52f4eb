#include "progress/skip.h"

#include "base/input_state.h"
#include "progress/progress_state.h"
#include "text/message_keys.h"

int32_t& SkipFlags = Progress.SkipFlags;
int32_t& SkipWord = Progress.SkipWord;
int32_t& BreakFlag = Progress.BreakFlag;
int32_t& PageBreakInterval = Progress.PageBreakInterval;
int32_t& PageModeWord = Progress.PageModeWord;

namespace {

constexpr uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// The hot-key rules on a working copy of the word; every change goes
// through the one combining routine.
struct HotKeys {
  uint32_t f;
  const SkipHotKeyInputs& in;

  bool Has(int32_t bit) const { return (f & U(bit)) != 0; }
  bool Enabled(int32_t bit) const { return (in.keyEnable & bit) != 0; }
  uint32_t Key(int word) const { return U(in.keyConfig[word]); }
  void Update(int32_t bits, int32_t op) { f = CombineSkipFlags(f, U(bits), op); }

  // A skip key's options: how unread pages and choices end the skip.
  void ApplyOptions(int32_t w) {
    if (w & 0x10000) {
      Update(kSkipFlagStopAtUnread | kSkipFlagStopAfterRead, 2);
    } else if (w & 0x20000) {
      Update(kSkipFlagStopAtUnread, 1);
      Update(kSkipFlagStopAfterRead, 2);
    } else if (w & 0x40000) {
      Update(kSkipFlagStopAtUnread, 2);
      Update(kSkipFlagStopAfterRead, 1);
    }
    if (w & 0x100000) {
      Update(kSkipFlagStopAtChoices, 2);
    } else if (w & 0x200000) {
      Update(kSkipFlagStopAtChoices, 1);
    }
  }
  void AutoOff() {
    Update(kSkipFlagAutoRequest, 2);
    Update(kSkipFlagAutoActive, 2);
  }
  bool SkipKeysWork() const { return Has(kSkipFlagKeysOn) && !Has(kSkipFlagKeysOff) && Enabled(kKeyEnableSkip) && !in.blocked; }

  // Rule 1: a skip-stop button held in real time stops the skip, unless a
  // skip key or the auto button is in use this step.
  bool StopSkipByButton() {
    if (!Has(kSkipFlagRequest) || Has(kSkipFlagStopPending) || !Enabled(kKeyEnableSkipStop) || in.lockRegister != 0 ||
        Has(kSkipFlagLatch) || (in.realHeld & Key(kKeySkipStop)) == 0)
      return false;
    const uint32_t used = in.held | in.released;
    for (int word = kKeySkipToggle1; word <= kKeySkipToggle3; ++word) {
      if (SkipKeysWork() && !Has(kSkipFlagHeld) && (used & Key(word))) return false;
    }
    if (Has(kSkipFlagAutoKeyOn) && !Has(kSkipFlagAutoKeyExempt) && Has(kSkipFlagAutoRequest) && Enabled(kKeyEnableAuto) &&
        !in.blocked && (used & Key(kKeyAutoToggle)))
      return false;
    Update(kSkipFlagStopPending, 1);
    return true;
  }
  // Rule 2: holding the hold-to-skip button starts a skip.
  bool StartHeldSkip() {
    if (!SkipKeysWork() || Has(kSkipFlagRequest) || Has(kSkipFlagHeld) || (in.held & Key(kKeySkipHeld)) == 0) return false;
    AutoOff();
    ApplyOptions(kHotKeyOptionWords[0]);
    Update(kSkipFlagHeld, 1);
    Update(kSkipFlagRequest, 1);
    return true;
  }
  // Rule 3: letting it go stops that skip.
  bool EndHeldSkip() {
    if (!SkipKeysWork() || !Has(kSkipFlagRequest) || !Has(kSkipFlagHeld) || (in.held & Key(kKeySkipHeld)) != 0) return false;
    Update(kSkipFlagHeld, 2);
    Update(kSkipFlagStopPending, 1);
    return true;
  }
  // Rules 4 to 6: a skip toggle released starts a skip with its options.
  bool StartToggledSkip() {
    if (!SkipKeysWork() || Has(kSkipFlagRequest)) return false;
    for (int word = kKeySkipToggle1; word <= kKeySkipToggle3; ++word) {
      if ((in.released & Key(word)) == 0) continue;
      AutoOff();
      ApplyOptions(kHotKeyOptionWords[word - kKeySkipHeld]);
      Update(kSkipFlagRequest, 1);
      return true;
    }
    return false;
  }
  // Rule 7: an auto-stop button held in real time stops auto mode.
  bool StopAutoByButton() {
    if (!Has(kSkipFlagAutoRequest) || Has(kSkipFlagAutoStopPending) || !Enabled(kKeyEnableAutoStop) ||
        in.lockRegister != 0 || Has(kSkipFlagHeld) || Has(kSkipFlagLatch) || (in.realHeld & Key(kKeyAutoStop)) == 0)
      return false;
    Update(kSkipFlagAutoStopPending, 1);
    return true;
  }
  // Rule 8: the auto button released starts auto mode, or ends a skip.
  bool ToggleAuto() {
    if (!Has(kSkipFlagAutoKeyOn) || Has(kSkipFlagAutoRequest) || !Enabled(kKeyEnableAuto) || in.blocked ||
        (in.released & Key(kKeyAutoToggle)) == 0)
      return false;
    if (Has(kSkipFlagActive)) {
      Update(kSkipFlagRequest, 2);
      Update(kSkipFlagActive, 2);
    } else {
      Update(kSkipFlagAutoRequest, 1);
    }
    return true;
  }
  // The latch goes once one enabled key group has none of its buttons held
  // (a group without buttons never has one held); the three skip toggles
  // are groups of their own.
  void ReleaseLatch() {
    if (!Has(kSkipFlagLatch)) return;
    auto none = [&](int word) { return (in.realHeld & Key(word)) == 0; };
    bool clear = false;
    if (Enabled(kKeyEnableSkip)) clear = none(kKeySkipToggle1) || none(kKeySkipToggle2) || none(kKeySkipToggle3);
    if (Enabled(kKeyEnableAuto) && none(kKeyAutoToggle)) clear = true;
    if (Enabled(kKeyEnableSkipStop) && none(kKeySkipStop)) clear = true;
    if (Enabled(kKeyEnableAutoStop) && none(kKeyAutoStop)) clear = true;
    // Directly: the combining routine would set the latch again while a
    // request stands.
    if (clear) f &= ~U(kSkipFlagLatch);
  }
};

}  // namespace

uint32_t CombineSkipFlags(uint32_t f, uint32_t bits, int32_t op) {
  if (op == 1) {
    f |= bits;
  } else if (op == 2) {
    f &= ~bits;
  } else {
    f = bits;
  }
  if (f & U(kSkipFlagAutoRequest)) {
    f |= U(kSkipFlagAutoActive | kSkipFlagLatch);
  } else {
    f &= ~U(kSkipFlagAutoActive);
  }
  if (f & U(kSkipFlagRequest)) {
    f |= U(kSkipFlagActive | kSkipFlagLatch);
  } else {
    f &= ~U(kSkipFlagActive);
  }
  return f;
}

void UpdateSkipFlags(int32_t bits, int32_t op) {
  SkipFlags = static_cast<int32_t>(CombineSkipFlags(U(SkipFlags), U(bits), op));
}

uint32_t SkipHotKeyStep(const SkipHotKeyInputs& in) {
  HotKeys k{in.skipFlags, in};
  // The first rule that acts ends the list (rule 1 vetoed goes on).
  k.StopSkipByButton() || k.StartHeldSkip() || k.EndHeldSkip() || k.StartToggledSkip() || k.StopAutoByButton() ||
      k.ToggleAuto();
  k.ReleaseLatch();
  return k.f;
}

void CancelPendingStops() {
  auto removeButtons = [](uint32_t buttons) {
    for (uint32_t& m : LogicalButtons) m &= ~buttons;
  };
  if (SkipFlags & kSkipFlagAutoStopPending) {
    SkipFlags &= ~(kSkipFlagAutoStopPending | kSkipFlagAutoActive | kSkipFlagAutoRequest | kSkipFlagLatch);
    removeButtons(U(MessageKeyConfig[kKeyAutoStop]));
  }
  if (SkipFlags & kSkipFlagStopPending) {
    SkipFlags &= ~(kSkipFlagStopPending | kSkipFlagActive | kSkipFlagRequest | kSkipFlagLatch);
    removeButtons(U(MessageKeyConfig[kKeySkipStop]));
  }
}

void ResetSkipState() {
  SkipFlags = kSkipFlagsInitial;
  SkipWord = 0;
  BreakFlag = 0;
  PageBreakInterval = 0;
}
