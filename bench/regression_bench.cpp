// LINEST with statistics on 100,000 observations of 8 variables, called through the registry
// as a formula over ranges would call it, against the floor of any least-squares fit: one pass
// forming the k x k cross products (n k^2 multiply-adds). The Householder fit does about twice
// that arithmetic, with the scaled norms' divisions, plus reading the cells; the goal is at
// most ten times the floor.
//
// Also IF over a million-element condition array, the array driver of the conditional
// functions, against copying the same million values; the goal is at most ten times the copy.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/registry.hpp"

namespace fn = tabrix::functions;
using tabrix::core::Value;

namespace {

constexpr std::size_t kRows = 100'000;
constexpr std::size_t kVars = 8;

class BenchCtx : public fn::Ctx {
 public:
  tabrix::core::DateSystem date_system() override { return tabrix::core::DateSystem::D1900; }
  double now_serial() override { return 45000; }
  double random() override { return 0.5; }
};

struct Data {
  std::vector<double> y;
  std::vector<double> x;  // row-major, kRows x kVars
};

Data make_data() {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> d(0, 1);
  Data data;
  data.y.resize(kRows);
  data.x.resize(kRows * kVars);
  for (std::size_t i = 0; i < kRows; ++i) {
    double y = 1;
    for (std::size_t j = 0; j < kVars; ++j) {
      data.x[i * kVars + j] = d(rng);
      y += static_cast<double>(j + 1) * data.x[i * kVars + j];
    }
    data.y[i] = y + 0.1 * d(rng);
  }
  return data;
}

fn::Arg range(std::size_t rows, std::size_t cols, const std::vector<double>& xs) {
  std::vector<Value> cells;
  cells.reserve(xs.size());
  for (double x : xs) cells.push_back(Value::number(x));
  return fn::Arg{Value::array(*tabrix::core::Array::make(rows, cols, std::move(cells))), true};
}

void BM_CrossProductFloor(benchmark::State& state) {
  const Data data = make_data();
  for (auto _ : state) {
    std::vector<double> xtx(kVars * kVars, 0.0);
    for (std::size_t i = 0; i < kRows; ++i) {
      const double* row = &data.x[i * kVars];
      for (std::size_t a = 0; a < kVars; ++a)
        for (std::size_t b = 0; b < kVars; ++b) xtx[a * kVars + b] += row[a] * row[b];
    }
    benchmark::DoNotOptimize(xtx.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_CrossProductFloor)->Unit(benchmark::kMillisecond);

void BM_Linest(benchmark::State& state) {
  const Data data = make_data();
  const std::vector<fn::Arg> args = {range(kRows, 1, data.y), range(kRows, kVars, data.x),
                                     fn::Arg{Value::boolean(true), false},
                                     fn::Arg{Value::boolean(true), false}};
  const fn::FunctionSpec* entry = fn::lookup("LINEST");
  BenchCtx ctx;
  for (auto _ : state) {
    Value v = fn::call(*entry, args, ctx);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_Linest)->Unit(benchmark::kMillisecond);

constexpr std::size_t kCells = 1'000'000;

std::vector<Value> conditions() {
  std::vector<Value> v;
  v.reserve(kCells);
  for (std::size_t i = 0; i < kCells; ++i) v.push_back(Value::boolean(i % 3 != 0));
  return v;
}

void BM_CopyValuesFloor(benchmark::State& state) {
  const std::vector<Value> cells = conditions();
  for (auto _ : state) {
    std::vector<Value> copy = cells;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_CopyValuesFloor)->Unit(benchmark::kMillisecond);

void BM_IfOverAnArray(benchmark::State& state) {
  const std::vector<fn::Arg> args = {
      fn::Arg{Value::array(*tabrix::core::Array::make(kCells, 1, conditions())), true},
      fn::Arg{Value::number(1), false}, fn::Arg{Value::text("no"), false}};
  const fn::FunctionSpec* entry = fn::lookup("IF");
  BenchCtx ctx;
  for (auto _ : state) {
    Value v = fn::call(*entry, args, ctx);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_IfOverAnArray)->Unit(benchmark::kMillisecond);

}  // namespace
