#pragma once
// The best wall-clock time of a few runs of a task: the machines benchmarks run on are
// shared, and the best run is the one least disturbed.

#include <algorithm>
#include <chrono>

namespace tabrix::bench {

inline double seconds_of(auto&& f, int reps = 3) {
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace tabrix::bench
