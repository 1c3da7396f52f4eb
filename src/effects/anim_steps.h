// Inside the animation frame: a channel's target looked up for one frame,
// read and written word by word as if it were a Chr record, and the two
// picture steps of the stand slots. Internal to src/effects/.
#pragma once
#include <bit>
#include <cstdint>

#include "effects/anim_channels.h"

struct ChrRecord;

// Word positions of the record fields the steps use.
enum AnimTargetWord : int {
  kTargetSurface = 3,
  kTargetX = 6,
  kTargetY = 7,
  kTargetZ = 8,
  kTargetPriority = 9,
  kTargetSourceX = 11,
  kTargetSourceY = 12,
  kTargetSourceWidth = 13,
  kTargetSourceHeight = 14,
  kTargetAnchorX = 15,
  kTargetAnchorY = 16,
  kTargetScaleX = 17,
  kTargetScaleY = 18,
  kTargetShown = 23,
  kTargetChanged = 24,
  kTargetCentreX = 33,  // work values 0 and 1: the stand move's projection centre
  kTargetCentreY = 34,
};

// One frame's view of a target: a Chr's record, a Chr's 64 locals, or the
// register block from id on (each word through the checked register access:
// past 4999 it reads 0 and writes nothing).
struct AnimTarget {
  int32_t kind = 0, id = 0;
  ChrRecord* chr = nullptr;
  int32_t* locals = nullptr;
};
// The target of the binding as it is now: false when it did not resolve
// when built, or its Chr is gone since.
bool LookUpAnimTarget(const AutoDBBindingRecord& b, AnimTarget* out);
int32_t TargetWord(const AnimTarget& t, int word);
void SetTargetWord(const AnimTarget& t, int word, int32_t value);
inline float TargetFloat(const AnimTarget& t, int word) { return std::bit_cast<float>(TargetWord(t, word)); }
inline void SetTargetFloat(const AnimTarget& t, int word, float v) { SetTargetWord(t, word, std::bit_cast<int32_t>(v)); }

// The stand pictures' one-shot steps, in their first frame.
inline constexpr char kStandPlacementTable[] = "ch_pos";
void RunStandPicture(const AnimTarget& t, const AutoDBStepRecord& step);
void RunStandOverlay(const AnimTarget& t, const AutoDBStepRecord& step);
