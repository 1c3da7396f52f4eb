#include "progress/skip.h"

#include "progress/progress_state.h"

int32_t& SkipFlags = Progress.SkipFlags;
int32_t& SkipWord = Progress.SkipWord;
int32_t& BreakFlag = Progress.BreakFlag;
int32_t& PageBreakInterval = Progress.PageBreakInterval;

void UpdateSkipFlags(int32_t bits, int32_t op) {
  uint32_t f = static_cast<uint32_t>(SkipFlags);
  uint32_t b = static_cast<uint32_t>(bits);
  if (op == 1) {
    f |= b;
  } else if (op == 2) {
    f &= ~b;
  } else {
    f = b;
  }
  if (f & 0x4000000u) {
    f |= 0x8000008u;
  } else {
    f &= ~0x8000000u;
  }
  if (f & 0x400u) {
    f |= 0x808u;
  } else {
    f &= ~0x800u;
  }
  SkipFlags = static_cast<int32_t>(f);
}

void ResetSkipState() {
  SkipFlags = kSkipFlagsInitial;
  SkipWord = 0;
  BreakFlag = 0;
  PageBreakInterval = 0;
}
