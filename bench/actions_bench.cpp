// The action list: SLGPrmCtrl 65 over 1024 defined actions with every rule
// of the availability test in use (offers, state bits, done set, selectors,
// the three place rules, prerequisites and required flags of both signs,
// days, the four earlier-outcome rules, bounds on all sixteen conditions
// with the spent shares and the plan count, weighted sums), against a plain
// loop of ours computing the same availability words from the same
// registers, unchecked. The two run turn about (paired.h), a turn being
// ten lists, timed by the thread's CPU clock; goal: at most 1.2x the plain
// loop's time. Before timing, the two are checked to give the same words.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "script/registers.h"
#include "simulation/action_commands.h"
#include "simulation/actions.h"
#include "paired_report.h"
#include "support/operands.h"

namespace {

// Also divides the 1e6 handed to paired::Run, so the reported microseconds are for one list and
// not for a turn of ten.
constexpr int kListsATurn = 10;

// Where the references point.
enum : int32_t {
  // Spacing follows what is stored: kDone and kMarked have 32 registers each, one bit for each of
  // 1024 actions, kPlans has 32, kDate three and kFlags two. The list takes registers 1000 to
  // 2023.
  kState = 101, kDone = 102, kMarked = 134, kOffer = 166, kChoice = 167, kPlans = 170, kSlots = 202,
  kDate = 210, kMoney = 213, kFlags = 214, kList = 1000,
};
// Four blocks of ten registers make a row of 40. The last block of row 7 ends at register 719,
// clear of kList.
int32_t Result(int row) { return 400 + 40 * row; }
int32_t Params(int row) { return 410 + 40 * row; }
int32_t Values(int row) { return 420 + 40 * row; }
int32_t Counters(int row) { return 430 + 40 * row; }

void Slg(std::initializer_list<int32_t> operands) {
  Operands o;
  o.Ints(operands);
  o.Run(RunSLGPrmCtrl);
}

uint32_t Pick(bool on, uint32_t bit) { return on ? bit : 0; }

// The fixed start value in DefineWorld makes the draws repeatable. State arithmetic wraps at 32
// bits.
uint32_t Next(uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  // The low bits of such a generator repeat after short periods, so they are dropped. Results stay
  // below 2 to the 24th.
  return *s >> 8;
}

void DefineWorld() {
  ResetActions();
  for (int32_t& r : RegisterFile) r = 0;
  Slg({1, 100, kState, kDone, kMarked, kOffer, kChoice, kPlans, kSlots});
  Slg({2, kDate, kMoney, kFlags});
  for (int row = 0; row < 8; ++row) Slg({3, row, Result(row), Params(row), Values(row), Counters(row)});
  uint32_t s = 7;
  RegisterFile[kState] = 0x0F0F;
  RegisterFile[kOffer] = 0x3;
  // A draw has only 24 bits; the wrapping multiplication spreads it over the whole word, so the
  // last eight actions of each 32 can be marked done too.
  for (int k = 0; k < 32; ++k) RegisterFile[kDone + k] = static_cast<int32_t>(Next(&s) * 2654435761u);
  for (int k = 0; k < 2; ++k) RegisterFile[kFlags + k] = static_cast<int32_t>(Next(&s) * 2654435761u);
  // Values from 1024 to 1099 name no action, so the plan count has to pass over them.
  for (int k = 0; k < 32; ++k) RegisterFile[kPlans + k] = static_cast<int32_t>(Next(&s) % 1100);
  RegisterFile[kDate] = 2005;
  RegisterFile[kDate + 1] = 4;
  RegisterFile[kDate + 2] = 1;
  RegisterFile[kMoney] = 5000;
  for (int row = 0; row < 8; ++row) {
    for (int k = 0; k < 10; ++k) RegisterFile[Params(row) + k] = static_cast<int32_t>(Next(&s) % 10000);
    for (int k = 0; k < 10; ++k) RegisterFile[Values(row) + k] = static_cast<int32_t>(Next(&s) % 10000);
    for (int k = 0; k < 4; ++k) RegisterFile[Counters(row) + k] = static_cast<int32_t>(Next(&s) % 10000);
    RegisterFile[Result(row) + kResultCategory] = static_cast<int32_t>(Next(&s) % 3) - 1;
    RegisterFile[Result(row) + kResultPlace] = static_cast<int32_t>(Next(&s) % 4);
    RegisterFile[Result(row) + kResultSum] = static_cast<int32_t>(Next(&s) % 100) - 10;
    RegisterFile[Result(row) + kResultTrials] = static_cast<int32_t>(Next(&s) % 51) << 4;
  }
  static const uint32_t kPlaceRules[] = {0, kActionSamePlace, kActionPrincipalPlace, kActionOtherPlace};
  static const uint32_t kOutcomeRules[] = {0, kActionAfterGreat, kActionAfterPoor, kActionAfterGreatOther,
                                           kActionAfterPoorOther};
  for (int i = 0; i < kActionCount; ++i) {
    // The index goes in as a one-based place within a block of 256 and a block number: 300 becomes
    // 45 and 1.
    Slg({19, i % 256 + 1, i / 256, 1});
    SLGAction& a = SLG.actions[i];
    // The offer register holds 0x3, so an action that draws mask 4 fails the offer test.
    a.offerMask = 1u << (Next(&s) % 3);
    // At most one place rule and one outcome rule go into an action, matching the else-if chains
    // of PlainAvailability, where the first matching flag decides.
    a.flags = kPlaceRules[Next(&s) % 4] | kOutcomeRules[Next(&s) % 5] | Pick(Next(&s) % 2, kActionAnyRequired) |
              Pick(Next(&s) % 3 == 0, kActionRepeatable) | Pick(Next(&s) % 2, kActionGauge1Share) |
              Pick(Next(&s) % 2, kActionGauge2Share) | Pick(Next(&s) % 2, kActionCountsPlans) |
              Pick(Next(&s) % 2, kActionFifthValue) | Pick(Next(&s) % 8 == 0, kActionInverted);
    a.requiredState = Next(&s) & 0x0303;
    a.excludedState = Next(&s) & 0x3030;
    // Bit 0 is always set, so selector 1, the one used in the timed lists, is never refused;
    // selectors 2 and 3 can be.
    a.selectorMask = Next(&s) | 1;
    a.kindBits = Next(&s) % 2 ? (1 << (Next(&s) % 7)) : 0;
    a.place = static_cast<int32_t>(Next(&s) % 4);
    const int prerequisites = static_cast<int>(Next(&s) % 4);
    // One sign serves the whole list, because the test looks at the first entry alone to choose
    // between needing all and needing one.
    const int32_t sign = Next(&s) % 2 ? 1 : -1;
    for (int k = 0; k < prerequisites; ++k) a.prerequisites[k] = sign * static_cast<int32_t>(Next(&s) % 300 + 1);
    const int flags = static_cast<int>(Next(&s) % 4);
    const int32_t flagSign = Next(&s) % 2 ? 1 : -1;
    // Flags are numbered 1 to 64, exactly the bits of the two registers at kFlags.
    for (int k = 0; k < flags; ++k) a.requiredFlags[k] = flagSign * static_cast<int32_t>(Next(&s) % 64 + 1);
    for (int k = 0; k < 8; ++k) a.weights[k] = static_cast<int32_t>(Next(&s) % 3000);
    a.anchors[0] = static_cast<int32_t>(Next(&s) % 5000);
    a.anchors[2] = a.anchors[0] + static_cast<int32_t>(Next(&s) % 20000);
    a.startDay = ((2005 * 12 + static_cast<int32_t>(Next(&s) % 12)) * 30);
    a.endDay = a.startDay + static_cast<int32_t>(Next(&s) % 400);
    for (int k = 0; k < 16; ++k) {
      // Zero stands for no bound. Lower bounds stay below 3000 and upper bounds start there, so a
      // pair never excludes every value.
      a.lowerBounds[k] = Next(&s) % 2 ? static_cast<int32_t>(Next(&s) % 3000) : 0;
      a.upperBounds[k] = Next(&s) % 2 ? static_cast<int32_t>(Next(&s) % 10000 + 3000) : 0;
    }
    a.otherEffects[7] = -static_cast<int32_t>(Next(&s) % 1000);
  }
}

// The plain loop: the same rules, registers read directly.
bool Bit(int32_t ref, int32_t i) { return ref > 0 && i >= 0 && ((static_cast<uint32_t>(RegisterFile[ref + i / 32]) >> (i % 32)) & 1); }

// Each failed rule sets its own bit and none returns early, so comparing the words checks every
// rule and not just the final verdict.
uint32_t PlainAvailability(int32_t index, int32_t selector, int32_t kind) {
  const SLGAction& a = SLG.actions[index];
  const uint32_t S = static_cast<uint32_t>(RegisterFile[kState]), O = static_cast<uint32_t>(RegisterFile[kOffer]);
  uint32_t r = 0;
  if (!(a.offerMask & O)) r |= 0x1;
  // With this flag one shared bit is enough, so an empty requiredState fails; without it every
  // asked bit must be set, and an empty one passes.
  if (a.flags & 0x10000000 ? !(a.requiredState & S) : (a.requiredState & S) != a.requiredState) r |= 0x2;
  if (a.excludedState & S) r |= 0x4;
  if (!(a.flags & 0x400) && Bit(kDone, index)) r |= 0x8;
  // Selectors count from 1, and the mask keeps the shift within 0 to 31. A kind of 0 or less skips
  // the rule.
  if (kind > 0 && !((a.selectorMask >> ((selector - 1) & 31)) & 1)) r |= 0x10;
  // A kind outside 0 to 7 falls back to row 0. A single bit in kindBits then overrides the
  // caller's kind: 4 selects row 3.
  int32_t used = kind >= 0 && kind <= 7 ? kind : 0;
  for (int k = 0; k < 7; ++k)
    if (a.kindBits == 1 << k) used = k + 1;
  const int32_t A = RegisterFile[Result(1) + 6], B = RegisterFile[Result(2) + 6];
  if (a.flags & 0x10000) {
    if (!(A > 0 && B > 0 && A == B) || (a.place > 0 && a.place != A)) r |= 0x20;
  } else if (a.flags & 0x20000) {
    if (!(B > 0 && A != B) || (a.place > 0 && a.place != B)) r |= 0x20;
  } else if (a.flags & 0x40000) {
    if (!(A > 0 && A != B) || (a.place > 0 && a.place != A)) r |= 0x20;
  }
  // Prerequisites name categories, not indices; the lowest index with that category stands for it,
  // and -1 means there is none.
  const auto first = [](int32_t category) {
    for (int32_t i = 0; i < SLG.count; ++i)
      if (SLG.actions[i].category == category) return i;
    return -1;
  };
  if (a.prerequisites[0] > 0) {
    for (int k = 0; k < 8 && a.prerequisites[k]; ++k) {
      const int32_t i = first(a.prerequisites[k]);
      // A category without an action counts as unmet here, while in the negative form below it
      // merely fails to help.
      if (i < 0 || !Bit(kDone, i)) {
        r |= 0x40;
        break;
      }
    }
  } else if (a.prerequisites[0] < 0) {
    bool any = false;
    for (int k = 0; k < 8 && a.prerequisites[k] && !any; ++k) {
      const int32_t i = first(-a.prerequisites[k]);
      any = i >= 0 && Bit(kDone, i);
    }
    if (!any) r |= 0x40;
  }
  if (a.requiredFlags[0] > 0) {
    for (int k = 0; k < 8 && a.requiredFlags[k]; ++k)
      if (!Bit(kFlags, a.requiredFlags[k] - 1)) {
        r |= 0x80;
        break;
      }
  } else if (a.requiredFlags[0] < 0) {
    bool any = false;
    for (int k = 0; k < 8 && a.requiredFlags[k]; ++k) any = any || Bit(kFlags, -a.requiredFlags[k] - 1);
    if (!any) r |= 0x80;
  }
  // Months count as 30 days, as in DefineWorld: 2005, 4, 1 gives 721921. The start day is included
  // and the end day is not.
  const int32_t today = (RegisterFile[kDate] * 12 + RegisterFile[kDate + 1]) * 30 + RegisterFile[kDate + 2];
  if (today < a.startDay || today >= a.endDay) r |= 0x100;
  const int32_t r1 = Result(1), r2 = Result(2);
  const int32_t score2 = (RegisterFile[r2 + 9] >> 4) & 0xFF;
  const bool v1 = RegisterFile[r1 + 2] != 0 && RegisterFile[r1 + 7] >= 0;
  const bool v2 = RegisterFile[r2 + 2] != 0 && RegisterFile[r2 + 7] >= 0;
  if (a.flags & 0x100000) {
    if (!(v2 && score2 >= 40)) r |= 0x1000;
  } else if (a.flags & 0x200000) {
    if (!(v2 && score2 <= 10)) r |= 0x1000;
  } else if (a.flags & 0x400000) {
    if (!(v1 && score2 >= 40)) r |= 0x1000;
  } else if (a.flags & 0x800000) {
    if (!(v1 && score2 <= 10)) r |= 0x1000;
  }
  // The weighted sum and the two gauges read the row chosen by the kind; the first eight
  // conditions always read row 2.
  const int32_t P = Params(used), Q = Params(2);
  const int32_t money = RegisterFile[kMoney];
  for (int i = 0; i < 16; ++i) {
    if (!a.lowerBounds[i] && !a.upperBounds[i]) continue;
    int32_t v;
    if (i < 8) {
      v = RegisterFile[Q + i];
    } else if (i == 8) {
      v = RegisterFile[Values(2) + (a.flags & 0x8 ? 4 : 0)];
    } else if (i <= 12) {
      v = RegisterFile[Counters(2) + i - 9];
    } else if (i == 13 || i == 14) {
      const int32_t cap = RegisterFile[P + (i == 13 ? 1 : 3)], level = RegisterFile[P + (i == 13 ? 8 : 9)];
      // The share is what is left of the cap in ten-thousandths: cap 200 and level 50 give 7500. A
      // cap of zero or less gives 10000 and avoids the division.
      v = a.flags & (i == 13 ? 0x1 : 0x2) ? (cap <= 0 ? 10000 : (cap - level) * 10000 / cap) : level;
    } else if (a.flags & 0x4) {
      v = 0;
      for (int k = 0; k < 32; ++k) {
        const int32_t p = RegisterFile[kPlans + k];
        // A plan counts when ten times its negative effect exceeds the money: with 5000, an effect
        // of -501 counts and -500 does not.
        if (p >= 0 && p < SLG.count && SLG.actions[p].otherEffects[7] < 0 &&
            money + 10 * SLG.actions[p].otherEffects[7] < 0)
          ++v;
      }
    } else {
      v = money;
    }
    // Condition 0 sets bit 15 and condition 15 sets bit 30, just below the verdict in bit 31.
    // Values equal to a bound pass.
    if ((a.lowerBounds[i] && v < a.lowerBounds[i]) || (a.upperBounds[i] && v > a.upperBounds[i])) r |= 0x8000u << i;
  }
  if (a.anchors[0] != a.anchors[2]) {
    int32_t sum = 0;
    // Each term is divided before it is added, dropping its fraction: two products of 6000 add 0,
    // not 1. Dividing the total instead could change the word.
    for (int k = 0; k < 8; ++k) sum += RegisterFile[P + k] * a.weights[k] / 10000;
    if (sum < a.anchors[0] || sum > a.anchors[2]) r |= 0x200;
  }
  // The inverted flag turns the verdict round, so an action with no failed rule becomes
  // unavailable. The reason bits stay as they were.
  if (a.flags & 0x80000000u ? r == 0 : r != 0) r |= 0x80000000u;
  return r;
}

// Sub-command 65's list, computed by the plain loop.
int32_t PlainList(int32_t first, int32_t capacity, int32_t selector, int32_t kind, uint32_t ignore) {
  int32_t n = 0;
  for (int32_t i = 0; i < SLG.count; ++i) {
    if (PlainAvailability(i, selector, kind) & ignore) continue;
    // Counting goes on past the capacity, so the result is the full number of matches even when
    // only some are stored.
    if (n < capacity) RegisterFile[first + n] = i;
    ++n;
  }
  // Unused places become -1, so nothing from an earlier list remains and the whole range can be
  // compared.
  for (int32_t k = n; k < capacity; ++k) RegisterFile[first + k] = -1;
  return n;
}

void BM_ActionListAgainstAPlainLoop(benchmark::State& state) {
  DefineWorld();
  // The same words, and so the same lists, for every selector and kind.
  for (int32_t selector = 1; selector <= 3; ++selector)
    for (int32_t kind = 0; kind <= 8; ++kind)
      for (int32_t i = 0; i < SLG.count; ++i) {
        // The check takes the kind by pointer, so it gets a fresh copy and the loop variable stays
        // untouched.
        int32_t k = kind;
        if (CheckActionAvailability(i, selector, &k) != PlainAvailability(i, selector, kind)) {
          state.SkipWithError("the plain loop's availability differs");
          return;
        }
      }
  const uint32_t ignore = kAvailNotAvailable;
  const int32_t plainCount = PlainList(kList, 1024, 1, 2, ignore);
  // Both sides write to the same registers, so the plain list is copied out before the command
  // overwrites it.
  std::vector<int32_t> plainList(RegisterFile + kList, RegisterFile + kList + 1024);
  Slg({65, kList, 1024, 1, 2, static_cast<int32_t>(ignore)});
  if (RegisterFile[100] != plainCount ||
      !std::equal(plainList.begin(), plainList.end(), RegisterFile + kList)) {
    state.SkipWithError("the lists differ");
    return;
  }
  paired::Options options;
  options.pairs = 31;
  options.clock = paired::ThreadCpuSeconds;
  paired::Run(
      state, {"SLGPrmCtrl 65 over 1024 actions / a plain loop", "list", "plain", 1.2, 1e6 / kListsATurn, "us"},
      [&] {
        for (int k = 0; k < kListsATurn; ++k) {
          // Building the operands is part of the measured time, as each list is a complete command
          // call.
          Slg({65, kList, 1024, 1, 2, static_cast<int32_t>(ignore)});
          benchmark::DoNotOptimize(RegisterFile[100]);
        }
      },
      [&] {
        for (int k = 0; k < kListsATurn; ++k) benchmark::DoNotOptimize(PlainList(kList, 1024, 1, 2, ignore));
      },
      options);
  state.counters["available"] = plainCount;
  ResetActions();
}
PAIRED_BENCHMARK(BM_ActionListAgainstAPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
