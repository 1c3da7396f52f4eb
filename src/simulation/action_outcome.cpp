// Applying an evaluated action's outcome to the game state.
#include "base/arith.h"
#include "simulation/actions.h"

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The outcome of the trials the changes are scaled by.
struct Outcome {
  int32_t successes;  // s, 0 to 10 (four bits)
  int32_t score;      // c
  bool rewarding;     // the action's third free word switches the lenient rules, and row 2 holds a valid outcome
  bool lenient;       // rewarding, and a poor score
};

// v > 0: v x s, and for each failed trial a part of v; v < 0: 10 v.
int32_t Gain(int32_t v, const Outcome& o) {
  if (v < 0) return WrapMul(10, v);
  const int32_t h = o.lenient ? WrapAdd(v, 1) / 2 : WrapAdd(v, 3) / 4;
  return WrapAdd(WrapMul(v, o.successes), WrapMul(h, 10 - o.successes));
}

int32_t Plain(int32_t v, const Outcome& o) { return v < 0 ? WrapMul(10, v) : WrapMul(v, o.successes); }

int32_t GaugeChange(int32_t v, int32_t cap, bool share, const Outcome& o) {
  if (share) {
    // A positive v lowers the level by v thousandths of the capacity,
    // rounded toward zero; a negative one raises it, rounded up.
    const int32_t product = WrapMul(WrapMul(10, v), cap);
    return v > 0 ? WrapNeg(product / 10000) : WrapSub(9999, product) / 10000;
  }
  if (v > 0) return Gain(v, o);
  if (o.rewarding && o.score >= 40) return WrapMul(10, v / 2);
  if (o.rewarding && o.score <= 10) return WrapMul(20, v);
  return WrapMul(10, v);
}

// The gauge level after its capacity moved from oldCap by d.
void Rescale(int32_t params, int32_t capOffset, int32_t levelOffset, int32_t oldCap, int32_t d) {
  if (params <= 0 || oldCap == 0) return;
  const int32_t level = ReadRef(params, levelOffset);
  const int32_t scaled = DefinedDiv(WrapMul(WrapAdd(oldCap, d), level), oldCap);
  WriteRef(params, levelOffset, Clamp(scaled, 0, ReadRef(params, capOffset)));
}

}  // namespace

void ApplyActionOutcome(int32_t row, uint32_t mask) {
  if (row < 0 || row >= kActionRowCount) return;
  const int32_t x = SLG.rows[row].result;
  const int32_t index = ReadRef(x, kResultIndex);
  const int32_t kind = ReadRef(x, kResultKind);
  if (index < 0 || index >= SLG.count || kind < 0 || kind >= kActionRowCount) return;
  const SLGAction& a = SLG.actions[index];
  const SLGRow& principal = SLG.rows[kActionPrincipalRow];
  Outcome o{10, 50, false, false};
  if (mask & kEffectRolled) {
    const int32_t trials = ReadRef(x, kResultTrials);
    o.successes = trials & 0xF;
    o.score = (trials >> 4) & 0xFF;
  }
  const int32_t r2 = principal.result;
  o.rewarding = (a.freeWords[2] & 3) != 0 && r2 > 0 && ReadRef(r2, kResultCategory) != 0 &&
                ReadRef(r2, kResultSum) >= 0;
  o.lenient = o.rewarding && o.score <= 10;
  const int32_t worldFlags = SLG.worldRefs.worldFlags;
  const uint32_t w0 = static_cast<uint32_t>(ReadRef(worldFlags, 0));

  // Parameters, with the gauge levels their capacities carry.
  const int32_t q = principal.params;
  for (int k = 0; k < 8; ++k) {
    const int32_t v = a.paramEffects[k];
    if (!(mask & (kEffectParameter0 << k)) || v == 0 || q <= 0) continue;
    int32_t d = Gain(v, o);
    if (d < 0 && worldFlags > 0 && (w0 & kParameterFloorBits[k])) d = 0;
    const int32_t old = ReadRef(q, k);
    WriteRef(q, k, Clamp(WrapAdd(old, d), 1, 10000));
    if (k == kParamGauge1Capacity && (mask & kEffectGauge1))
      Rescale(q, kParamGauge1Capacity, kParamGauge1Level, old, d);
    if (k == kParamGauge2Capacity && (mask & kEffectGauge2))
      Rescale(q, kParamGauge2Capacity, kParamGauge2Level, old, d);
  }
  const int32_t value = a.otherEffects[0];
  if ((mask & kEffectValue) && value != 0 && principal.values > 0)
    WriteRef(principal.values, 0, Clamp(WrapAdd(ReadRef(principal.values, 0), Plain(value, o)), 0, 10000));
  for (int j = 0; j < 4; ++j) {
    const int32_t v = a.otherEffects[1 + j];
    if (!(mask & (kEffectCounter0 << j)) || v == 0 || principal.counters <= 0) continue;
    WriteRef(principal.counters, j, Clamp(WrapAdd(ReadRef(principal.counters, j), Gain(v, o)), 0, 10000));
  }
  // The gauges of the action's kind, against their capacities as they are now.
  const int32_t p = SLG.rows[kind].params;
  const auto gauge = [&](uint32_t bit, int32_t v, int32_t capOffset, int32_t levelOffset, uint32_t shareFlag) {
    if (!(mask & bit) || v == 0 || p <= 0) return;
    const int32_t cap = ReadRef(p, capOffset);
    int32_t level = WrapAdd(ReadRef(p, levelOffset), GaugeChange(v, cap, (a.flags & shareFlag) != 0, o));
    if (level < 0) level = 0;
    if (level > cap) level = cap;
    WriteRef(p, levelOffset, level);
  };
  gauge(kEffectGauge1, a.otherEffects[5], kParamGauge1Capacity, kParamGauge1Level, kActionGauge1Share);
  gauge(kEffectGauge2, a.otherEffects[6], kParamGauge2Capacity, kParamGauge2Level, kActionGauge2Share);
  const int32_t money = SLG.worldRefs.money, cost = a.otherEffects[7];
  if ((mask & kEffectMoney) && cost != 0 && !(a.flags & kActionCountsPlans) && money > 0)
    WriteRef(money, 0, Clamp(WrapAdd(ReadRef(money, 0), Plain(cost, o)), 0, 999999));
  if (mask & kEffectDone) SetRefBit(SLG.stateRefs.doneSet, index);
  if (mask & kEffectMarked) SetRefBit(SLG.stateRefs.markedSet, index);
  const int32_t state = SLG.stateRefs.stateWord;
  if (state > 0) {
    uint32_t bits = static_cast<uint32_t>(ReadRef(state, 0));
    if (mask & kEffectOffer) bits |= static_cast<uint32_t>(ReadRef(SLG.stateRefs.offerWord, 0));
    if (mask & kEffectStateBits) bits |= mask & kEffectStateBitMask;
    if (mask & (kEffectOffer | kEffectStateBits)) WriteRef(state, 0, static_cast<int32_t>(bits));
  }
}
