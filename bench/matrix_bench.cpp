// MMULT on a 1000 x 1000 pair against the plain row-by-row loop over the same doubles:
// the function reads both arguments from cell values, multiplies and builds the result
// array, so the ratio of the two shows what the worksheet layer costs on top of the
// arithmetic. MDETERM and MINVERSE at the same size show the elimination costs.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/matrix.hpp"

namespace fn = tabrix::functions;
using tabrix::core::Array;
using tabrix::core::Value;

namespace {

class BenchCtx : public fn::Ctx {
 public:
  tabrix::core::DateSystem date_system() override { return tabrix::core::DateSystem::D1900; }
  double now_serial() override { return 0; }
  double random() override { return 0.5; }
};

std::vector<double> doubles(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> out(n);
  for (double& x : out) x = d(rng);
  return out;
}

Value array_of(std::size_t rows, std::size_t cols, const std::vector<double>& xs) {
  std::vector<Value> v;
  v.reserve(xs.size());
  for (double x : xs) v.push_back(Value::number(x));
  return Value::array(*Array::make(rows, cols, std::move(v)));
}

void naive_ikj(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& c,
               std::size_t n) {
  for (std::size_t g = 0; g < n; ++g)
    for (std::size_t i = 0; i < n; ++i) {
      const double x = a[g * n + i];
      if (x == 0) continue;
      for (std::size_t j = 0; j < n; ++j) c[g * n + j] = b[i * n + j] * x + c[g * n + j];
    }
}

void BM_NaiveIkj(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto a = doubles(n * n, 1), b = doubles(n * n, 2);
  for (auto _ : state) {
    std::vector<double> c(n * n, 0.0);
    naive_ikj(a, b, c, n);
    benchmark::DoNotOptimize(c.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NaiveIkj)->Arg(1000)->Unit(benchmark::kMillisecond);

// The arithmetic alone, without reading or building cell values.
void BM_MultiplyInto(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto a = doubles(n * n, 1), b = doubles(n * n, 2);
  for (auto _ : state) {
    std::vector<double> c(n * n, 0.0);
    fn::math::matrix::multiply_into(a.data(), b.data(), c.data(), n, n, n);
    benchmark::DoNotOptimize(c.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MultiplyInto)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Mmult(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const fn::Arg args[2] = {{array_of(n, n, doubles(n * n, 1)), true},
                           {array_of(n, n, doubles(n * n, 2)), true}};
  BenchCtx ctx;
  for (auto _ : state) {
    Value r = fn::math::mmult_fn(args, ctx);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Mmult)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Mdeterm(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const fn::Arg args[1] = {{array_of(n, n, doubles(n * n, 3)), true}};
  BenchCtx ctx;
  for (auto _ : state) {
    Value r = fn::math::mdeterm_fn(args, ctx);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Mdeterm)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Minverse(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const fn::Arg args[1] = {{array_of(n, n, doubles(n * n, 4)), true}};
  BenchCtx ctx;
  for (auto _ : state) {
    Value r = fn::math::minverse_fn(args, ctx);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Minverse)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
