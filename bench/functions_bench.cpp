// SUM over a million numbers through the registry against a strict left-to-right loop
// over the same doubles. The range arrives as one array argument that the call borrows;
// the goal is at most three times the loop.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/registry.hpp"

using namespace tabrix;

namespace {

constexpr std::size_t kCells = 1'000'000;

class BenchCtx : public functions::Ctx {
 public:
  core::DateSystem date_system() override { return core::DateSystem::D1900; }
  double now_serial() override { return 0; }
  double random() override { return 0.5; }
};

std::vector<double> doubles() {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  std::vector<double> out(kCells);
  for (double& x : out) x = d(rng);
  return out;
}

void BM_StrictLoop(benchmark::State& state) {
  const std::vector<double> xs = doubles();
  for (auto _ : state) {
    double s = 0;
    for (double x : xs) s += x;
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCells));
}
BENCHMARK(BM_StrictLoop)->Unit(benchmark::kMillisecond);

void BM_SumOfRange(benchmark::State& state) {
  const std::vector<double> xs = doubles();
  std::vector<core::Value> cells;
  cells.reserve(xs.size());
  for (double x : xs) cells.push_back(core::Value::number(x));
  const std::vector<functions::Arg> args = {
      {core::Value::array(*core::Array::make(kCells, 1, std::move(cells))), true}};
  const functions::FunctionSpec& sum = *functions::lookup("SUM");
  BenchCtx ctx;
  for (auto _ : state) {
    core::Value r = functions::call(sum, args, ctx);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCells));
}
BENCHMARK(BM_SumOfRange)->Unit(benchmark::kMillisecond);

}  // namespace
