#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "paired.h"

namespace {

// A clock that moves only when a turn moves it.
struct FakeClock {
  double now = 0;
  paired::Options Options(int pairs = 9) {
    paired::Options o;
    o.pairs = pairs;
    o.clock = [this] { return now; };
    return o;
  }
};

TEST(Paired, MedianRatioSpreadAndTurnAboutOnOneClock) {
  // Per pair the engine takes 3, 4, 5, ... and the peer 2, 2, 2, ...: the
  // ratios are 1.5, 2, 2.5, ..., the warm-up pair (10 and 1) counts nowhere.
  FakeClock clock;
  std::string order;
  int engineTurns = 0, peerTurns = 0;
  auto engine = [&] {
    order += 'E';
    clock.now += engineTurns++ == 0 ? 10 : 1 + engineTurns;
  };
  auto peer = [&] {
    order += 'P';
    clock.now += peerTurns++ == 0 ? 1 : 2;
  };
  const paired::Result r = paired::Compare(engine, peer, clock.Options(9));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.pairs, 9);
  EXPECT_DOUBLE_EQ(r.ratio, 7.0 / 2);  // the fifth of 3..11 over 2
  EXPECT_DOUBLE_EQ(r.lowest, 1.5);
  EXPECT_DOUBLE_EQ(r.highest, 11.0 / 2);
  EXPECT_DOUBLE_EQ(r.engineSeconds, 7);
  EXPECT_DOUBLE_EQ(r.peerSeconds, 2);
  EXPECT_EQ(order, "EP" "EP" "PE" "EP" "PE" "EP" "PE" "EP" "PE" "EP");
}

TEST(Paired, AtLeastSevenPairsAndAnEvenCountTakesTheMiddleTwo) {
  FakeClock clock;
  int n = 0;
  auto engine = [&] { clock.now += 1 + (n++ % 4); };  // 1, 2, 3, 4, 1, ...
  auto peer = [&] { clock.now += 1; };
  paired::Options o = clock.Options(2);
  o.warmUp = false;
  paired::Result r = paired::Compare(engine, peer, o);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.pairs, 7);  // 1 2 3 4 1 2 3: the median is 2
  EXPECT_DOUBLE_EQ(r.ratio, 2);
  n = 0;
  o.pairs = 8;  // 1 2 3 4 1 2 3 4: between 2 and 3
  r = paired::Compare(engine, peer, o);
  EXPECT_EQ(r.pairs, 8);
  EXPECT_DOUBLE_EQ(r.ratio, 2.5);
}

TEST(Paired, ALapNarrowsWhatIsTimed) {
  // The engine's set-up (5) and tear-down (7) are untimed; the last start
  // and stop count, so a turn that tries again times only its last try.
  FakeClock clock;
  auto engine = [&](paired::Lap& lap) {
    clock.now += 5;
    lap.Start();
    clock.now += 100;
    lap.Start();
    clock.now += 3;
    lap.Stop();
    clock.now += 7;
  };
  auto peer = [&](paired::Lap& lap) {
    clock.now += 4;
    lap.Stop();
    clock.now += 50;
  };
  const paired::Result r = paired::Compare(engine, peer, clock.Options());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_DOUBLE_EQ(r.engineSeconds, 3);
  EXPECT_DOUBLE_EQ(r.peerSeconds, 4);
  EXPECT_DOUBLE_EQ(r.ratio, 0.75);
}

TEST(Paired, FailuresGiveNoFigures) {
  struct Case {
    const char* what;
    int failAtTurn;      // the engine's turn that fails (-1: none)
    double peerTakes;    // the peer's time per turn
    bool stopBeforeStart;
    const char* error;
  };
  const Case cases[] = {
      {"a failed turn stops the run", 3, 1, false, "no data"},
      {"a failed warm-up", 0, 1, false, "no data"},
      {"a peer the clock cannot see", -1, 0, false, "the peer's turn took no time that the clock could see"},
      {"a lap stopped before it started", -1, 1, true, "a turn stopped its lap before starting it"},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    int turns = 0;
    auto engine = [&](paired::Lap& lap) {
      if (turns++ == c.failAtTurn) lap.Fail("no data");
      if (c.stopBeforeStart) {
        lap.Stop();
        clock.now += 1;
        lap.Start();
      }
      clock.now += 1;
    };
    auto peer = [&] { clock.now += c.peerTakes; };
    const paired::Result r = paired::Compare(engine, peer, clock.Options());
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.pairs, 0) << c.what;
    if (c.failAtTurn >= 0) {
      EXPECT_EQ(turns, c.failAtTurn + 1) << c.what;
    }
  }
}

// Work that the compiler cannot drop or fold.
uint64_t Churn(int rounds) {
  volatile uint64_t sink = 0;
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < rounds; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    sink = sink + x;
  }
  return sink;
}

TEST(Paired, WorkOfKnownRatioOnARealClock) {
  // Half the work against the whole, on the thread's CPU clock (a loaded
  // machine's other work and preemption do not count on it) over 15 pairs:
  // the median lands near 0.5, far inside this band.
  paired::Options o;
  o.pairs = 15;
  o.clock = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
  };
  const paired::Result r = paired::Compare([] { Churn(1000000); }, [] { Churn(2000000); }, o);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_GT(r.ratio, 0.2);
  EXPECT_LT(r.ratio, 0.9);
  EXPECT_LE(r.lowest, r.ratio);
  EXPECT_GE(r.highest, r.ratio);
}

}  // namespace
