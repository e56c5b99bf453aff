// Display text of a million numbers under number formats, each beside the bare conversion
// it competes with: two fixed decimals, General in eleven characters, and date-time serials.
// The format is fetched from the per-thread cache on every value, as the grid does, and the
// text goes into one reused buffer: "allocs_per_value" must stay 0.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "alloc_counter.hpp"
#include "tabrix/core/date.hpp"
#include "tabrix/numfmt/format.hpp"

namespace {

using tabrix::bench::g_allocations;
using tabrix::core::DateSystem;
using tabrix::numfmt::Formatted;
using tabrix::numfmt::NumberFormat;
namespace parse_cache = tabrix::numfmt::parse_cache;

constexpr std::size_t kValues = 1'000'000;

// Amounts as a ledger holds them: cents, both signs, up to ten million.
const std::vector<double>& amounts() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<std::int64_t> cents(-1'000'000'000, 1'000'000'000);
    std::vector<double> out(kValues);
    for (double& x : out) x = static_cast<double>(cents(rng)) / 100.0;
    return out;
  }();
  return v;
}

// Measurements of every scale: a random mantissa times a power of ten from 1e-6 to 1e14, so
// the General layout takes its plain, rounded and scientific forms.
const std::vector<double>& measurements() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-6, 14);
    std::vector<double> out(kValues);
    for (double& x : out) x = mantissa(rng) * std::pow(10.0, exponent(rng));
    return out;
  }();
  return v;
}

// Timestamps from 1900 to 2100 to the second, as serials of the 1900 system.
const std::vector<double>& timestamps() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(1900);
    std::uniform_int_distribution<std::int64_t> seconds(61 * 86400LL, 73050 * 86400LL);
    std::vector<double> out(kValues);
    for (double& x : out) x = static_cast<double>(seconds(rng)) / 86400.0;
    return out;
  }();
  return v;
}

// Allocations are counted over the inner loops only, so the framework's own bookkeeping
// between iterations does not blur a true zero.
void report(benchmark::State& state, std::uint64_t allocations) {
  const auto values = static_cast<double>(state.iterations() * kValues);
  state.SetItemsProcessed(static_cast<std::int64_t>(values));
  state.counters["allocs_per_value"] = static_cast<double>(allocations) / values;
}

void run_format(benchmark::State& state, std::string_view code, const std::vector<double>& xs) {
  Formatted out;
  out.text.reserve(64);
  (void)parse_cache::get(code);  // warm
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = g_allocations.load();
    for (double x : xs) {
      const NumberFormat format = parse_cache::get(code);
      format.format_number(x, DateSystem::D1900, out);
      benchmark::DoNotOptimize(out.text.data());
    }
    allocations += g_allocations.load() - before;
  }
  report(state, allocations);
}

void BM_Fixed2_ToChars(benchmark::State& state) {
  const auto& xs = amounts();
  char buf[64];
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = g_allocations.load();
    for (double x : xs) {
      const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
      benchmark::DoNotOptimize(r.ptr);
      benchmark::DoNotOptimize(buf);
    }
    allocations += g_allocations.load() - before;
  }
  report(state, allocations);
}
BENCHMARK(BM_Fixed2_ToChars)->Unit(benchmark::kMillisecond);

void BM_Fixed2_Format(benchmark::State& state) {
  run_format(state, "#,##0.00", amounts());
}
BENCHMARK(BM_Fixed2_Format)->Unit(benchmark::kMillisecond);

void BM_General_ToChars(benchmark::State& state) {
  const auto& xs = measurements();
  char buf[64];
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = g_allocations.load();
    for (double x : xs) {
      const auto r = std::to_chars(buf, buf + sizeof buf, x);
      benchmark::DoNotOptimize(r.ptr);
      benchmark::DoNotOptimize(buf);
    }
    allocations += g_allocations.load() - before;
  }
  report(state, allocations);
}
BENCHMARK(BM_General_ToChars)->Unit(benchmark::kMillisecond);

void BM_General_Format(benchmark::State& state) {
  run_format(state, "General", measurements());
}
BENCHMARK(BM_General_Format)->Unit(benchmark::kMillisecond);

// Civil date of a day count since 1970 (the well-known era algorithm) and the clock, written
// with to_chars: the least any date-time layout has to do.
char* write_padded(char* p, unsigned v, int width) {
  char tmp[16];
  const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  for (int pad = width - static_cast<int>(r.ptr - tmp); pad > 0; --pad) *p++ = '0';
  for (const char* q = tmp; q != r.ptr; ++q) *p++ = *q;
  return p;
}

void BM_DateTime_Baseline(benchmark::State& state) {
  const auto& xs = timestamps();
  char buf[64];
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = g_allocations.load();
    for (double x : xs) {
      const double day = std::floor(x);
      const auto secs = static_cast<std::int64_t>(std::round((x - day) * 86400.0));
      // Serial 25569 is 1970-01-01 in the 1900 system.
      std::int64_t z = static_cast<std::int64_t>(day) - 25569 + 719468;
      const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
      const auto doe = static_cast<unsigned>(z - era * 146097);
      const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
      const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
      const unsigned mp = (5 * doy + 2) / 153;
      const unsigned d = doy - (153 * mp + 2) / 5 + 1;
      const unsigned m = mp < 10 ? mp + 3 : mp - 9;
      const auto y = static_cast<unsigned>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
      char* p = buf;
      p = write_padded(p, y, 4);
      *p++ = '-';
      p = write_padded(p, m, 2);
      *p++ = '-';
      p = write_padded(p, d, 2);
      *p++ = ' ';
      p = write_padded(p, static_cast<unsigned>(secs / 3600), 2);
      *p++ = ':';
      p = write_padded(p, static_cast<unsigned>(secs / 60 % 60), 2);
      *p++ = ':';
      p = write_padded(p, static_cast<unsigned>(secs % 60), 2);
      benchmark::DoNotOptimize(p);
      benchmark::DoNotOptimize(buf);
    }
    allocations += g_allocations.load() - before;
  }
  report(state, allocations);
}
BENCHMARK(BM_DateTime_Baseline)->Unit(benchmark::kMillisecond);

void BM_DateTime_Format(benchmark::State& state) {
  run_format(state, "yyyy-mm-dd hh:mm:ss", timestamps());
}
BENCHMARK(BM_DateTime_Format)->Unit(benchmark::kMillisecond);

// A cold start for comparison: parsing a typical code without the cache.
void BM_Parse_Uncached(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        NumberFormat::parse("_($* #,##0.00_);[Red]_($* (#,##0.00);_($* \"-\"??_);_(@_)"));
  }
}
BENCHMARK(BM_Parse_Uncached);

}  // namespace
