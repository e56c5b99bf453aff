// Text, regular-expression and bond-yield functions through the registry against plain
// loops over the same data.
//
// Goals: REGEXTEST of a 20-character pattern over a million short texts at most 3x RE2's own
// PartialMatch loop; SUBSTITUTE and FIND over a million short texts at most 3x a
// string_view::find loop; TEXTSPLIT of a 1 MB text at most 3x a plain split loop; YIELD
// over 10,000 bonds at most 2x (10,000 PRICE calls x 262, the price evaluations one yield
// may make: 60 doublings, 2 brackets, 200 bisections).

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/registry.hpp"

using namespace tabrix;
using core::Value;

namespace {

constexpr std::size_t kTexts = 1'000'000;

class BenchCtx : public functions::Ctx {
 public:
  core::DateSystem date_system() override { return core::DateSystem::D1900; }
  double now_serial() override { return 0; }
  double random() override { return 0.5; }
};

// Short texts of 8 to 24 characters: letters, digits and a few separators.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> out = [] {
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> len(8, 24);
    std::uniform_int_distribution<int> pick(0, 39);
    const char* alphabet = "abcdefghijklmnopqrstuvwxyz0123456789-_ .";
    std::vector<std::string> v(kTexts);
    for (auto& s : v) {
      const int n = len(rng);
      for (int i = 0; i < n; ++i) s.push_back(alphabet[pick(rng)]);
    }
    return v;
  }();
  return out;
}

Value text_column() {
  std::vector<Value> cells;
  cells.reserve(kTexts);
  for (const auto& s : texts()) cells.push_back(Value::text(s));
  return Value::array(*core::Array::make(kTexts, 1, std::move(cells)));
}

const Value& column() {
  static const Value v = text_column();
  return v;
}

constexpr std::string_view kPattern = "[a-f]{2}\\d[-_ ][a-z]+";  // 20 characters

void BM_RegexTestRegistry(benchmark::State& state) {
  BenchCtx ctx;
  const std::vector<functions::Arg> args = {{column(), true}, {Value::text(kPattern)}};
  for (auto _ : state) benchmark::DoNotOptimize(functions::call("REGEXTEST", args, ctx));
}
BENCHMARK(BM_RegexTestRegistry)->Unit(benchmark::kMillisecond);

void BM_RegexTestRe2Loop(benchmark::State& state) {
  const re2::RE2 re{std::string(kPattern)};
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const auto& s : texts()) hits += re2::RE2::PartialMatch(s, re);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_RegexTestRe2Loop)->Unit(benchmark::kMillisecond);

void BM_SubstituteRegistry(benchmark::State& state) {
  BenchCtx ctx;
  const std::vector<functions::Arg> args = {
      {column(), true}, {Value::text("ab")}, {Value::text("xyz")}};
  for (auto _ : state) benchmark::DoNotOptimize(functions::call("SUBSTITUTE", args, ctx));
}
BENCHMARK(BM_SubstituteRegistry)->Unit(benchmark::kMillisecond);

void BM_FindRegistry(benchmark::State& state) {
  BenchCtx ctx;
  const std::vector<functions::Arg> args = {{Value::text("ab")}, {column(), true}};
  for (auto _ : state) benchmark::DoNotOptimize(functions::call("FIND", args, ctx));
}
BENCHMARK(BM_FindRegistry)->Unit(benchmark::kMillisecond);

// The floor of both: find every occurrence in each text and build the replaced text.
void BM_FindLoop(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& s : texts()) {
      const std::string_view v(s);
      std::string out;
      std::size_t from = 0;
      for (std::size_t at = v.find("ab"); at != std::string_view::npos; at = v.find("ab", from)) {
        out.append(v.substr(from, at - from)).append("xyz");
        from = at + 2;
      }
      out.append(v.substr(from));
      total += out.size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_FindLoop)->Unit(benchmark::kMillisecond);

// About 1 MB: words of 3 to 8 letters separated by commas, a line break every 16 words.
const std::string& megabyte() {
  static const std::string out = [] {
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> len(3, 8);
    std::uniform_int_distribution<int> letter(0, 25);
    std::string s;
    for (int w = 0; s.size() < 1'000'000; ++w) {
      const int n = len(rng);
      for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + letter(rng)));
      s.push_back(w % 16 == 15 ? ';' : ',');
    }
    return s;
  }();
  return out;
}

void BM_TextSplitRegistry(benchmark::State& state) {
  BenchCtx ctx;
  const std::vector<functions::Arg> args = {
      {Value::text(megabyte())}, {Value::text(",")}, {Value::text(";")}};
  for (auto _ : state) benchmark::DoNotOptimize(functions::call("TEXTSPLIT", args, ctx));
}
BENCHMARK(BM_TextSplitRegistry)->Unit(benchmark::kMillisecond);

// The floor: cut the text into rows and cells and keep each cell as a text value.
void BM_TextSplitLoop(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<Value> cells;
    const std::string_view s(megabyte());
    std::size_t from = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == ',' || s[i] == ';') {
        cells.push_back(Value::text(s.substr(from, i - from)));
        from = i + 1;
      }
    }
    benchmark::DoNotOptimize(cells.data());
  }
}
BENCHMARK(BM_TextSplitLoop)->Unit(benchmark::kMillisecond);

constexpr int kBonds = 10'000;

std::vector<functions::Arg> bond_args(int i, double x) {
  const double settlement = 39493 + (i % 300);  // 2008-02-15 onwards
  const double maturity = 43054 + (i % 700);    // 2017-11-15 onwards
  return {{Value::number(settlement)}, {Value::number(maturity)}, {Value::number(0.0575)},
          {Value::number(x)},          {Value::number(100)},      {Value::number(2)},
          {Value::number(0)}};
}

void BM_YieldRegistry(benchmark::State& state) {
  BenchCtx ctx;
  std::vector<std::vector<functions::Arg>> calls;
  for (int i = 0; i < kBonds; ++i) calls.push_back(bond_args(i, 90 + (i % 20)));
  for (auto _ : state)
    for (const auto& a : calls) benchmark::DoNotOptimize(functions::call("YIELD", a, ctx));
}
BENCHMARK(BM_YieldRegistry)->Unit(benchmark::kMillisecond);

// One PRICE call per bond; the goal multiplies this by 262.
void BM_PriceRegistry(benchmark::State& state) {
  BenchCtx ctx;
  std::vector<std::vector<functions::Arg>> calls;
  for (int i = 0; i < kBonds; ++i) calls.push_back(bond_args(i, 0.065));
  for (auto _ : state)
    for (const auto& a : calls) benchmark::DoNotOptimize(functions::call("PRICE", a, ctx));
}
BENCHMARK(BM_PriceRegistry)->Unit(benchmark::kMillisecond);

}  // namespace
