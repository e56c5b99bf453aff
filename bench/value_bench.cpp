// Cost of copying cell values and of the worksheet comparisons, each beside a plain
// baseline (copying a double, comparing doubles, memcmp of texts, sorting doubles).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tabrix/core/value.hpp"

using namespace tabrix::core;

namespace {

constexpr std::size_t kPairs = 4096;

std::vector<double> random_doubles(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  std::vector<double> out(n);
  for (double& x : out) x = d(rng);
  return out;
}

// Texts of a realistic cell length that differ only in letter case until the last byte,
// so the comparison walks the whole text.
std::vector<std::string> texts(std::size_t n, bool accented, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out(n);
  for (std::string& s : out) {
    for (int i = 0; i < 24; ++i) s += char('a' + rng() % 26);
    if (accented) s.insert(8, "\xC3\xA9");  // é
  }
  return out;
}

std::vector<std::string> case_swapped(std::vector<std::string> v) {
  for (std::string& s : v)
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
  return v;
}

}  // namespace

static void BM_ValueSize(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sizeof(Value));
  state.counters["bytes"] = sizeof(Value);
}
BENCHMARK(BM_ValueSize);

static void BM_CopyDouble(benchmark::State& state) {
  double v = 3.25;
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    double c = v;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CopyDouble);

static void BM_CopyNumberValue(benchmark::State& state) {
  Value v = Value::number(3.25);
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    Value c = v;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CopyNumberValue);

static void BM_CopyTextValue(benchmark::State& state) {
  Value v = Value::text("some cell text that is longer than a short string");
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    Value c = v;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CopyTextValue);

// What a deep copy of the same text would cost.
static void BM_CopyStdString(benchmark::State& state) {
  std::string v = "some cell text that is longer than a short string";
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    std::string c = v;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CopyStdString);

static void BM_DoubleCompare(benchmark::State& state) {
  auto a = random_doubles(kPairs, 1), b = random_doubles(kPairs, 2);
  for (auto _ : state)
    for (std::size_t i = 0; i < kPairs; ++i) {
      int o = (a[i] > b[i]) - (a[i] < b[i]);
      benchmark::DoNotOptimize(o);
    }
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_DoubleCompare);

static void BM_CompareNumbers(benchmark::State& state) {
  auto a = random_doubles(kPairs, 1), b = random_doubles(kPairs, 2);
  for (auto _ : state)
    for (std::size_t i = 0; i < kPairs; ++i) benchmark::DoNotOptimize(compare_numbers(a[i], b[i]));
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_CompareNumbers);

// Pairs within the relative tolerance take the fifteen-digit rounding path.
static void BM_CompareNumbersNear(benchmark::State& state) {
  auto a = random_doubles(kPairs, 1), b = a;
  for (double& x : b) x *= 1 + 3e-15;
  for (auto _ : state)
    for (std::size_t i = 0; i < kPairs; ++i) benchmark::DoNotOptimize(compare_numbers(a[i], b[i]));
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_CompareNumbersNear);

static void BM_Memcmp(benchmark::State& state) {
  auto a = texts(kPairs, false, 1), b = a;
  for (auto _ : state)
    for (std::size_t i = 0; i < kPairs; ++i)
      benchmark::DoNotOptimize(std::memcmp(a[i].data(), b[i].data(), a[i].size()));
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_Memcmp);

static void BM_CompareTextAscii(benchmark::State& state) {
  auto a = texts(kPairs, false, 1), b = case_swapped(a);
  for (auto _ : state)
    for (std::size_t i = 0; i < kPairs; ++i) benchmark::DoNotOptimize(compare_text(a[i], b[i]));
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_CompareTextAscii);

static void BM_CompareTextAccented(benchmark::State& state) {
  auto a = texts(kPairs, true, 1), b = case_swapped(a);
  for (auto _ : state)
    for (std::size_t i = 0; i < kPairs; ++i) benchmark::DoNotOptimize(compare_text(a[i], b[i]));
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_CompareTextAccented);

static void BM_SortDoubles(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  auto source = random_doubles(n, 5);
  for (auto _ : state) {
    auto v = source;
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_SortDoubles)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A column of a million cells: mostly numbers (all of them with argument 1), some texts,
// booleans, errors and blanks.
static void BM_SortValues(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const bool numbers_only = state.range(1) != 0;
  auto numbers = random_doubles(n, 5);
  auto words = texts(1000, false, 6);
  std::mt19937 rng(7);
  std::vector<Value> source;
  source.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned r = numbers_only ? 0 : rng() % 20;
    if (r < 14)
      source.push_back(Value::number(numbers[i]));
    else if (r < 17)
      source.push_back(Value::text(words[rng() % words.size()]));
    else if (r == 17)
      source.push_back(Value::boolean(rng() % 2));
    else if (r == 18)
      source.push_back(Value::error(CellError(rng() % kCellErrorCount)));
    else
      source.push_back(Value());
  }
  for (auto _ : state) {
    auto v = source;
    sort_by_worksheet_order(v);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_SortValues)->Args({1 << 20, 0})->Args({1 << 20, 1})->Unit(benchmark::kMillisecond);
