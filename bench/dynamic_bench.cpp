// Dynamic arrays and cash-flow solvers against plain baselines over the same data, each
// run in the same process so the ratios hold on any machine:
//   UNIQUE and GROUPBY (sum) on a million rows: at most 3x a std::unordered_map pass over
//   the same keys; SORT on a million rows: at most 3x std::stable_sort with the same
//   comparison; XIRR on 1,000 flows: at most 110x one XNPV over the same flows.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <numeric>
#include <random>
#include <unordered_map>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/dynamic.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/registry.hpp"

using namespace tabrix;
using core::Value;

namespace {

constexpr std::size_t kRows = 1'000'000;
constexpr std::size_t kDistinct = 100'000;

class BenchCtx : public functions::Ctx {
 public:
  core::DateSystem date_system() override { return core::DateSystem::D1900; }
  double now_serial() override { return 0; }
  double random() override { return 0.5; }
};

std::vector<double> keys() {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> d(0, kDistinct - 1);
  std::vector<double> out(kRows);
  for (double& x : out) x = d(rng) * 1.5;
  return out;
}

Value column(const std::vector<double>& xs) {
  std::vector<Value> cells;
  cells.reserve(xs.size());
  for (double x : xs) cells.push_back(Value::number(x));
  return Value::array(core::Array::column(std::move(cells)));
}

functions::Arg ref(Value v) {
  return functions::Arg{std::move(v), true};
}

void BM_UniqueBaseline(benchmark::State& state) {
  const std::vector<double> ks = keys();
  const Value col = column(ks);
  for (auto _ : state) {
    // One lookup per row by the key's bits, first occurrences kept.
    std::unordered_map<std::uint64_t, std::uint32_t> seen;
    seen.reserve(ks.size());
    std::vector<Value> kept;
    for (const Value& v : col.as_array().data()) {
      const auto bits = std::bit_cast<std::uint64_t>(v.as_number() + 0.0);
      if (seen.try_emplace(bits, 0).second) kept.push_back(v);
    }
    benchmark::DoNotOptimize(kept.data());
  }
}
BENCHMARK(BM_UniqueBaseline)->Unit(benchmark::kMillisecond);

void BM_Unique(benchmark::State& state) {
  const std::vector<functions::Arg> args{ref(column(keys()))};
  BenchCtx ctx;
  for (auto _ : state) benchmark::DoNotOptimize(functions::call("UNIQUE", args, ctx));
}
BENCHMARK(BM_Unique)->Unit(benchmark::kMillisecond);

void BM_GroupBySumBaseline(benchmark::State& state) {
  const std::vector<double> ks = keys();
  std::vector<double> vs(ks.size());
  std::iota(vs.begin(), vs.end(), 0.0);
  for (auto _ : state) {
    std::unordered_map<double, double> sums;
    sums.reserve(kDistinct);
    for (std::size_t i = 0; i < ks.size(); ++i) sums[ks[i]] += vs[i];
    benchmark::DoNotOptimize(sums.size());
  }
}
BENCHMARK(BM_GroupBySumBaseline)->Unit(benchmark::kMillisecond);

void BM_GroupBySum(benchmark::State& state) {
  const std::vector<double> ks = keys();
  std::vector<double> vs(ks.size());
  std::iota(vs.begin(), vs.end(), 0.0);
  const std::vector<functions::Arg> args{ref(column(ks)),
                                         ref(column(vs)),
                                         {Value::text("SUM"), false},
                                         {Value::number(0), false},
                                         {Value::number(0), false}};
  BenchCtx ctx;
  for (auto _ : state) benchmark::DoNotOptimize(functions::call("GROUPBY", args, ctx));
}
BENCHMARK(BM_GroupBySum)->Unit(benchmark::kMillisecond);

std::vector<double> shuffled() {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  std::vector<double> out(kRows);
  for (double& x : out) x = d(rng);
  return out;
}

void BM_SortBaseline(benchmark::State& state) {
  const Value col = column(shuffled());
  for (auto _ : state) {
    std::vector<Value> lines = col.as_array().data();
    std::stable_sort(lines.begin(), lines.end(), [](const Value& a, const Value& b) {
      return functions::dynamic::sort_compare(a, b, 1) < 0;
    });
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_SortBaseline)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
  const std::vector<functions::Arg> args{ref(column(shuffled()))};
  BenchCtx ctx;
  for (auto _ : state) benchmark::DoNotOptimize(functions::call("SORT", args, ctx));
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);

// 1,000 weekly flows after one outlay.
std::vector<functions::Arg> flows(bool with_rate) {
  std::vector<Value> values{Value::number(-1'000'000)};
  std::vector<Value> dates{Value::number(45000)};
  for (int i = 1; i < 1000; ++i) {
    values.push_back(Value::number(1500 + (i % 7) * 10));
    dates.push_back(Value::number(45000 + 7.0 * i));
  }
  std::vector<functions::Arg> out;
  if (with_rate) out.push_back({Value::number(0.05), false});
  out.push_back(ref(Value::array(core::Array::column(std::move(values)))));
  out.push_back(ref(Value::array(core::Array::column(std::move(dates)))));
  return out;
}

void BM_Xnpv1000(benchmark::State& state) {
  const auto args = flows(true);
  BenchCtx ctx;
  for (auto _ : state) benchmark::DoNotOptimize(functions::call("XNPV", args, ctx));
}
BENCHMARK(BM_Xnpv1000)->Unit(benchmark::kMicrosecond);

void BM_Xirr1000(benchmark::State& state) {
  const auto args = flows(false);
  BenchCtx ctx;
  for (auto _ : state) benchmark::DoNotOptimize(functions::call("XIRR", args, ctx));
}
BENCHMARK(BM_Xirr1000)->Unit(benchmark::kMicrosecond);

}  // namespace
