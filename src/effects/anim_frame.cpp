// The frame of the animation channels: each active channel's binding
// (re)built when asked, its current step run on its target, and the channel
// moved on to its next step, in the same frame, when the step is finished.
#include <cmath>
#include <numbers>

#include "base/arith.h"
#include "base/input_state.h"
#include "effects/anim_steps.h"
#include "effects/saved_effects.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "progress/global_save.h"
#include "progress/skip.h"
#include "script/chr_scripts.h"
#include "script/random.h"
#include "script/registers.h"
#include "script/vm.h"

namespace {

constexpr int32_t kScreenHalfWidth = 400, kScreenHalfHeight = 300;
constexpr int32_t kScreenWidth = 800, kScreenHeight = 600;
// The cross-fade's capture of the screen and the Chr that shows it.
constexpr int32_t kCrossFadeSurface = 993;
constexpr int32_t kCrossFadeChr = 1493;
constexpr int32_t kCrossFadePriority = 990;
constexpr int32_t kSkipCheckValue = 25;  // a step with EndOnValue25 ends while this global value is below 1

// The stand move's interpolations (P0); any other value is linear.
constexpr int32_t kStandMoveCosine = 1;
constexpr int32_t kStandMoveArc = 16;

int32_t Div(int32_t a, int32_t b) { return DefinedDiv(a, b); }
// (D - E) x start + E x target, over D: the linear form of the moves.
int32_t Blend(int32_t start, int32_t target, int32_t e, int32_t d, int32_t rounding) {
  return Div(WrapAdd(WrapAdd(WrapMul(WrapSub(d, e), start), WrapMul(e, target)), rounding), d);
}
float Quotient(double a, double b) { return b == 0.0 ? 0.0f : static_cast<float>(a / b); }
float WorkFloat(const AutoDBChannelRecord& c, int k) { return std::bit_cast<float>(c.work[k]); }
int32_t RoundHalfUp(float v) { return FloatToInt32(static_cast<double>(v) + 0.5); }
float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

bool Looping(const AutoDBStepRecord& s) { return (s.flags & kAutoDBStepLooping) != 0; }

void Resolve(int i) {
  AutoDBChannelRecord& c = AutoDBChannel[i];
  AutoDBBindingRecord& b = AutoDBBinding[i];
  b = AutoDBBindingRecord{};
  b.built = 1;
  if (c.target >= 0 && c.target < kAutoDBTargetCount) {
    const AutoDBTargetRecord& t = AutoDBTarget[c.target];
    b.kind = t.kind;
    b.id = t.id;
    // Resolved means: a register block at 0-4999, or a Chr 0-1499 that
    // exists now; the frame's look-up then finds it again each time.
    b.resolved = 1;
    AnimTarget probe;
    if (!LookUpAnimTarget(b, &probe)) b.resolved = 0;
  }
  b.step = AutoDBListStep(c, c.position);
  b.duration = b.step >= 0 ? c.durations[c.position] : 0;
  c.state &= ~kAutoDBResolve;
}

// The timed steps' early finish, jumps and restart (frame steps 2 to 4).
void EarlyFinishAndJumps(AutoDBChannelRecord& c, const AutoDBStepRecord& s, int32_t d) {
  if (((s.flags & kAutoDBStepEndOnButton) && LogicalButtons[kButtonsPressed] != 0) ||
      ((s.flags & kAutoDBStepEndOnSkip) && (SkipFlags & kSkipFlagRequest)) ||
      ((s.flags & kAutoDBStepEndOnValue25) && GetGlobalValue(kSkipCheckValue) < 1))
    c.state |= kAutoDBFinished;
  if (c.state & (kAutoDBJumpOnce | kAutoDBJumpAlways)) {
    c.elapsed = WrapSub(d, 1);
    c.state &= ~kAutoDBJumpOnce;
  }
  if (c.state & kAutoDBRestart) {
    c.elapsed = 0;
    c.state &= ~kAutoDBRestart;
  }
}

// The elapsed count of a frame: on by one unless finished, the end at once
// for an early finish with EndAtTarget.
void CountFrame(AutoDBChannelRecord& c, const AutoDBStepRecord& s, int32_t d) {
  if (!(c.state & kAutoDBFinished)) c.elapsed = WrapAdd(c.elapsed, 1);
  if ((s.flags & kAutoDBStepEndAtTarget) && (c.state & kAutoDBFinished)) c.elapsed = d;
}

// The start values both moves take: the position about a centre seen from
// the focal distance, depth, priority and the scales over the distance.
void CaptureMove(AutoDBChannelRecord& c, const AnimTarget& t, int32_t f, int32_t cx, int32_t cy) {
  const int32_t z = TargetWord(t, kTargetZ);
  c.work[0] = Div(WrapMul(WrapSub(TargetWord(t, kTargetX), cx), z), f);
  c.work[1] = Div(WrapMul(WrapSub(TargetWord(t, kTargetY), cy), z), f);
  c.work[2] = z;
  c.work[3] = TargetWord(t, kTargetPriority);
  c.work[4] = std::bit_cast<int32_t>(Quotient(double{static_cast<float>(z)} * TargetFloat(t, kTargetScaleX), f));
  c.work[5] = std::bit_cast<int32_t>(Quotient(double{static_cast<float>(z)} * TargetFloat(t, kTargetScaleY), f));
}

// The point (x, y, z) and priority projected onto the target; where the
// depth cannot divide, only the scales are set, to 0.
void PlaceMove(const AutoDBChannelRecord& c, const AnimTarget& t, int32_t f, int32_t cx, int32_t cy, int32_t x,
               int32_t y, int32_t z, int32_t priority, bool scalesOnly) {
  if (scalesOnly) {
    SetTargetFloat(t, kTargetScaleX, 0.0f);
    SetTargetFloat(t, kTargetScaleY, 0.0f);
  } else {
    SetTargetWord(t, kTargetX, WrapAdd(Div(WrapMul(x, f), z), cx));
    SetTargetWord(t, kTargetY, WrapAdd(Div(WrapMul(y, f), z), cy));
    SetTargetWord(t, kTargetZ, z);
    SetTargetWord(t, kTargetPriority, priority);
    SetTargetFloat(t, kTargetScaleX, Quotient(double{static_cast<float>(f)} * WorkFloat(c, 4), z));
    SetTargetFloat(t, kTargetScaleY, Quotient(double{static_cast<float>(f)} * WorkFloat(c, 5), z));
  }
  SetTargetWord(t, kTargetChanged, 1);
}

void StepMove(AutoDBChannelRecord& c, const AutoDBStepRecord& s, const AnimTarget& t, int32_t d) {
  const int32_t f = s.params[0];
  if (c.state & kAutoDBCapture) {
    CaptureMove(c, t, f, kScreenHalfWidth, kScreenHalfHeight);
    c.state &= ~kAutoDBCapture;
  }
  EarlyFinishAndJumps(c, s, d);
  if (c.elapsed == 0) c.state |= kAutoDBLive;
  CountFrame(c, s, d);
  const int32_t e = c.elapsed;
  for (int k = 0; k < 4; ++k) c.values[k] = d != 0 ? Blend(c.work[k], s.params[2 + k], e, d, 0) : s.params[2 + k];
  // A depth of 0 cannot divide: only the scales are set, as the stand move
  // does below a depth of 1.
  PlaceMove(c, t, f, kScreenHalfWidth, kScreenHalfHeight, c.values[0], c.values[1], c.values[2], c.values[3],
            c.values[2] == 0);
  if (!Looping(s) && e >= d) c.state &= ~kAutoDBLive;
}

// The cosine ease: a half turn of FixedCos over the duration, in 16.16.
int32_t Ease(int32_t start, int32_t target, int32_t e, int32_t d) {
  const int32_t cosine = FixedCos(Div(WrapMul(e, 32768), d));
  const int32_t l = WrapSub(65537, cosine) >> 1;
  const int32_t k = WrapSub(65536, l);
  return WrapAdd(WrapAdd(WrapMul(target, l), WrapMul(start, k)), 32768) >> 16;
}

void StepStandMove(AutoDBChannelRecord& c, const AutoDBStepRecord& s, const AnimTarget& t, int32_t d) {
  const int32_t f = c.values[0];
  const int32_t cx = TargetWord(t, kTargetCentreX), cy = TargetWord(t, kTargetCentreY);
  if (c.state & kAutoDBCapture) {
    CaptureMove(c, t, f, cx, cy);
    c.state &= ~kAutoDBCapture;
  }
  EarlyFinishAndJumps(c, s, d);
  if (c.elapsed == 0) c.state |= kAutoDBLive;
  CountFrame(c, s, d);
  const int32_t e = c.elapsed;
  int32_t v[4];
  const int32_t* target = c.values + 1;
  if (d == 0) {
    for (int k = 0; k < 4; ++k) v[k] = target[k];
  } else if (s.params[0] == kStandMoveCosine || s.params[0] == kStandMoveArc) {
    // The arc replaces the cosine's X and Y.
    for (int k = s.params[0] == kStandMoveArc ? 2 : 0; k < 4; ++k) v[k] = Ease(c.work[k], target[k], e, d);
    if (s.params[0] == kStandMoveArc) {
      const float sx = static_cast<float>(c.work[0]), sy = static_cast<float>(c.work[1]);
      const float mx = (sx + static_cast<float>(target[0])) * 0.5f, my = (sy + static_cast<float>(target[1])) * 0.5f;
      const int64_t ddx = WrapSub(c.work[0], target[0]), ddy = WrapSub(c.work[1], target[1]);
      const uint64_t squares = static_cast<uint64_t>(ddx * ddx) + static_cast<uint64_t>(ddy * ddy);
      const float r = 0.5f * static_cast<float>(std::sqrt(static_cast<double>(squares)));
      const float a = static_cast<float>(e) * std::numbers::pi_v<float> / static_cast<float>(d);
      if (r > 0.0f) {
        // P1 / P2 is the bulge as a part of the half distance; with P2 = 0 it drops out.
        const float bulge = (s.params[2] != 0 ? static_cast<float>(s.params[1]) / static_cast<float>(s.params[2]) : 0.0f) +
                            static_cast<float>(s.params[3]) / r;
        const float k = Sin(a) * bulge, cosine = Cos(a);
        const float dx = sx - mx, dy = sy - my;
        v[0] = RoundHalfUp(mx + dx * cosine - k * dy);
        v[1] = RoundHalfUp(my + dy * cosine + k * dx);
      } else {
        // Start and target coincide: a hop of height P3 in the direction P4.
        const float b = static_cast<float>(s.params[3]) * Sin(a);
        const float g = static_cast<float>(s.params[4]) * (2.0f * std::numbers::pi_v<float>) / 65536.0f;
        v[0] = RoundHalfUp(mx - b * Sin(g));
        v[1] = RoundHalfUp(my + b * Cos(g));
      }
    }
  } else {
    for (int k = 0; k < 4; ++k) v[k] = Blend(c.work[k], target[k], e, d, d / 2);
  }
  PlaceMove(c, t, f, cx, cy, v[0], v[1], v[2], v[3], v[2] < 1);
  if (!Looping(s) && e >= d) c.state &= ~kAutoDBLive;
}

// Whether a channel after this one, up to the pass's last, will capture the
// screen for a cross-fade of its own.
bool LaterCrossFade(int channel, int passLast) {
  for (int j = channel + 1; j <= passLast; ++j) {
    const AutoDBChannelRecord& later = AutoDBChannel[j];
    if ((later.state & kAutoDBActive) && AutoDBListHolds(later, kStepCrossFade)) return true;
  }
  return false;
}

void CaptureScreen() {
  DXGLcreateSurf(kCrossFadeSurface, kScreenWidth, kScreenHeight, 0);
  const GfxRect whole{0, 0, kScreenWidth, kScreenHeight};
  // The raw copy keeps to both surfaces, whatever size the source has.
  if (ThumbnailSource >= 0) DXGLcopyRectRaw(ThumbnailSource, &whole, kCrossFadeSurface, &whole, kNoColourKey);
  if (ChrRecord* chr = CreateChr(kCrossFadeChr)) {
    chr->sourceSurface = kCrossFadeSurface;
    chr->x = chr->y = chr->z = 0;
    chr->priority = kCrossFadePriority;
    chr->sourceX = chr->sourceY = 0;
    chr->sourceWidth = kScreenWidth;
    chr->sourceHeight = kScreenHeight;
    chr->anchorX = chr->anchorY = 0;
    chr->alpha = 256;
    chr->blendMode = kBlendAlpha;
    chr->shown = 1;
    chr->changed = 1;
  }
  Graphics.OverlayOffFlag = 1;
  Graphics.RedrawAllFlag = 1;
}

void ReleaseCapture() {
  FreeChr(kCrossFadeChr);
  DXGLdestroySurf(kCrossFadeSurface);
  Graphics.OverlayOffFlag = 0;
  Graphics.RedrawAllFlag = 1;
}

void StepCrossFade(AutoDBChannelRecord& c, const AutoDBStepRecord& s, int32_t d, int channel, int passLast) {
  c.state &= ~kAutoDBCapture;
  EarlyFinishAndJumps(c, s, d);
  if (c.elapsed == 0 && !LaterCrossFade(channel, passLast)) {
    CaptureScreen();
    c.state |= kAutoDBLive;
  }
  CountFrame(c, s, d);
  const int32_t e = c.elapsed;
  if (ChrRecord* chr = ChrAt(kCrossFadeChr)) {
    chr->alpha = d < 1 ? 0 : Div(WrapMul(WrapSub(d, e), 255), d);
    chr->changed = 1;
  }
  // The capture goes whenever the capturing step ends: by time, and also
  // when it is finished early, so that the old screen never stays on top.
  const bool ends = (c.state & kAutoDBFinished) || (!Looping(s) && e >= d);
  if (ends && (c.state & kAutoDBLive)) {
    ReleaseCapture();
    c.state &= ~kAutoDBLive;
  }
}

void StepColorCurve(const AutoDBStepRecord& s, const AnimTarget& t) {
  ColorFilterSettings settings{};
  settings.strength = s.params[0];
  settings.mode = s.params[1];
  // P2 to P5 hold the pivots, lows, mids and highs, a byte per curve, the
  // first curve in bits 16 to 23.
  for (int curve = 0; curve < 3; ++curve)
    for (int k = 0; k < 4; ++k)
      settings.curves[4 * curve + k] = (static_cast<uint32_t>(s.params[2 + k]) >> (16 - 8 * curve)) & 0xFF;
  const int32_t surface = TargetWord(t, kTargetSurface);
  ApplyColorFilter(surface, surface, settings);
  SetTargetWord(t, kTargetChanged, 1);
}

void OneShotStep(AutoDBChannelRecord& c, const AutoDBStepRecord& s, const AnimTarget& t, int32_t d) {
  c.state &= ~(kAutoDBCapture | kAutoDBJumpOnce | kAutoDBRestart);
  if (c.elapsed == 0) {
    switch (s.type) {
      case kStepColorCurve:
        StepColorCurve(s, t);
        break;
      case kStepStandPicture:
        RunStandPicture(t, s);
        break;
      case kStepStandOverlay:
        RunStandOverlay(t, s);
        break;
      case kStepStandTarget:
        for (int k = 0; k < kAutoDBChannelValues; ++k) c.values[k] = s.params[k];
        break;
      default:
        break;
    }
    c.state |= kAutoDBLive | kAutoDBFinished;
  }
  if (s.type != kStepColorCurve && s.type != kStepStandPicture && s.type != kStepStandOverlay &&
      s.type != kStepStandTarget)
    c.state |= kAutoDBFinished;
  if ((s.flags & kAutoDBStepEndAtTarget) && (c.state & kAutoDBFinished)) c.elapsed = d;
  if (!Looping(s) && c.elapsed >= d) c.state &= ~kAutoDBLive;
}

void RunChannel(int i, int passLast) {
  // Each pass round the loop moves the list on by one place: eight at most.
  for (int turn = 0; turn <= kAutoDBListLength; ++turn) {
    AutoDBChannelRecord& c = AutoDBChannel[i];
    if (!(c.state & kAutoDBActive)) return;
    const AutoDBBindingRecord& b = AutoDBBinding[i];
    if ((c.state & kAutoDBResolve) || !b.built) Resolve(i);
    // A list that has ended at the current place (a negative id, or one
    // without a step record) ends the channel.
    if (b.step < 0) {
      StopAutoDBChannel(i);
      return;
    }
    AnimTarget t;
    if (!LookUpAnimTarget(b, &t)) return;
    const AutoDBStepRecord& s = AutoDBStep[b.step];
    const int32_t d = b.duration;
    switch (s.type) {
      case kStepMove:
        StepMove(c, s, t, d);
        break;
      case kStepStandMove:
        StepStandMove(c, s, t, d);
        break;
      case kStepCrossFade:
        StepCrossFade(c, s, d, i, passLast);
        break;
      default:
        OneShotStep(c, s, t, d);
        break;
    }
    if (!(c.state & kAutoDBFinished) && c.elapsed >= d) {
      if (!Looping(s))
        c.state |= kAutoDBFinished;
      else if (s.flags & kAutoDBStepWrap)
        c.elapsed = d < 1 ? 0 : DefinedRem(c.elapsed, d);
    }
    if (!(c.state & kAutoDBFinished)) return;
    c.position = WrapAdd(c.position, 1);
    if (AutoDBListStep(c, c.position) < 0) {
      StopAutoDBChannel(i);
      return;
    }
    c.state &= ~kAutoDBFinished;
    c.elapsed = 0;
    c.state |= kAutoDBResolve | kAutoDBCapture;
  }
}

}  // namespace

bool LookUpAnimTarget(const AutoDBBindingRecord& b, AnimTarget* out) {
  *out = AnimTarget{b.kind, b.id, nullptr, nullptr};
  if (!b.resolved) return false;
  switch (b.kind) {
    case kAutoDBTargetRegisters:
      return b.id >= 0 && b.id < kRegisterCount;
    case kAutoDBTargetChr:
    case kAutoDBTargetLocals:
      if (b.id < 0 || b.id >= kSpriteChrCount) return false;
      out->chr = ChrAt(b.id);
      if (!out->chr) return false;
      if (b.kind == kAutoDBTargetLocals) {
        out->chr = nullptr;
        out->locals = LocalVariables[b.id];
      }
      return true;
    default:
      return false;
  }
}

int32_t TargetWord(const AnimTarget& t, int word) {
  if (t.chr) return GetChrWord(*t.chr, word);
  if (t.locals) return word >= 0 && word < kLocalCount ? t.locals[word] : 0;
  return GetRegister(int64_t{t.id} + word);
}

void SetTargetWord(const AnimTarget& t, int word, int32_t value) {
  if (t.chr)
    SetChrWord(*t.chr, word, value);
  else if (t.locals) {
    if (word >= 0 && word < kLocalCount) t.locals[word] = value;
  } else {
    SetRegister(int64_t{t.id} + word, value);
  }
}

int UpdateAutoDBChannels(int32_t channel) {
  if (channel >= kAutoDBChannelCount) return 1;
  const int first = channel < 0 ? 0 : channel;
  const int last = channel < 0 ? kAutoDBChannelCount - 1 : channel;
  for (int i = first; i <= last; ++i) RunChannel(i, last);
  return 1;
}
