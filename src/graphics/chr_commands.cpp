/*
 * Carries out the script commands that make, change, copy and free Chr records. Most of them read
 * their operands from the cursor, stop if ReplayGuard says so, and then look up the record and
 * store the new values, so the operands are consumed even when nothing is done. Many set the
 * record's changed flag, some of them just when a value differs or the Chr is shown. The timed
 * commands share the record's waitCounter and hold the script through VmStatus, counting down each
 * time the command runs again.
 */
#include "graphics/chr_commands.h"

#include <cstring>

#include "base/arith.h"
#include "base/checked.h"
#include "base/debug_log.h"
#include "effects/effects_view.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "script/operands.h"
#include "script/chr_scripts.h"
#include "script/reg_commands.h"
#include "script/registers.h"
#include "text/text_view.h"

namespace {

constexpr int32_t kScaleOne = 65536;       // the default denominator of the scale commands
constexpr int32_t kStepMs = 16;            // a logic step in the wait counters
constexpr int32_t kKeepValue = INT32_MIN;  // CSrcC: 0x80000000 keeps the field
constexpr int32_t kWhitenBase = 511;       // CTone above 255: tone 511 - value toward white
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kReadOp = 255;           // CDrawMode and CExtPrm: read into a register
constexpr int32_t kExtDrawRelease = -1;    // CExtDraw: release the slot
constexpr int32_t kExtDrawParamLast = 18;  // P0 to P18
constexpr int kChrWorkCount = 4;
// The record's words CCopy and CCopyReg take: 0 to 22 (through the scales
// and the three words after them) and 28 to 38 (tone to the two words after
// the work values): everything but shown, changed, the extended mode and
// slot, the clip index and the script part.
constexpr int kCopyFirstEnd = 23;
constexpr int kCopySecondFirst = 28, kCopySecondEnd = 39;
constexpr int kCopyWords = kCopyFirstEnd + (kCopySecondEnd - kCopySecondFirst);  // 34
static_assert(kCopyWords == 34, "the copy commands take 34 words");
// CDrawMode's operations.
enum : int32_t { kBitsSet = 0, kBitsOr = 1, kBitsClear = 2, kBitsAnd = 3 };
// COvl's kinds.
enum : int32_t { kOvlNormal = 0, kOvlOverlay = 1, kOvlFollowing = 2 };

// Asks for the same command to run again and yields; the timed commands rely on that rerun to
// count their hold down.
void Wait() { VmStatus |= kVmRepeat | kVmYield; }

// The product is formed in 64 bits and then clamped: 10 steps give 160, while 134217728 steps
// would give 2147483648 and become INT32_MAX.
int32_t StepsToMs(int32_t n) {
  const int64_t ms = static_cast<int64_t>(n) * kStepMs;
  return ms > INT32_MAX ? INT32_MAX : ms < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ms);
}

// num / den in single precision; false (with a DebugLog line) for den 0,
// which would make an infinite or NaN scale.
bool FloatRatio(const char* command, int32_t num, int32_t den, float* out) {
  // On failure *out keeps its old value, so a caller must test the result or know that den is not
  // 0.
  if (den == 0) {
    DebugLog(0, kLogScript, "%s: denominator 0, the scales stay\n", command);
    return false;
  }
  *out = static_cast<float>(num) / static_cast<float>(den);
  return true;
}

// CSrc's change: position always, size unless w is 0. True when a stored
// value differs.
bool SetSource(ChrRecord& c, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  // The comparison has to come before the stores, or every call would report no difference.
  bool differs = c.sourceX != sx || c.sourceY != sy;
  c.sourceX = sx;
  c.sourceY = sy;
  // A zero w keeps both width and height, so h is ignored in that case even if it is not 0.
  if (w != 0) {
    differs = differs || c.sourceWidth != w || c.sourceHeight != h;
    c.sourceWidth = w;
    c.sourceHeight = h;
  }
  return differs;
}

// CSrcC's change: each field unless its operand is 0x80000000.
bool SetSourceAndAnchor(ChrRecord& c, const int32_t (&v)[6]) {
  // The order of the pointers must match the order in which the callers read the six operands into
  // v.
  int32_t* fields[6] = {&c.sourceX, &c.sourceY, &c.sourceWidth, &c.sourceHeight, &c.anchorX, &c.anchorY};
  bool differs = false;
  for (int i = 0; i < 6; ++i) {
    if (v[i] == kKeepValue) continue;
    differs = differs || *fields[i] != v[i];
    *fields[i] = v[i];
  }
  return differs;
}

// The timed source commands: the change at the first step, then the
// script held for n steps on the Chr's wait counter.
template <class Change>
void TimedChange(ChrRecord& c, int32_t n, Change change) {
  // A negative n cancels any hold in progress and makes no change.
  if (n < 0) {
    c.waitCounter = 0;
    return;
  }
  // A counter above 0 means the change has already been made, so this run just counts. With n = 3
  // the first run sets 48 and waits, the next two leave 32 and 16 and wait, and the fourth reaches
  // 0 and lets the script go on.
  if (c.waitCounter > 0) {
    c.waitCounter -= kStepMs;
    if (c.waitCounter > 0) Wait();
    return;
  }
  change();
  c.waitCounter = StepsToMs(n);
  // With n = 0 the counter is 0, so the change is made and the script continues without a hold.
  if (c.waitCounter > 0) Wait();
}

// The running context for a negative id.
ChrRecord* ContextChr(int32_t ch) { return ch < 0 ? VmState.contextChr : GetChr(ch); }

}  // namespace

bool IsChrValueOp(int32_t op) { return IsValueOpCode(op); }

// Mode 0 selects by dirtyGroups, mode 1 by redrawGroups, and any other mode takes every sprite;
// the main context lies outside the loop. A positive value shows, 0 hides, and a negative value
// restores the state on the Chr's show stack.
int ShowChrGroup(int32_t mode, uint32_t bits, int32_t value, int32_t push) {
  for (int32_t id = 0; id < kSpriteChrCount; ++id) {
    ChrRecord* c = ChrAt(id);
    if (!c) continue;
    if ((mode == 0 && !(c->dirtyGroups & bits)) || (mode == 1 && !(c->redrawGroups & bits))) continue;
    int32_t shown = value > 0 ? 1 : 0;
    if (value < 0) {
      // With an empty stack there is nothing to restore, so the current state stands.
      shown = c->shown;
      if (c->showDepth > 0 && c->showDepth <= kShowStackDepth) shown = c->showStack[--c->showDepth];
    }
    // The push follows the pop and saves the state from before this call. With value -1 and push
    // set, a Chr that is shown with a saved 0 ends up hidden with a saved 1, so the two states
    // swap.
    if (push) PushChrShown(*c);
    // The stack may have moved even when the state stays the same; changed is set just for a real
    // switch.
    if (shown != c->shown) {
      c->shown = shown;
      c->changed = 1;
    }
  }
  return 1;
}

void RunChangeZ(OperandCursor* cursor) {
  int32_t ch = -1, z = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &z);
  if (ReplayGuard()) return;
  // Stores z without setting changed, in contrast to CPosZ on a shown Chr.
  if (ChrRecord* c = GetChr(ch)) c->z = z;
}

void RunCUpdate(OperandCursor* cursor) {
  int32_t ch = -1;
  GetNumberParam(cursor, &ch);
  if (ReplayGuard()) return;
  if (ChrRecord* c = GetChr(ch)) c->changed = 1;
}

void RunCShow(OperandCursor* cursor) {
  int32_t ch = -1, value = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &value);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c || c->shown == value) return;
  // The operand is stored as given, not reduced to 0 or 1 as ShowChrGroup does.
  c->shown = value;
  c->changed = 1;
}

void RunCShowGroup(OperandCursor* cursor) {
  int32_t mode = 0, bits = 0, value = 0, push = 0;
  GetNumberParam(cursor, &mode);
  GetNumberParam(cursor, &bits);
  GetNumberParam(cursor, &value);
  GetNumberParam(cursor, &push);
  if (ReplayGuard()) return;
  ShowChrGroup(mode, static_cast<uint32_t>(bits), value, push);
}

void RunCDrawMode(OperandCursor* cursor) {
  int32_t ch = -1, bits = 0, op = kBitsSet;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &bits);
  GetNumberParam(cursor, &op);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  if (c->shown > 0) c->changed = 1;
  const uint32_t b = static_cast<uint32_t>(bits);
  // With 0110 stored and 0011 as the operand, set gives 0011, or gives 0111, clear gives 0100 and
  // and gives 0010.
  switch (op) {
    case kBitsSet: c->drawModeBits = b; break;
    case kBitsOr: c->drawModeBits |= b; break;
    case kBitsClear: c->drawModeBits &= ~b; break;
    case kBitsAnd: c->drawModeBits &= b; break;
    case kReadOp:
      // For a read, bits is the number of the register to fill instead of a mask, and a negative
      // number writes nothing.
      if (bits >= 0) SetRegister(bits, static_cast<int32_t>(c->drawModeBits));
      break;
    default: break;
  }
}

void RunCPos(OperandCursor* cursor) {
  int32_t ch = -1;
  GetNumberParam(cursor, &ch);
  // The record is needed before the remaining operands are read because its current position
  // supplies their defaults. ChrAt keeps this early look-up out of the log; the GetChr after the
  // replay test does the logging.
  ChrRecord* c = ch >= 0 && ch < kChrCount ? ChrAt(ch) : nullptr;
  int32_t x = c ? c->x : 0, y = c ? c->y : 0, z = c ? c->z : 0, priority = c ? c->priority : 0;
  int32_t num = 0, den = 0;
  GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &y);
  GetNumberParam(cursor, &z);
  GetNumberParam(cursor, &priority);
  GetNumberParam(cursor, &num);
  GetNumberParam(cursor, &den);
  if (ReplayGuard()) return;
  c = GetChr(ch);
  if (!c) return;
  float factor = c->positionFactor;
  // A zero in either operand keeps the current factor, which also rules out a division by zero; 1
  // and 2 give 0.5.
  if (num != 0 && den != 0) factor = static_cast<float>(num) / static_cast<float>(den);
  // Repeating the current position returns before the mark, so it does not set changed.
  if (x == c->x && y == c->y && z == c->z && priority == c->priority && factor == c->positionFactor) return;
  if (c->shown > 0) c->changed = 1;
  c->x = x;
  c->y = y;
  c->z = z;
  c->positionFactor = factor;
  c->priority = priority;
}

void RunCPosZ(OperandCursor* cursor) {
  // The coordinates default to 0 here, not to the current position as in CPos.
  int32_t ch = -1, x = 0, y = 0, z = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &y);
  GetNumberParam(cursor, &z);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c || (x == c->x && y == c->y && z == c->z)) return;
  // Any nonzero shown counts, so a negative value marks the Chr too, unlike the test for above 0
  // in CPos.
  if (c->shown != 0) c->changed = 1;
  c->x = x;
  c->y = y;
  c->z = z;
}

void RunCPosM(OperandCursor* cursor) {
  int32_t ch = -1, mask = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &mask);
  ChrRecord* c = ch >= 0 && ch < kChrCount ? ChrAt(ch) : nullptr;
  // These defaults are the current values, and the array order fixes which mask bit belongs to
  // which field: x, y, z, priority.
  int32_t v[4] = {c ? c->x : 0, c ? c->y : 0, c ? c->z : 0, c ? c->priority : 0};
  int32_t num = 0, den = 0;
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &num);
  GetNumberParam(cursor, &den);
  if (ReplayGuard()) return;
  c = GetChr(ch);
  if (!c) return;
  // The mark does not depend on the mask or on whether a value differs.
  if (c->shown > 0) c->changed = 1;
  int32_t* fields[4] = {&c->x, &c->y, &c->z, &c->priority};
  // Bits 0 to 3 set, then bits 4 to 7 add.
  for (int i = 0; i < 4; ++i)
    if (mask & (1 << i)) *fields[i] = v[i];
  // Mask 0x21 sets x and adds to y. With both bits of one field set, as in 0x11, the add works on
  // the value just set: an x operand of 10 gives 20.
  for (int i = 0; i < 4; ++i)
    if (mask & (0x10 << i)) *fields[i] = WrapAdd(*fields[i], v[i]);
  if (num != 0 && den != 0) c->positionFactor = static_cast<float>(num) / static_cast<float>(den);
}

void RunCDrawSurf(OperandCursor* cursor) {
  int32_t ch = -1, surface = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &surface);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  // Naming the surface already in use is no change and leaves the flag alone.
  if (!c || c->destSurface == surface) return;
  c->destSurface = surface;
  c->changed = 1;
}

void RunCGroup(OperandCursor* cursor) {
  int32_t ch = -1, dirty = 0, redraw = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &dirty);
  GetNumberParam(cursor, &redraw);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  // The casts keep the bit pattern, so a negative operand is a mask with its top bit set. A mask
  // of 0 takes the Chr out of the matching group selection in ShowChrGroup.
  c->dirtyGroups = static_cast<uint32_t>(dirty);
  c->redrawGroups = static_cast<uint32_t>(redraw);
}

void RunCSurf(OperandCursor* cursor) {
  int32_t ch = -1, surface = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &surface);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c || c->sourceSurface == surface) return;
  c->sourceSurface = surface;
  c->changed = 1;
}

void RunCSrc(OperandCursor* cursor) {
  int32_t ch = -1, sx = 0, sy = 0, w = 0, h = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &sx);
  GetNumberParam(cursor, &sy);
  GetNumberParam(cursor, &w);
  GetNumberParam(cursor, &h);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  // The mark depends on a differing value alone and is set for a hidden Chr as well.
  if (c && SetSource(*c, sx, sy, w, h)) c->changed = 1;
}

void RunCReduct(OperandCursor* cursor) {
  int32_t ch = -1, num = 0, den = kScaleOne;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &num);
  GetNumberParam(cursor, &den);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  float scale = 0.0f;
  // The Chr is tested first, so a missing one adds no denominator message. With the default
  // denominator, a num of 32768 gives a scale of 0.5 on all three axes.
  if (!c || !FloatRatio("CReduct", num, den, &scale)) return;
  c->scaleX = c->scaleY = c->scaleZ = scale;
  c->changed = 1;
}

void RunCTone(OperandCursor* cursor) {
  int32_t ch = -1, value = kUntoned;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &value);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  if (value <= kUntoned) {
    c->tone = value;
    c->toneColour = 0;  // darken toward black
  } else {
    // The range above 255 runs backwards: 256 gives tone 255, which is untoned, 300 gives 211 and
    // 511 gives 0.
    c->tone = WrapSub(kWhitenBase, value);
    c->toneColour = kWhite;  // whiten
  }
  c->changed = 1;
}

void RunCMove(OperandCursor* cursor) {
  int32_t ch = -1, dx = 0, dy = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &dx);
  GetNumberParam(cursor, &dy);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  // A move by nothing is dropped here, so it does not mark the Chr.
  if (!c || (dx == 0 && dy == 0)) return;
  if (c->shown != 0) c->changed = 1;
  // WrapAdd makes a sum past the 32-bit range wrap around, where plain signed addition would be
  // undefined.
  c->x = WrapAdd(c->x, dx);
  c->y = WrapAdd(c->y, dy);
}

void RunCAlpha(OperandCursor* cursor) {
  int32_t ch = -1, alpha = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &alpha);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  c->alpha = alpha;
  // Setting an alpha also selects alpha blending, replacing whatever blend mode the Chr had;
  // CAlphaM is the command that chooses the mode.
  c->blendMode = kBlendAlpha;
  c->changed = 1;
}

void RunCCKey(OperandCursor* cursor) {
  int32_t ch = -1, key = static_cast<int32_t>(kNoColourKey);
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &key);
  if (ReplayGuard()) return;
  // The key is stored without setting changed.
  if (ChrRecord* c = GetChr(ch)) c->colourKey = static_cast<uint32_t>(key);
}

// Accepted; no visible effect (the Chr is not marked changed, unlike CUpdate).
void RunCRedraw(OperandCursor* cursor) { GetNumberParam(cursor, nullptr); }

void RunCReductXY(OperandCursor* cursor) {
  int32_t ch = -1;
  GetNumberParam(cursor, &ch);
  ChrRecord* c = ch >= 0 && ch < kChrCount ? ChrAt(ch) : nullptr;
  // The defaults are the current scales in 16.16, truncated.
  auto fixed = [](float s) { return FloatToInt32(static_cast<double>(s) * kScaleOne); };
  // A scale of 0.5 becomes 32768 and returns to 0.5 when divided by the default denominator. The
  // defaults fit that denominator alone: with den 100, an omitted scale of 1 would come out as
  // 65536 / 100 = 655.36.
  int32_t sx = c ? fixed(c->scaleX) : 0, sy = c ? fixed(c->scaleY) : 0, sz = c ? fixed(c->scaleZ) : 0;
  int32_t den = kScaleOne;
  GetNumberParam(cursor, &sx);
  GetNumberParam(cursor, &sy);
  GetNumberParam(cursor, &sz);
  GetNumberParam(cursor, &den);
  if (ReplayGuard()) return;
  c = GetChr(ch);
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (!c || !FloatRatio("CReductXY", sx, den, &x)) return;
  // The first ratio has shown that den is not 0, so these two cannot fail and their results need
  // no test.
  FloatRatio("CReductXY", sy, den, &y);
  FloatRatio("CReductXY", sz, den, &z);
  c->scaleX = x;
  c->scaleY = y;
  c->scaleZ = z;
  c->changed = 1;
}

void RunCSrcA(OperandCursor* cursor) {
  int32_t ch = -1, n = 0, sx = 0, sy = 0, w = 0, h = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &n);
  GetNumberParam(cursor, &sx);
  GetNumberParam(cursor, &sy);
  GetNumberParam(cursor, &w);
  GetNumberParam(cursor, &h);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  // The lambda captures locals by reference, which works because TimedChange calls it before
  // returning and does not keep it. On the runs that count the hold down it is not called.
  TimedChange(*c, n, [&] {
    if (SetSource(*c, sx, sy, w, h)) c->changed = 1;
  });
}

void RunCToneC(OperandCursor* cursor) {
  int32_t ch = -1, colour = 0, tone = kUntoned;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &colour);
  GetNumberParam(cursor, &tone);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  // The tone is stored as given together with its own colour; the 511 - value conversion of CTone
  // does not apply.
  c->tone = tone;
  c->toneColour = static_cast<uint32_t>(colour);
  c->changed = 1;
}

void RunCAlphaM(OperandCursor* cursor) {
  int32_t ch = -1, alpha = 0, mode = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &alpha);
  GetNumberParam(cursor, &mode);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  // Any other mode falls back to an opaque copy, and the alpha operand is then ignored.
  if (mode == kBlendAlpha || mode == kBlendAdd || mode == kBlendSubtract) {
    c->alpha = alpha;
    c->blendMode = mode;
  } else {
    c->alpha = 256;  // as CMake makes it: opaque
    c->blendMode = kBlendCopy;
  }
  c->changed = 1;
}

void RunCSrcC(OperandCursor* cursor) {
  int32_t ch = -1;
  // Starting from the keep value makes an omitted operand leave its field alone, the same as
  // passing 0x80000000.
  int32_t v[6] = {kKeepValue, kKeepValue, kKeepValue, kKeepValue, kKeepValue, kKeepValue};
  GetNumberParam(cursor, &ch);
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (c && SetSourceAndAnchor(*c, v)) c->changed = 1;
}

void RunCSrcAC(OperandCursor* cursor) {
  int32_t ch = -1, n = 0;
  int32_t v[6] = {kKeepValue, kKeepValue, kKeepValue, kKeepValue, kKeepValue, kKeepValue};
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &n);
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  TimedChange(*c, n, [&] {
    // Marks the Chr on the run that makes the change, and then just if one of the six fields
    // differs.
    if (SetSourceAndAnchor(*c, v)) c->changed = 1;
  });
}

void RunCClip(OperandCursor* cursor) {
  int32_t ch = -1;
  GfxRect r = {};
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &r.left);
  GetNumberParam(cursor, &r.top);
  GetNumberParam(cursor, &r.right);
  GetNumberParam(cursor, &r.bottom);
  if (ReplayGuard()) return;
  // The first operand goes to FindClipRect with the rectangle; this command itself neither looks
  // up nor marks a Chr.
  FindClipRect(ch, r);
}

void RunCExtDraw(OperandCursor* cursor) {
  int32_t ch = -1, mode = kExtDrawRelease;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &mode);
  if (ReplayGuard()) return;
  // A mode past the table would call past the BlitTable's routines.
  if (mode < kExtDrawRelease || mode >= kExtDrawModeCount) {
    DebugLog(0, kLogScript, "CExtDraw: mode %d is not -1 to %d\n", mode, kExtDrawModeCount - 1);
    return;
  }
  // A missing Chr has a meaning for the release below, so it is looked up without a log line.
  ChrRecord* c = ch >= 0 && ch < kChrCount ? ChrAt(ch) : nullptr;
  if (mode == kExtDrawRelease) {
    if (!c) {
      // Releasing without an existing Chr, as with an id of -1, applies to the slots as a whole
      // instead of one Chr's.
      PurgeExtDrawSlots();
      return;
    }
    // The slot number must be used before the next line clears it, or the slot to free would be
    // lost.
    FreeExtDrawSlot(c->extDrawSlot);
    c->extDrawSlot = 0;
    c->extDrawMode = 0;
    c->changed = 1;
    return;
  }
  if (!c) return;
  c->extDrawSlot = AllocExtDrawSlot(ch);
  // The field holds mode + 1 because 0 stands for basic drawing, so mode 0 is stored as 1.
  c->extDrawMode = mode + 1;
  c->changed = 1;
}

void RunCExtPrm(OperandCursor* cursor) {
  int32_t ch = -1, n = 0, value = 0, op = ValueOpSet;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &n);
  GetNumberParam(cursor, &value);
  GetNumberParam(cursor, &op);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  // The range is tested before the choice between reading and writing, so it guards both calls
  // below.
  if (n < 0 || n > kExtDrawParamLast) {
    DebugLog(0, kLogScript, "CExtPrm: parameter %d is not 0 to %d\n", n, kExtDrawParamLast);
    return;
  }
  if (op == kReadOp) {
    // For a read, value is the register that receives the parameter, and the Chr is not marked
    // because nothing about it changed.
    SetRegister(value, AccessExtDrawParam(c->extDrawSlot, n, 0, kReadOp));
    return;
  }
  AccessExtDrawParam(c->extDrawSlot, n, value, op);
  c->changed = 1;
}

void RunCOvl(OperandCursor* cursor) {
  // The default kind of -1 matches no case, so leaving it out keeps the layer.
  int32_t ch = -1, kind = -1, followed = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &kind);
  GetNumberParam(cursor, &followed);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  switch (kind) {
    case kOvlNormal: c->layer = kLayerNormal; break;
    case kOvlOverlay: c->layer = kLayerOverlay; break;
    case kOvlFollowing:
      c->layer = kLayerFollowing;
      // The followed id is stored for this kind alone; the other kinds leave the earlier id in the
      // record.
      c->followedChr = followed;
      break;
    default: break;
  }
}

void RunCCell(OperandCursor* cursor) {
  int32_t ch = -1, cell = 0, surface = -1;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &cell);
  GetNumberParam(cursor, &surface);
  if (ReplayGuard()) return;
  SetChrCell(ch, cell, surface);
}

void RunCCellA(OperandCursor* cursor) {
  int32_t ch = -1, cell = 0, n = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &cell);
  GetNumberParam(cursor, &n);
  GetNumberParam(cursor, nullptr);  // accepted, not read
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  // The same countdown as in TimedChange: with n = 2 the first run sets 32 and waits, the second
  // leaves 16 and waits, and the third reaches 0 and goes on.
  if (c->waitCounter > 0) {
    c->waitCounter -= kStepMs;
    if (c->waitCounter > 0) Wait();
    return;
  }
  // A negative n gives a counter below 0, which causes no hold, and the next run starts afresh;
  // the cell is still set.
  c->waitCounter = StepsToMs(n);
  SetChrCell(ch, cell, -1);
  if (c->waitCounter > 0) Wait();
}

void RunCCopy(OperandCursor* cursor) {
  int32_t dst = -1, src = -1;
  GetNumberParam(cursor, &dst);
  GetNumberParam(cursor, &src);
  ChrRecord* d = GetChr(dst);
  ChrRecord* s = GetChr(src);
  // Both records must exist, or nothing is copied.
  if (!d || !s) return;
  // Going through words moves the float fields bit for bit. Words 23 to 27 are skipped, so the
  // destination keeps its own shown and changed flags, extended drawing and clip index.
  for (int w = 0; w < kCopyFirstEnd; ++w) SetChrWord(*d, w, GetChrWord(*s, w));
  for (int w = kCopySecondFirst; w < kCopySecondEnd; ++w) SetChrWord(*d, w, GetChrWord(*s, w));
}

void RunCCopyReg(OperandCursor* cursor) {
  int32_t reg = -1, ch = -1;
  GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &ch);
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  // All 34 registers inside the file, or none written.
  if (reg < 0 || static_cast<int64_t>(reg) + kCopyWords > kRegisterCount) {
    // The index logged is the one that lies outside: reg itself when negative, otherwise reg + 33,
    // the last register the copy would reach.
    LogBadIndex("RegisterFile", static_cast<int64_t>(reg) + (reg < 0 ? 0 : kCopyWords - 1), kRegisterCount);
    return;
  }
  int32_t r = reg;
  // The registers are filled without a gap: word 22 goes to reg + 22 and word 28 to reg + 23. The
  // float words arrive as their bit patterns, not as rounded numbers.
  for (int w = 0; w < kCopyFirstEnd; ++w) RegisterFile[r++] = GetChrWord(*c, w);
  for (int w = kCopySecondFirst; w < kCopySecondEnd; ++w) RegisterFile[r++] = GetChrWord(*c, w);
}

void RunCWrk(OperandCursor* cursor) {
  int32_t ch = -1, n = 0, value = 0, op = ValueOpSet;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &n);
  GetNumberParam(cursor, &value);
  GetNumberParam(cursor, &op);
  if (ReplayGuard()) return;
  // Ids past the main context are dropped here without a log line, before ContextChr could pass
  // them to GetChr.
  if (ch > kMainContextId || n < 0 || n >= kChrWorkCount) return;
  ChrRecord* c = ContextChr(ch);
  if (!c) return;
  // An op that is no value operation makes this a read, where value names the register that
  // receives the work value and a negative one writes nothing.
  if (IsChrValueOp(op)) {
    c->work[n] = ApplyValueOp(op, c->work[n], value);
  } else if (value >= 0) {
    SetRegister(value, c->work[n]);
  }
}

void RunCLWrk(OperandCursor* cursor) {
  int32_t ch = -1, n = 0, value = 0, op = ValueOpSet;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &n);
  GetNumberParam(cursor, &value);
  GetNumberParam(cursor, &op);
  if (ReplayGuard()) return;
  if (ch > kMainContextId) return;
  // The locals are addressed by context id, so no Chr record is looked up and its existence is not
  // tested here.
  const int32_t context = ch < 0 ? VmState.contextId : ch;
  if (n < 0 || n >= kLocalCount) {
    LogBadIndex("LocalVariables", n, kLocalCount);
    return;
  }
  if (IsChrValueOp(op)) {
    SetLocal(context, n, ApplyValueOp(op, GetLocal(context, n), value));
  } else if (value >= 0) {
    SetRegister(value, GetLocal(context, n));
  }
}

void RunCAdjMsg(OperandCursor* cursor) {
  int32_t ch = -1, x = 0, y = 0;
  GetNumberParam(cursor, &ch);
  GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &y);
  if (ReplayGuard()) return;
  ChrRecord* c = GetChr(ch);
  if (!c) return;
  // The factor applies to the distance from the given origin, while the size below doubles in both
  // cases. With x = 10 and sourceX = 25, factor 2 gives 10 + 15 * 2 = 40 and factor 1 leaves 25.
  const int32_t f = SmoothTextOffNow() ? 1 : 2;
  c->sourceX = WrapAdd(x, WrapMul(WrapSub(c->sourceX, x), f));
  c->sourceY = WrapAdd(y, WrapMul(WrapSub(c->sourceY, y), f));
  c->sourceWidth = WrapMul(c->sourceWidth, 2);
  c->sourceHeight = WrapMul(c->sourceHeight, 2);
}

// --- Chr lifecycle commands.

namespace {

// True while a sprite's script is running; the main context, with id 1500, falls outside the
// range.
bool RunningAnimContext() { return VmState.contextId >= 0 && VmState.contextId < kSpriteChrCount; }

// The main context (1500) is the interpreter's: scripts make and delete
// only the sprites 0 to 1499 (larger ids are refused by the table itself).
bool RefusedMainContext(const char* command, int32_t id) {
  if (id != kMainContextId) return false;
  DebugLog(0, kLogScript, "%s: Chr %d is the main context\n", command, id);
  return true;
}

void MakeChr(int32_t id, int32_t surface, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y,
             int32_t z, int32_t priority) {
  // CreateChr has to come first because it resets the record; fields not assigned below keep what
  // it gave them.
  ChrRecord* c = CreateChr(id);
  if (!c) return;
  c->sourceSurface = surface;
  c->x = x;
  c->y = y;
  c->z = z;
  c->priority = priority;
  c->sourceX = sx;
  c->sourceY = sy;
  c->sourceWidth = w;
  c->sourceHeight = h;
  // Replaces the creation default of 255, and matches the value CAlphaM stores for an opaque copy.
  c->alpha = 256;
}

}  // namespace

void RunCChk(OperandCursor* cursor) {
  int32_t reg = -1, ch = 0;
  GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &ch);
  if (ReplayGuard() || reg < 0) return;
  // A negative id answers with the running context's own id, an existing Chr with its id and a
  // missing one with -1. ChrAt is used because a missing Chr is an ordinary answer here, not worth
  // a log line.
  int32_t v = ch < 0 ? VmState.contextId : !ChrAt(ch) ? -1 : ch;
  SetRegister(reg, v);
}

void RunCMake(OperandCursor* cursor) {
  int32_t v[10] = {};
  // The operands arrive in MakeChr's parameter order, and omitted ones stay 0, including the id.
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  if (ReplayGuard() || RefusedMainContext("CMake", v[0])) return;
  MakeChr(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
}

void RunCMakeZ(OperandCursor* cursor) {
  int32_t v[9] = {};
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  if (ReplayGuard() || RefusedMainContext("CMakeZ", v[0])) return;
  // One operand fewer than CMake: the ninth is z, and the priority is fixed at 0.
  MakeChr(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], 0);
}

void RunCErase(OperandCursor* cursor) {
  int32_t ch = -1;
  GetNumberParam(cursor, &ch);
  if (ReplayGuard() || RefusedMainContext("CErase", ch)) return;
  if (ch < 0) {
    // A negative id frees every sprite but stops short of 1500, so the main context survives.
    for (int id = 0; id < kSpriteChrCount; ++id) FreeChr(id);
  } else {
    FreeChr(ch);
  }
  // A script that has just freed its own Chr must not run on, so its context is flagged as ended.
  // That happens when it named itself or erased all sprites; the main context is exempt because it
  // is not freed here.
  if (RunningAnimContext() && (ch < 0 || ch == VmState.contextId)) VmStatus |= kVmContextEnded;
}
