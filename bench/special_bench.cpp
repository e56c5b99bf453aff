// Cost of the special functions and of the distribution evaluators built on them: one
// column of 4,096 probabilities or points per iteration, the size of a typical sheet of
// simulated quantiles.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "tabrix/functions/distributions.hpp"
#include "tabrix/functions/special.hpp"

namespace sp = tabrix::functions::special;
namespace dist = tabrix::functions::stat::distributions;

namespace {

constexpr std::size_t kPoints = 4096;

std::vector<double> uniform(double lo, double hi, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> out(kPoints);
  for (double& x : out) x = d(rng);
  return out;
}

void BM_LnGamma(benchmark::State& state) {
  const auto xs = uniform(0.01, 200.0, 1);
  for (auto _ : state) {
    for (double x : xs) benchmark::DoNotOptimize(sp::ln_gamma(x));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_LnGamma);

void BM_NormCdf(benchmark::State& state) {
  const auto xs = uniform(-8.0, 8.0, 2);
  for (auto _ : state) {
    for (double x : xs) benchmark::DoNotOptimize(sp::norm_cdf(x));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_NormCdf);

void BM_NormInv(benchmark::State& state) {
  const auto ps = uniform(1e-12, 1.0 - 1e-12, 3);
  for (auto _ : state) {
    for (double p : ps) benchmark::DoNotOptimize(sp::norm_inv(p));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_NormInv);

void BM_RegGammaP(benchmark::State& state) {
  const auto xs = uniform(0.0, 60.0, 4);
  for (auto _ : state) {
    for (double x : xs) benchmark::DoNotOptimize(sp::reg_gamma_p(20.5, x));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_RegGammaP);

void BM_RegIncBeta(benchmark::State& state) {
  const auto xs = uniform(0.0, 1.0, 5);
  for (auto _ : state) {
    for (double x : xs) benchmark::DoNotOptimize(sp::reg_inc_beta(x, 12.0, 30.5));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_RegIncBeta);

// The inverters bisect: up to a few hundred distribution-function evaluations each.
void BM_TInv(benchmark::State& state) {
  const auto ps = uniform(0.001, 0.999, 6);
  for (auto _ : state) {
    for (double p : ps) benchmark::DoNotOptimize(dist::t_inv(p, 12));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TInv);

void BM_GammaInv(benchmark::State& state) {
  const auto ps = uniform(0.001, 0.999, 7);
  for (auto _ : state) {
    for (double p : ps) benchmark::DoNotOptimize(dist::gamma_inv(p, 3.5, 2.0));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GammaInv);

// Up to 10,000 trials the binomial distribution function sums masses.
void BM_BinomCdf(benchmark::State& state) {
  const auto ks = uniform(0.0, 10000.0, 8);
  for (auto _ : state) {
    for (double k : ks) benchmark::DoNotOptimize(dist::binom_cdf(std::floor(k), 10000, 0.5));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BinomCdf);

}  // namespace
