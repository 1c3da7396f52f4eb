// Comparing the engine with a peer: the two run turn about, pair after
// pair, timed by one clock, so that whatever else the machine does weighs on
// both alike. The order inside a pair swaps from one pair to the next, so
// that neither side always runs on caches the other has just warmed. One pair
// is run first untimed (first-use costs: page faults, lazy set-up). The ratio
// of a pair is the engine's time over the peer's; a comparison reports the
// median of those ratios with their lowest and highest (the spread) and each
// side's median time.
//
// A turn is a callable taking no argument, or a Lap& to narrow what is timed
// (Start and Stop, the last of each counting) or to report a failure; a turn
// that neither starts nor stops its lap is timed whole.
#pragma once
#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace paired {

// Seconds from any origin.
using Clock = std::function<double()>;

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The calling thread's CPU time: on a shared machine it leaves out the time
// the machine gives other work, which a wall clock would lay on one side.
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Fewer pairs than this give no median worth the name.
inline constexpr int kMinPairs = 7;

struct Options {
  int pairs = 9;
  bool warmUp = true;
  Clock clock = WallSeconds;
};

struct Result {
  int pairs = 0;
  double ratio = 0, lowest = 0, highest = 0;  // engine time / peer time
  double engineSeconds = 0, peerSeconds = 0;  // each side's median turn
  std::string error;                          // a failed turn: no figures
  bool ok() const { return error.empty(); }
};

class Lap {
 public:
  explicit Lap(const Clock& clock) : clock_(clock) {}
  void Start() {
    start_ = clock_();
    started_ = true;
  }
  void Stop() {
    stop_ = clock_();
    stopped_ = true;
  }
  void Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
  }

 private:
  template <class Turn>
  friend bool RunTurn(Turn& turn, const Clock& clock, double* seconds, std::string* error);
  const Clock& clock_;
  double start_ = 0, stop_ = 0;
  bool started_ = false, stopped_ = false;
  std::string error_;
};

template <class Turn>
bool RunTurn(Turn& turn, const Clock& clock, double* seconds, std::string* error) {
  Lap lap(clock);
  const double before = clock();
  if constexpr (std::is_invocable_v<Turn&, Lap&>) {
    turn(lap);
  } else {
    turn();
  }
  const double after = clock();
  if (!lap.error_.empty()) {
    *error = lap.error_;
    return false;
  }
  const double start = lap.started_ ? lap.start_ : before;
  const double stop = lap.stopped_ ? lap.stop_ : after;
  *seconds = stop - start;
  if (*seconds < 0) {
    *error = "a turn stopped its lap before starting it";
    return false;
  }
  return true;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class Engine, class Peer>
Result Compare(Engine&& engine, Peer&& peer, const Options& options = {}) {
  Result r;
  const int pairs = std::max(options.pairs, kMinPairs);
  std::vector<double> engineTimes, peerTimes, ratios;
  double e = 0, p = 0;
  if (options.warmUp && (!RunTurn(engine, options.clock, &e, &r.error) || !RunTurn(peer, options.clock, &p, &r.error)))
    return r;
  for (int i = 0; i < pairs; ++i) {
    const bool engineFirst = i % 2 == 0;
    const bool ran = engineFirst ? RunTurn(engine, options.clock, &e, &r.error) &&
                                       RunTurn(peer, options.clock, &p, &r.error)
                                 : RunTurn(peer, options.clock, &p, &r.error) &&
                                       RunTurn(engine, options.clock, &e, &r.error);
    if (!ran) return r;
    if (p <= 0) {
      r.error = "the peer's turn took no time that the clock could see";
      return r;
    }
    engineTimes.push_back(e);
    peerTimes.push_back(p);
    ratios.push_back(e / p);
  }
  r.pairs = pairs;
  r.ratio = Median(ratios);
  r.lowest = *std::min_element(ratios.begin(), ratios.end());
  r.highest = *std::max_element(ratios.begin(), ratios.end());
  r.engineSeconds = Median(engineTimes);
  r.peerSeconds = Median(peerTimes);
  return r;
}

}  // namespace paired
