// What the benchmarks that run two sides turn about share: the clock's
// microseconds between two points, medians, and the ratio counters.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

inline double Micros(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median ratio of ours to the peer's times, with the lowest and highest
// ratio of one iteration, and the goal.
inline void RatioCounters(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& peer,
                          double goal) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size() && i < peer.size(); ++i) ratios.push_back(ours[i] / peer[i]);
  if (ratios.empty()) return;
  state.counters["ratio"] = Median(ours) / Median(peer);
  state.counters["ratio_low"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_high"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["goal"] = goal;
}
