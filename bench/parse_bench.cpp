// Typed-input reading over a million CSV-like fields: plain numbers against the bare
// decimal conversion, and words, which must be refused without touching the heap.

#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "alloc_counter.hpp"
#include "tabrix/core/parse.hpp"

namespace {

using tabrix::bench::g_allocations;
using tabrix::core::DateSystem;
using tabrix::core::parse_numeric;

constexpr std::size_t kFields = 1'000'000;

// All fields in one buffer, as a CSV reader would hand them out.
struct Fields {
  std::string bytes;
  std::vector<std::string_view> views;
};

Fields make_fields(auto&& make_one) {
  Fields f;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  spans.reserve(kFields);
  std::mt19937_64 rng(42);
  for (std::size_t i = 0; i < kFields; ++i) {
    const std::size_t at = f.bytes.size();
    make_one(rng, f.bytes);
    spans.emplace_back(at, f.bytes.size() - at);
  }
  f.views.reserve(kFields);
  for (const auto& [at, n] : spans) f.views.emplace_back(f.bytes.data() + at, n);
  return f;
}

const Fields& plain_numbers() {
  static const Fields f = make_fields([](std::mt19937_64& rng, std::string& out) {
    char buf[32];
    const std::uint64_t r = rng();
    const double magnitude = static_cast<double>(r % 10'000'000) / 100.0;
    double x = (r >> 40) % 4 == 0 ? -magnitude : magnitude;
    if ((r >> 44) % 3 == 0) x = static_cast<double>(static_cast<std::int64_t>(x));
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, res.ptr);
  });
  return f;
}

const Fields& words() {
  static const Fields f = make_fields([](std::mt19937_64& rng, std::string& out) {
    static constexpr std::string_view kWords[] = {
        "apple",   "Berlin", "New York", "pending",  "John Smith", "red",     "N/A",
        "yes",     "no",     "customer", "Alpha",    "shipped",    "Mar",     "order-17b",
        "unknown", "Oslo",   "green",    "approved", "a.b.c",      "St. Paul"};
    out.append(kWords[rng() % std::size(kWords)]);
  });
  return f;
}

template <typename F>
void run(benchmark::State& state, const Fields& fields, F&& read, bool must_not_allocate) {
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
    for (const std::string_view s : fields.views) read(s);
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * fields.views.size()));
  state.counters["allocs"] = static_cast<double>(allocations);
  if (must_not_allocate && allocations != 0) state.SkipWithError("reading allocated on the heap");
}

void BM_FromChars_Plain(benchmark::State& state) {
  run(
      state, plain_numbers(),
      [](std::string_view s) {
        double v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        benchmark::DoNotOptimize(v);
      },
      true);
}
BENCHMARK(BM_FromChars_Plain)->Unit(benchmark::kMillisecond);

void BM_ParseNumeric_Plain(benchmark::State& state) {
  run(
      state, plain_numbers(),
      [](std::string_view s) {
        auto r = parse_numeric(s, DateSystem::D1900);
        benchmark::DoNotOptimize(r);
      },
      true);
}
BENCHMARK(BM_ParseNumeric_Plain)->Unit(benchmark::kMillisecond);

void BM_ParseNumeric_Words(benchmark::State& state) {
  run(
      state, words(),
      [](std::string_view s) {
        auto r = parse_numeric(s, DateSystem::D1900);
        if (r) std::abort();  // none of the words is a number
        benchmark::DoNotOptimize(r);
      },
      true);
}
BENCHMARK(BM_ParseNumeric_Words)->Unit(benchmark::kMillisecond);

}  // namespace
