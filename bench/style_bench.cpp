// The workbook's style table at a realistic size (50,000 styles): interning a style by its
// hash index beside a linear scan of the list, and what a workbook copy pays for the table
// (a shared block: one atomic increment) beside copying the vector of its styles. The last
// case shows the deferred cost: the first append to a copy takes the block for itself,
// list and index together.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"

using namespace tabrix::model;

namespace {

constexpr std::uint32_t kStyles = 50'000;

// Realistic variety: fonts, sizes, fills, borders and number formats, most members shared
// with their neighbours so that equality has to look deep before it decides.
Style make_style(std::uint32_t i) {
  Style s;
  static const char* const kFaces[] = {"Calibri", "Arial", "Cambria", "Aptos Narrow"};
  s.font.name = kFaces[i % 4];
  s.font.size = 8.0F + static_cast<float>(i % 23);
  s.font.bold = (i / 23) % 2 != 0;
  s.font.color = Color::from_theme(static_cast<std::uint8_t>(i % 12), 0);
  s.fill.pattern = PatternType::Solid;
  s.fill.fg = Color::from_rgb(i / 46);
  s.borders.bottom = BorderLine{BorderStyle::Thin, Color::automatic()};
  s.num_fmt = NumFmt::make(i % 3 == 0 ? "0.00" : "#,##0");
  return s;
}

const std::vector<Style>& styles() {
  static const std::vector<Style> list = [] {
    std::vector<Style> v;
    v.reserve(kStyles);
    for (std::uint32_t i = 0; i < kStyles; ++i) v.push_back(make_style(i));
    return v;
  }();
  return list;
}

const StyleTable& table() {
  static const StyleTable t = [] {
    StyleTable t = StyleTable::with_default(styles()[0]);
    for (std::uint32_t i = 1; i < kStyles; ++i) t.intern(styles()[i]);
    return t;
  }();
  return t;
}

// Probes spread over the whole list, so that the scan's average is half the list.
std::uint32_t probe(std::uint64_t n) {
  return static_cast<std::uint32_t>((n * 7919) % kStyles);
}

void BM_InternExisting(benchmark::State& state) {
  StyleTable t = table();
  std::uint64_t n = 0;
  for (auto _ : state) {
    Style s = styles()[probe(n++)];
    benchmark::DoNotOptimize(t.intern(std::move(s)));
  }
}
BENCHMARK(BM_InternExisting);

void BM_LinearScanExisting(benchmark::State& state) {
  const std::vector<Style>& list = styles();
  std::uint64_t n = 0;
  for (auto _ : state) {
    Style s = styles()[probe(n++)];
    auto it = std::find(list.begin(), list.end(), s);
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(BM_LinearScanExisting);

// Building a table style by style: every intern a miss that appends.
void BM_InternAppend50k(benchmark::State& state) {
  for (auto _ : state) {
    StyleTable t;
    for (std::uint32_t i = 0; i < kStyles; ++i) t.intern(styles()[i]);
    benchmark::DoNotOptimize(t.size());
  }
}
BENCHMARK(BM_InternAppend50k)->Unit(benchmark::kMillisecond);

void BM_WorkbookCopyOfTable(benchmark::State& state) {
  const StyleTable& t = table();
  for (auto _ : state) {
    StyleTable copy = t;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_WorkbookCopyOfTable);

void BM_CopyVectorOfStyles(benchmark::State& state) {
  const std::vector<Style>& list = styles();
  for (auto _ : state) {
    std::vector<Style> copy = list;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyVectorOfStyles)->Unit(benchmark::kMicrosecond);

// A copy whose first change appends a style: the list and the index are copied then.
void BM_WorkbookCopyThenFirstAppend(benchmark::State& state) {
  const StyleTable& t = table();
  Style fresh = make_style(kStyles + 1);
  fresh.font.italic = true;
  for (auto _ : state) {
    StyleTable copy = t;
    benchmark::DoNotOptimize(copy.intern(fresh));
  }
}
BENCHMARK(BM_WorkbookCopyThenFirstAppend)->Unit(benchmark::kMicrosecond);

}  // namespace
