// MEDIAN and PERCENTILE over a column of a million numbers, called through the registry as
// a formula over a range would call them, against the floor of the job: std::nth_element
// on a copy of the same doubles. The goal is at most twice the floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/registry.hpp"

namespace fn = tabrix::functions;
using tabrix::core::Value;

namespace {

constexpr std::size_t kCount = 1'000'000;

class BenchCtx : public fn::Ctx {
 public:
  tabrix::core::DateSystem date_system() override { return tabrix::core::DateSystem::D1900; }
  double now_serial() override { return 45000; }
  double random() override { return 0.5; }
};

std::vector<double> shuffled() {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  std::vector<double> xs(kCount);
  for (double& x : xs) x = d(rng);
  return xs;
}

// The column as a range reference hands it over: one array of cell values.
fn::Arg column(const std::vector<double>& xs) {
  std::vector<Value> cells;
  cells.reserve(xs.size());
  for (double x : xs) cells.push_back(Value::number(x));
  return fn::Arg{Value::array(*tabrix::core::Array::make(xs.size(), 1, std::move(cells))), true};
}

void BM_NthElementFloor(benchmark::State& state) {
  const auto xs = shuffled();
  for (auto _ : state) {
    std::vector<double> copy = xs;
    std::nth_element(copy.begin(), copy.begin() + kCount / 2, copy.end());
    benchmark::DoNotOptimize(copy[kCount / 2]);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_NthElementFloor)->Unit(benchmark::kMillisecond);

void run_function(benchmark::State& state, const char* name, std::vector<fn::Arg> args) {
  const fn::FunctionSpec* entry = fn::lookup(name);
  BenchCtx ctx;
  for (auto _ : state) {
    Value v = fn::call(*entry, args, ctx);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Median(benchmark::State& state) {
  run_function(state, "MEDIAN", {column(shuffled())});
}
BENCHMARK(BM_Median)->Unit(benchmark::kMillisecond);

void BM_Percentile(benchmark::State& state) {
  run_function(state, "PERCENTILE.INC", {column(shuffled()), fn::Arg{Value::number(0.37), false}});
}
BENCHMARK(BM_Percentile)->Unit(benchmark::kMillisecond);

// An already ascending column is answered by a scan.
void BM_MedianSorted(benchmark::State& state) {
  auto xs = shuffled();
  std::sort(xs.begin(), xs.end());
  run_function(state, "MEDIAN", {column(xs)});
}
BENCHMARK(BM_MedianSorted)->Unit(benchmark::kMillisecond);

}  // namespace
