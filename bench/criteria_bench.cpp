// Criteria scans through the registry against strict left-to-right loops over the same
// data, and the runaway wildcard pattern against its step budget.
//
// Goals: SUMIFS with a numeric criterion over a million rows at most 4x the plain `if`
// loop; COUNTIF "a*e" over a million short texts at most 15x a case-insensitive compare
// loop; the pattern of a star, 5,000 letters a and a b against 30,000 letters a and a b
// (which tried place by place takes more than the step budget) matches within 0.5 s;
// COUNTIF "*" and 64 letters a over 4,096 texts of 32,767 letters at most 15x a loop that
// lower-cases every character of the same texts.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/functions/criteria.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/registry.hpp"

using namespace tabrix;

namespace {

constexpr std::size_t kRows = 1'000'000;

class BenchCtx : public functions::Ctx {
 public:
  core::DateSystem date_system() override { return core::DateSystem::D1900; }
  double now_serial() override { return 0; }
  double random() override { return 0.5; }
};

std::vector<double> doubles(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(0, 1e6);
  std::vector<double> out(kRows);
  for (double& x : out) x = d(rng);
  return out;
}

// Short words of three to eight letters in mixed case; about one in ten reads "a*e".
std::vector<std::string> words() {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> len(3, 8);
  std::uniform_int_distribution<int> letter(0, 25);
  std::uniform_int_distribution<int> upper(0, 3);
  std::vector<std::string> out(kRows);
  for (std::string& w : out) {
    const int n = len(rng);
    for (int i = 0; i < n; ++i) {
      char c = static_cast<char>('a' + letter(rng));
      if (upper(rng) == 0) c = core::ascii_upper(c);
      w += c;
    }
    if (letter(rng) < 3) {
      w.front() = 'A';
      w.back() = 'e';
    }
  }
  return out;
}

core::Value column(std::vector<core::Value> cells) {
  const std::size_t n = cells.size();
  return core::Value::array(*core::Array::make(n, 1, std::move(cells)));
}

void BM_IfLoop(benchmark::State& state) {
  const std::vector<double> crit = doubles(1);
  const std::vector<double> vals = doubles(2);
  for (auto _ : state) {
    double s = 0;
    for (std::size_t i = 0; i < kRows; ++i)
      if (crit[i] > 500'000) s += vals[i];
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
}
BENCHMARK(BM_IfLoop)->Unit(benchmark::kMillisecond);

void BM_SumifsNumeric(benchmark::State& state) {
  std::vector<core::Value> crit;
  std::vector<core::Value> vals;
  for (double x : doubles(1)) crit.push_back(core::Value::number(x));
  for (double x : doubles(2)) vals.push_back(core::Value::number(x));
  const std::vector<functions::Arg> args = {{column(std::move(vals)), true},
                                            {column(std::move(crit)), true},
                                            {core::Value::text(">500000"), false}};
  const functions::FunctionSpec& sumifs = *functions::lookup("SUMIFS");
  BenchCtx ctx;
  for (auto _ : state) {
    core::Value r = functions::call(sumifs, args, ctx);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
}
BENCHMARK(BM_SumifsNumeric)->Unit(benchmark::kMillisecond);

void BM_CaseInsensitiveCompareLoop(benchmark::State& state) {
  const std::vector<std::string> ws = words();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const std::string& w : ws)
      if (core::ascii_iequals(w, "apple")) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
}
BENCHMARK(BM_CaseInsensitiveCompareLoop)->Unit(benchmark::kMillisecond);

void BM_CountifWildcard(benchmark::State& state) {
  std::vector<core::Value> cells;
  for (const std::string& w : words()) cells.push_back(core::Value::text(w));
  const std::vector<functions::Arg> args = {{column(std::move(cells)), true},
                                            {core::Value::text("a*e"), false}};
  const functions::FunctionSpec& countif = *functions::lookup("COUNTIF");
  BenchCtx ctx;
  for (auto _ : state) {
    core::Value r = functions::call(countif, args, ctx);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
}
BENCHMARK(BM_CountifWildcard)->Unit(benchmark::kMillisecond);

void BM_LongRunPattern(benchmark::State& state) {
  const std::string pattern = "*" + std::string(5000, 'a') + "b";
  const std::string text = std::string(30000, 'a') + "b";
  for (auto _ : state) {
    bool m = functions::criteria::wildcard_match(pattern, text);
    benchmark::DoNotOptimize(m);
    if (!m) state.SkipWithError("the long run was not found at the end of the text");
  }
}
BENCHMARK(BM_LongRunPattern)->Unit(benchmark::kMillisecond);

// Texts of 32,767 letters a; every other one ends in b instead, so that half match.
std::vector<std::string> long_texts() {
  std::vector<std::string> out(4096, std::string(32767, 'a'));
  for (std::size_t i = 0; i < out.size(); i += 2) out[i].back() = 'b';
  return out;
}

void BM_LowerCaseScanLoop(benchmark::State& state) {
  const std::vector<std::string> ts = long_texts();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const std::string& t : ts)
      for (char c : t) n += core::ascii_lower(c) == 'a';
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ts.size()));
}
BENCHMARK(BM_LowerCaseScanLoop)->Unit(benchmark::kMillisecond);

void BM_CountifLongPattern(benchmark::State& state) {
  std::vector<core::Value> cells;
  for (const std::string& t : long_texts()) cells.push_back(core::Value::text(t));
  const std::size_t n = cells.size();
  const std::vector<functions::Arg> args = {{column(std::move(cells)), true},
                                            {core::Value::text("*" + std::string(64, 'a')), false}};
  const functions::FunctionSpec& countif = *functions::lookup("COUNTIF");
  BenchCtx ctx;
  for (auto _ : state) {
    core::Value r = functions::call(countif, args, ctx);
    benchmark::DoNotOptimize(r);
    if (!r.is_number() || r.as_number() != static_cast<double>(n / 2))
      state.SkipWithError("COUNTIF of the long pattern miscounted");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_CountifLongPattern)->Unit(benchmark::kMillisecond);

}  // namespace
