// Availability and evaluation of an action.
#include <cmath>

#include "base/arith.h"
#include "script/random.h"
#include "simulation/actions.h"

namespace {

// The kinds that kind bits fix: 1, 2, 4, ... 64 give 1 to 7.
int32_t FixedKind(int32_t kindBits) {
  // Only a single set bit matches: 4 gives 3, while 0, 3 and 128 give -1 and leave the kind to the
  // caller.
  for (int32_t k = 0; k < 7; ++k)
    if (kindBits == (1 << k)) return k + 1;
  return -1;
}

int32_t Today() {
  const int32_t date = SLG.worldRefs.date;
  // With no date set the day count is 0, so only an action with startDay at most 0 and endDay
  // above 0 is within its days.
  if (date <= 0) return 0;
  return ActionDayCount(ReadRef(date, 0), ReadRef(date, 1), ReadRef(date, 2));
}

// Flag f (from 1) of the world flag set; numbers below 1 read as clear.
bool WorldFlag(int32_t f) { return f >= 1 && TestRefBit(SLG.worldRefs.worldFlags, int64_t{f} - 1); }

int32_t Score(int32_t trials) { return (trials >> 4) & 0xFF; }

// The place flags are tried in this order, and the first one set decides the rule and the
// reference place. With none of them set, the action's own place is not tested at all.
bool PlaceRuleFails(const SLGAction& a) {
  const int32_t r1 = SLG.rows[1].result, r2 = SLG.rows[kActionPrincipalRow].result;
  const int32_t placeA = ReadRef(r1, kResultPlace), placeB = ReadRef(r2, kResultPlace);
  bool fails;
  int32_t reference;
  if (a.flags & kActionSamePlace) {
    fails = !(placeA > 0 && placeB > 0 && placeA == placeB);
    reference = placeA;
  } else if (a.flags & kActionPrincipalPlace) {
    fails = !(placeB > 0 && placeA != placeB);
    reference = placeB;
  } else if (a.flags & kActionOtherPlace) {
    fails = !(placeA > 0 && placeA != placeB);
    reference = placeA;
  } else {
    return false;
  }
  return fails || (a.place > 0 && a.place != reference);
}

bool Done(int32_t index) { return TestRefBit(SLG.stateRefs.doneSet, index); }

// The sign of the first entry picks the rule: {5, 7} needs the first action of both categories
// done, {-5, -7} of either one, and a leading 0 asks nothing.
bool PrerequisitesFail(const SLGAction& a) {
  const int32_t* e = a.prerequisites;
  if (e[0] > 0) {
    for (int k = 0; k < 8 && e[k] != 0; ++k) {
      const int32_t i = FirstActionOfCategory(e[k]);
      if (i < 0 || SLG.stateRefs.doneSet <= 0 || !Done(i)) return true;
    }
    return false;
  }
  if (e[0] < 0) {
    for (int k = 0; k < 8 && e[k] != 0; ++k) {
      if (e[k] == INT32_MIN) continue;  // no category -e
      const int32_t i = FirstActionOfCategory(-e[k]);
      if (i >= 0 && Done(i)) return false;
    }
    return true;
  }
  return false;
}

// Reads the sign of the first entry as PrerequisitesFail does, but any list that is not empty
// fails while the world flags are unset.
bool RequiredFlagsFail(const SLGAction& a) {
  const int32_t* f = a.requiredFlags;
  const bool defined = SLG.worldRefs.worldFlags > 0;
  if (f[0] > 0) {
    if (!defined) return true;
    for (int k = 0; k < 8 && f[k] != 0; ++k)
      if (!WorldFlag(f[k])) return true;
    return false;
  }
  if (f[0] < 0) {
    if (!defined) return true;
    for (int k = 0; k < 8 && f[k] != 0; ++k)
      if (f[k] != INT32_MIN && WorldFlag(-f[k])) return false;  // INT32_MIN names no flag
    return true;
  }
  return false;
}

bool EarlierOutcomeFails(const SLGAction& a) {
  const int32_t r1 = SLG.rows[1].result, r2 = SLG.rows[kActionPrincipalRow].result;
  const int32_t score2 = Score(ReadRef(r2, kResultTrials));
  // An action evaluated with equal anchors leaves a sum and a trials word of -1, and Score would
  // read that word as 255. The test of the sum keeps it from counting as an outcome.
  const auto valid = [](int32_t x) { return ReadRef(x, kResultCategory) != 0 && ReadRef(x, kResultSum) >= 0; };
  if (a.flags & kActionAfterGreat) return !(valid(r2) && score2 >= 40);
  if (a.flags & kActionAfterPoor) return !(valid(r2) && score2 <= 10);
  if (a.flags & kActionAfterGreatOther) return !(valid(r1) && score2 >= 40);
  if (a.flags & kActionAfterPoorOther) return !(valid(r1) && score2 <= 10);
  return false;
}

// The spent share of a gauge in ten-thousandths.
int32_t SpentShare(int32_t params, int32_t capacityOffset, int32_t levelOffset) {
  const int32_t cap = ReadRef(params, capacityOffset);
  // A gauge without capacity counts as fully spent, which also avoids a division by zero. Capacity
  // 200 at level 150 gives 50 x 10000 / 200 = 2500.
  if (cap <= 0) return 10000;
  return WrapMul(WrapSub(cap, ReadRef(params, levelOffset)), 10000) / cap;
}

// Planned actions whose cost the money does not cover.
int32_t UnaffordablePlans(int32_t money) {
  int32_t n = 0;
  for (int k = 0; k < 32; ++k) {
    const int32_t i = ReadRef(SLG.stateRefs.planTable, k);
    if (i < 0 || i >= SLG.count) continue;
    const int32_t c = SLG.actions[i].otherEffects[7];
    // A negative cost takes ten times its value when applied, hence the 10. Each plan is held
    // against the whole money, not against what earlier plans leave: with 500, a cost of -60
    // counts and two of -30 do not.
    if (c < 0 && WrapAdd(money, WrapMul(10, c)) < 0) ++n;
  }
  return n;
}

int32_t ConditionValue(const SLGAction& a, int i, int32_t p) {
  const SLGRow& principal = SLG.rows[kActionPrincipalRow];
  if (i < 8) return ReadRef(principal.params, i);
  if (i == 8) return ReadRef(principal.values, (a.flags & kActionFifthValue) ? 4 : 0);
  if (i <= 12) return ReadRef(principal.counters, i - 9);
  if (i == 13)
    return (a.flags & kActionGauge1Share) ? SpentShare(p, kParamGauge1Capacity, kParamGauge1Level)
                                          : ReadRef(p, kParamGauge1Level);
  if (i == 14)
    return (a.flags & kActionGauge2Share) ? SpentShare(p, kParamGauge2Capacity, kParamGauge2Level)
                                          : ReadRef(p, kParamGauge2Level);
  const int32_t money = ReadRef(SLG.worldRefs.money, 0);
  return (a.flags & kActionCountsPlans) ? UnaffordablePlans(money) : money;
}

int32_t ParamsOfKind(int32_t kind) { return kind >= 0 && kind < kActionRowCount ? SLG.rows[kind].params : 0; }

// The correction of a gauge's level to a chance, truncated.
int32_t GaugeCorrection(int32_t capacity, int32_t level) {
  const double c = static_cast<double>(static_cast<float>(capacity));
  const double a = static_cast<double>(level);
  // Three quarters full is neutral. From there the correction follows the cube of the distance, up
  // to 1500 when full and down to -6000 when empty: capacity 1000 at level 500 gives x = 1/3 and
  // -222. The callers skip capacity 0, which would divide by zero.
  const double h = 0.75 * c;
  if (a >= h) {
    const double x = (a - h) / (0.25 * c);
    return FloatToInt32(1500.0 * (x * x * x));
  }
  const double x = (h - a) / h;
  return WrapNeg(FloatToInt32(6000.0 * (x * x * x)));
}

}  // namespace

int32_t ActionWeightedSum(const SLGAction& action, int32_t params) {
  int32_t s = 0;
  // Truncating each term can lose more than truncating the total: two parameters of 15 with
  // weights of 5000 give 7 + 7 = 14, not 15.
  for (int k = 0; k < 8; ++k) s = WrapAdd(s, WrapMul(ReadRef(params, k), action.weights[k]) / 10000);
  return s;
}

uint32_t CheckActionAvailability(int32_t index, int32_t selector, int32_t* kind) {
  if (index < 0 || index >= SLG.count) return kAvailNoSuchAction;
  const SLGAction& a = SLG.actions[index];
  const uint32_t s = static_cast<uint32_t>(ReadRef(SLG.stateRefs.stateWord, 0));
  const uint32_t o = static_cast<uint32_t>(ReadRef(SLG.stateRefs.offerWord, 0));
  uint32_t r = 0;
  if ((a.offerMask & o) == 0) r |= kAvailNotOffered;
  if (a.flags & kActionAnyRequired) {
    if ((a.requiredState & s) == 0) r |= kAvailRequiredState;
  } else if ((a.requiredState & s) != a.requiredState) {
    r |= kAvailRequiredState;
  }
  if (a.excludedState & s) r |= kAvailExcludedState;
  if (!(a.flags & kActionRepeatable) && Done(index)) r |= kAvailDone;
  const int32_t k0 = *kind;
  // This looks at the caller's kind, before kindBits can replace it, and is skipped for 0 or less.
  // The mask keeps the shift within 0 to 31, so selector 0 tests bit 31.
  if (k0 > 0 && !((a.selectorMask >> ((static_cast<uint32_t>(selector) - 1u) & 31u)) & 1u)) r |= kAvailSelector;
  int32_t used = FixedKind(a.kindBits);
  // A choice out of range falls back to kind 0, which keeps the row index below valid.
  if (used < 0) used = (k0 >= 0 && k0 <= 7) ? k0 : 0;
  *kind = used;
  if (PlaceRuleFails(a)) r |= kAvailPlace;
  if (PrerequisitesFail(a)) r |= kAvailPrerequisite;
  if (RequiredFlagsFail(a)) r |= kAvailRequiredFlag;
  const int32_t today = Today();
  if (today < a.startDay || today >= a.endDay) r |= kAvailDays;
  if (EarlierOutcomeFails(a)) r |= kAvailEarlierOutcome;
  const int32_t p = SLG.rows[used].params;
  for (int i = 0; i < 16; ++i) {
    const int32_t lo = a.lowerBounds[i], hi = a.upperBounds[i];
    if (lo == 0 && hi == 0) continue;
    const int32_t v = ConditionValue(a, i, p);
    if ((lo != 0 && v < lo) || (hi != 0 && v > hi)) r |= kAvailCondition0 << i;
  }
  const int32_t x0 = a.anchors[0], x1 = a.anchors[2];
  if (x0 != x1) {
    const int32_t sum = ActionWeightedSum(a, p);
    if (sum < x0 || sum > x1) r |= kAvailWeightedSum;
  }
  // An inverted action is available exactly when some rule failed, and the reason bits stay in the
  // word, so a word other than 0 does not by itself mean a refusal.
  if (a.flags & kActionInverted) {
    if (r == 0) r |= kAvailNotAvailable;
  } else if (r != 0) {
    r |= kAvailNotAvailable;
  }
  return r;
}

int32_t EvaluateAction(int32_t row, int32_t index, int32_t kind, uint32_t availability, int32_t roll) {
  if (row < 0 || row >= kActionRowCount || index < 0 || index >= SLG.count) return 0;
  const SLGAction& a = SLG.actions[index];
  const int32_t x = SLG.rows[row].result;
  WriteRef(x, kResultIndex, index);
  WriteRef(x, kResultAvailability, static_cast<int32_t>(availability));
  WriteRef(x, kResultCategory, (a.flags & kActionKeepsCategory) ? a.category : WrapNeg(a.category));
  WriteRef(x, kResultNumber, a.number);
  WriteRef(x, kResultFlags, static_cast<int32_t>(a.flags));
  WriteRef(x, kResultKind, kind);
  WriteRef(x, kResultPlace, a.place);
  const int32_t x0 = a.anchors[0], y0 = a.anchors[1], x1 = a.anchors[2], y1 = a.anchors[3];
  if (x0 == x1) {
    WriteRef(x, kResultSum, -1);
    WriteRef(x, kResultChance, -1);
    WriteRef(x, kResultTrials, -1);
    return 1;
  }
  const int32_t p = ParamsOfKind(kind);
  const int32_t s = ActionWeightedSum(a, p);
  WriteRef(x, kResultSum, s);
  // The map starts at x0, the range's lower sum.
  int32_t e = WrapAdd(x0, DefinedDiv(WrapMul(WrapSub(y1, y0), WrapSub(s, x0)), WrapSub(x1, x0)));
  if (kind == 1 || kind == 2) {
    const int32_t cap1 = ReadRef(p, kParamGauge1Capacity);
    if (cap1 != 0) e = WrapAdd(e, GaugeCorrection(cap1, ReadRef(p, kParamGauge1Level)));
    if (kind == 2) {
      const int32_t cap2 = ReadRef(p, kParamGauge2Capacity);
      if (cap2 != 0) e = WrapAdd(e, GaugeCorrection(cap2, ReadRef(p, kParamGauge2Level)));
    }
  }
  if (kind == 2 && SLG.worldRefs.worldFlags > 0) {
    const uint32_t w0 = static_cast<uint32_t>(ReadRef(SLG.worldRefs.worldFlags, 0));
    const bool dated = SLG.worldRefs.date > 0;
    const int32_t today = Today();
    // When row is 1 or 2, one of these is the place just written above for this action. Two unset
    // places both read as 0 and count as together.
    const int32_t placeA = ReadRef(SLG.rows[1].result, kResultPlace);
    const int32_t placeB = ReadRef(SLG.rows[kActionPrincipalRow].result, kResultPlace);
    const auto bonus = [&](bool applies, int32_t amount) {
      if (!applies) return;
      e = WrapAdd(e, amount);
      // The cap comes only with a bonus: with y1 = 9000, a chance of 9500 stays as it is without
      // one and falls to 9000 with one.
      if (e > y1) e = y1;
    };
    bonus((w0 & kWorldEarlyBonus) && (!dated || today < 360), 1000);
    bonus((w0 & kWorldLateBonus) && dated && today >= 360, 1000);
    bonus((w0 & kWorldApartBonus) && placeA != placeB, 2500);
    bonus((w0 & kWorldTogetherBonus) && placeA == placeB, 4000);
  }
  WriteRef(x, kResultChance, e);
  // Without a roll the trials register keeps what it held before.
  if (roll == 0) return 1;
  // Failures grade 0 or 1 and successes 2 or 3, so ten trials score 0 to 50. Reaching 40 takes at
  // least eight successes, and 10 or less allows at most two.
  static constexpr uint32_t kGradeScore[4] = {0, 1, 4, 5};
  uint32_t successes = 0, score = 0, grades = 0;
  for (int i = 0; i < 10; ++i) {
    uint32_t grade;
    // The chance is not clamped and may be negative; comparing in signed 64 bits keeps such a
    // chance below every draw.
    if (static_cast<int64_t>(RandomA(10000)) < e) {
      ++successes;
      grade = 2 + RandomA(2);
    } else {
      // Both branches make one more draw, so a roll advances the random sequence equally whatever
      // its outcome.
      grade = RandomA(2);
    }
    score += kGradeScore[grade];
    grades |= grade << (2 * i);
  }
  // The fields fill the 32 bits without overlap: 4 for the successes, 8 for the score, 20 for the
  // grades. Ten successes of grade 3 give 0xFFFFF32A.
  WriteRef(x, kResultTrials, static_cast<int32_t>(successes + (score << 4) + (grades << 12)));
  return 1;
}
