// A comparison as a benchmark. Register it with PAIRED_BENCHMARK: it runs
// once, its time column showing the engine's median turn; the figures go
// into counters and the label says whether the goal is met; a line for each
// comparison is printed at the end by PAIRED_BENCHMARK_MAIN.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "paired.h"

namespace paired {

struct Comparison {
  Comparison(std::string title, std::string engine, std::string peer, double goal = 0, double scale = 1e3,
             const char* unit = "ms", std::string label = "")
      : title(std::move(title)),
        engine(std::move(engine)),
        peer(std::move(peer)),
        goal(goal),
        scale(scale),
        unit(unit),
        label(std::move(label)) {}
  std::string title;         // what the summary line calls it
  std::string engine, peer;  // the counters' names for each side's median
  double goal;               // the ratio's upper bound; 0: none set
  double scale;              // seconds to the counters' unit
  const char* unit;
  std::string label;         // put before the goal in the benchmark's label
};

inline std::vector<std::string>& SummaryLines() {
  static std::vector<std::string> lines;
  return lines;
}

// Three significant digits, never in exponent form.
inline std::string Figure(double v) {
  char text[32];
  std::snprintf(text, sizeof text, v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : v >= 1 ? "%.2f" : "%.3g", v);
  return text;
}

inline void PrintSummary() {
  if (SummaryLines().empty()) return;
  std::printf("\nEngine against peer, turn about: median ratio (lowest to highest)\n");
  for (const std::string& line : SummaryLines()) std::printf("  %s\n", line.c_str());
}

template <class Engine, class Peer>
Result Run(benchmark::State& state, const Comparison& c, Engine&& engine, Peer&& peer, const Options& options = {}) {
  Result r;
  for (auto _ : state) {
    r = Compare(engine, peer, options);
    state.SetIterationTime(r.ok() ? r.engineSeconds : 0);
  }
  if (!r.ok()) {
    state.SkipWithError(r.error.c_str());
    return r;
  }
  state.counters["ratio"] = r.ratio;
  state.counters["ratio_lowest"] = r.lowest;
  state.counters["ratio_highest"] = r.highest;
  state.counters["pairs"] = r.pairs;
  state.counters[c.engine + "_" + c.unit] = r.engineSeconds * c.scale;
  state.counters[c.peer + "_" + c.unit] = r.peerSeconds * c.scale;
  char goal[64] = "";
  if (c.goal > 0)
    std::snprintf(goal, sizeof goal, "goal <= %.2f: %s", c.goal, r.ratio <= c.goal ? "met" : "NOT met");
  state.SetLabel(c.label.empty() || !goal[0] ? c.label + goal : c.label + ", " + goal);
  char line[512];
  std::snprintf(line, sizeof line, "%-44s %5.2f (%.2f to %.2f, %d pairs; %s %s %s, %s %s %s)%s%s", c.title.c_str(),
                r.ratio, r.lowest, r.highest, r.pairs, c.engine.c_str(), Figure(r.engineSeconds * c.scale).c_str(),
                c.unit, c.peer.c_str(), Figure(r.peerSeconds * c.scale).c_str(), c.unit, goal[0] ? "  " : "", goal);
  SummaryLines().push_back(line);
  return r;
}

}  // namespace paired

#define PAIRED_BENCHMARK(fn) BENCHMARK(fn)->UseManualTime()->Iterations(1)

#define PAIRED_BENCHMARK_MAIN()                                          \
  int main(int argc, char** argv) {                                      \
    benchmark::Initialize(&argc, argv);                                  \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;    \
    benchmark::RunSpecifiedBenchmarks();                                 \
    benchmark::Shutdown();                                               \
    paired::PrintSummary();                                              \
    return 0;                                                            \
  }
