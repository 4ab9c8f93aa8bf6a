#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Times ours and its floor by turns within every iteration, the order swapped each time, so
// that the machine's drift touches both alike. The benchmark's time is ours; the counters give
// the medians of both and of their ratio. settle runs after each pair, untimed: what an event
// loop would do between two captures.
template <typename Ours, typename Floor, typename Settle>
void Paired(benchmark::State& state, Ours ours, Floor floor, Settle settle) {
  using Clock = std::chrono::steady_clock;
  auto time = [](auto& call) {
    auto start = Clock::now();
    call();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> oursTimes, floorTimes, ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    double a, b;
    if (oursFirst) {
      a = time(ours);
      b = time(floor);
    } else {
      b = time(floor);
      a = time(ours);
    }
    oursFirst = !oursFirst;
    settle();
    state.SetIterationTime(a);
    oursTimes.push_back(a);
    floorTimes.push_back(b);
    ratios.push_back(a / b);
  }
  state.counters["ours_ms"] = 1000 * Median(oursTimes);
  state.counters["floor_ms"] = 1000 * Median(floorTimes);
  state.counters["ratio"] = Median(ratios);
}

template <typename Ours, typename Floor>
void Paired(benchmark::State& state, Ours ours, Floor floor) {
  Paired(state, ours, floor, [] {});
}
